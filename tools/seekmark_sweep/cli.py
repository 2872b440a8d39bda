"""The command line: `run`, `plot` and `replay`, and the checks made before
anything runs. Every refusal is one line on standard error and exit status 2."""

import argparse
import difflib
import math
import os
import random
import shutil
import sys
import tempfile
from pathlib import Path

from . import axes, merge, plan as plans, records, replay, runner, signals, sweep, texts
from .charts import CHARTS, chart_files
from .compare import compare_folders
from .errors import SweepError, UsageError
from .folder import (MANIFEST, META, REPLAY, RUNS, SCRATCH, SUMMARY, TEXTS, WORK, Folder,
                     inside, read_manifest, read_sweep, remove_listed, remove_scratch)
from .messages import PROGRAM, Reporter
from .modes import Mode, Patterns
from .plot import plot_folders
from .version import version

MAX_REPEAT = 100000


class Parser(argparse.ArgumentParser):
    """argparse that wants options written out in full and reports a bad command
    line as a UsageError, suggesting the nearest options for one it does not know."""

    def __init__(self, *arguments, **options):
        options.setdefault("allow_abbrev", False)
        super().__init__(*arguments, **options)

    def known_options(self):
        found = set(self._option_string_actions)
        for action in self._actions:
            if isinstance(action, argparse._SubParsersAction):  # pylint: disable=protected-access
                for parser in action.choices.values():
                    found |= parser.known_options()
        return found

    def error(self, message):
        if message.startswith("unrecognized arguments: "):
            known = sorted(self.known_options())
            for word in message.split(": ", 1)[1].split():
                near = difflib.get_close_matches(word.split("=", 1)[0], known, n=3, cutoff=0.7)
                if word.startswith("-") and near:
                    message += " (did you mean %s?)" % " or ".join(near)
                    break
        raise UsageError(message)

    def _print_message(self, message, file=None):
        # argparse would swallow a failed write of --help or --version.
        if message:
            (file or sys.stderr).write(message)


def value_list(parse):
    """An argparse type that keeps our own message for a bad list."""
    def convert(text):
        try:
            return parse(text)
        except UsageError as error:
            # argparse names the option itself.
            raise argparse.ArgumentTypeError(str(error).split(": ", 1)[-1]) from None
    return convert


def bounded(convert, low, high, what):
    """An argparse type: a number that convert reads, from low to high."""
    def check(text):
        try:
            value = convert(text)
        except ValueError:
            value = None
        if value is None or not math.isfinite(value) or not low <= value <= high:
            raise argparse.ArgumentTypeError("'%s' is not %s" % (text, what))
        return value
    return check


def output_options(parser):
    """What a command that writes a sweep's results draws and exports."""
    parser.add_argument("--no-charts", action="store_true", help="draw no charts")
    parser.add_argument("--export-markdown", metavar="FILE", help="the end table as Markdown")
    parser.add_argument("--export-json", metavar="FILE", help="the end table as JSON")
    parser.add_argument("--export-latex", metavar="FILE",
                        help="the end table as a LaTeX tabular with booktabs rules")


def check_exports(options, *folders):
    """Checks, before anything runs, that every export asked for can be written, each
    to a file of its own, as a file that each of folders (the ones the command writes
    or reads) and any sweep folder the export lies in would write there: never over
    a sweep's own files or one it did not write."""
    exports = [getattr(options, "export_" + kind, None) for kind in sweep.EXPORTS]
    for out in [*folders, *filter(None, map(records.sweep_folder, exports))]:
        check_exports_in(options, out)


def check_exports_in(options, out):
    seen = {}
    for kind in sweep.EXPORTS:
        option, name = "--export-" + kind, getattr(options, "export_" + kind, None)
        if name is None:
            continue
        check_writable_file(name, option, out)
        same = seen.setdefault((Path(name).parent.resolve(), Path(name).name), (option, name))
        if same != (option, name):
            raise UsageError("%s %s: the same file as %s %s; give each export a file of its own"
                             % (option, name, *same))


def build_parser():
    parser = Parser(prog=PROGRAM, description="Run seekmark over a grid of text lengths n, "
                    "pattern lengths m and alphabet sizes σ; record, pool, compare with "
                    "theory, chart and replay.")
    parser.add_argument("--version", action="version", version="%s %s" % (PROGRAM, version()))
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=Parser)

    run = commands.add_parser("run", help="run a sweep into --out DIR")
    grid_options = run.add_argument_group("axes (lists such as 1,2,8, ranges such as 1..16, "
                                          "1..64+8 or 1e4..1e8x10)")
    grid_options.add_argument("--text-lengths", metavar="LIST", type=value_list(axes.text_lengths),
                              help="text lengths n; for --texts, each text's first n bytes")
    grid_options.add_argument("--pattern-lengths", metavar="LIST",
                              type=value_list(axes.pattern_lengths),
                              help="pattern lengths m, 1..511")
    grid_options.add_argument("--alphabets", metavar="LIST", type=value_list(axes.alphabets),
                              help="uniform random texts over σ symbols, σ in 2..256")
    grid_options.add_argument("--word-counts", metavar="LIST", type=value_list(axes.word_counts),
                              help="patterns of that many dictionary words (wordbrew), on --texts")
    grid_options.add_argument("--texts", metavar="FILE", nargs="+",
                              help="your own texts; patterns are cut from them")
    grid_options.add_argument("--patterns", choices=[kind.value for kind in Patterns],
                              help="for --texts: cut (pieces of the text, default) or absent "
                                   "(a cut piece changed, last byte first, until it occurs "
                                   "nowhere, so that every run scans the whole text)")
    grid_options.add_argument("--worst-case", action="store_true",
                              help="the text a^n with the pattern a^(m-1)b")
    grid_options.add_argument("--binary", action="store_true",
                              help="seekmark's binary mode: σ=2 texts and patterns from flipbrew")
    run.add_argument("--repeat", type=bounded(int, 1, MAX_REPEAT, "a whole number of 1..%d"
                                              % MAX_REPEAT), metavar="R",
                     help="runs per point (default 3)")
    run.add_argument("--seed", metavar="SEED", help="seed of the generated texts and patterns "
                     "(default: drawn, and recorded in meta.json)")
    run.add_argument("--out", metavar="DIR", help="output folder")
    run.add_argument("--shard", metavar="K/N", type=value_list(plans.parse_shard),
                     help="run only shard K of N of the plan (needs --seed)")
    run.add_argument("--resume", metavar="DIR",
                     help="go on with the sweep in DIR from its recorded plan, keeping the "
                          "runs it recorded")
    run.add_argument("--force", action="store_true",
                     help="write into a non-empty --out, removing the files an earlier sweep "
                          "wrote there (its manifest.json lists them)")
    run.add_argument("--dry-run", action="store_true", help="print the plan and stop")
    run.add_argument("--yes", action="store_true",
                     help="run a plan over 24 hours, or one needing more disk than is free")
    run.add_argument("--timeout", metavar="SECONDS",
                     type=bounded(float, 0, 10**7, "a number of seconds from 0 (no limit) "
                                  "to 10000000"),
                     help="time limit of one run (default: ten times the longest run the "
                          "plan expects, at least 60; 0: none)")
    run.add_argument("--quiet", action="store_true", help="print only warnings and errors")
    run.add_argument("--keep-texts", action="store_true",
                     help="keep the generated texts in DIR/texts (binary-mode runs need "
                          "them to be replayed)")
    run.add_argument("--programs", metavar="DIR", help="folder of seekmark and its generators")
    run.add_argument("--dictionary", metavar="FILE",
                     help="dictionary.txt for --word-counts (`seekmark-setup DIR` copies one "
                          "into a folder)")
    output_options(run)

    plot = commands.add_parser("plot", help="draw several sweeps in one chart")
    plot.add_argument("folders", metavar="DIR", nargs="+", help="folders of earlier sweeps")
    plot.add_argument("--out", required=True, metavar="FILE",
                      help="chart file; FILE.png, FILE.svg and FILE.gp are written")
    plot.add_argument("--force", action="store_true", help="replace existing chart files")
    plot.add_argument("--against", choices=tuple(CHARTS), default="m",
                      help="x axis: m (comparisons per alignment, default), n (growth, "
                           "log-log), sigma (nanoseconds per comparison) or ratio (measured "
                           "against expected, per point)")

    against = commands.add_parser("compare", help="set two sweeps' points side by side")
    against.add_argument("folders", metavar="DIR", nargs=2, help="folders of two sweeps, A and B")
    against.add_argument("--export-markdown", metavar="FILE", help="the table as Markdown")
    against.add_argument("--export-json", metavar="FILE", help="the table as JSON")

    joined = commands.add_parser("merge", help="put the shards of a study back into one sweep")
    joined.add_argument("folders", metavar="DIR", nargs="+",
                        help="the folders of run --shard K/N, one per shard")
    joined.add_argument("--out", required=True, metavar="DIR", help="output folder")
    joined.add_argument("--force", action="store_true",
                        help="write into a non-empty --out, removing the files an earlier "
                             "sweep wrote there")
    joined.add_argument("--quiet", action="store_true", help="print only warnings and errors")
    output_options(joined)
    joined.set_defaults(keep_texts=False)

    again = commands.add_parser("replay", help="re-run every recorded text and pattern")
    again.add_argument("folder", metavar="DIR", help="folder of an earlier sweep")
    again.add_argument("--programs", metavar="DIR", help="folder of seekmark to replay with")
    again.add_argument("--quiet", action="store_true", help="print only warnings and errors")
    return parser


def readable_texts(paths):
    """Absolute paths and sizes; refuses a text that cannot be read."""
    sizes = {}
    for name in paths or []:
        path = Path(name)
        if path.exists() and not path.is_file():
            # A device or a pipe has no size, and may never end.
            raise UsageError("the text %s is not a regular file" % name)
        try:
            with open(path, "rb") as text:
                text.read(1)
            sizes[str(path.resolve())] = path.stat().st_size
        except OSError as error:
            raise UsageError("cannot read the text %s: %s" % (name, error.strerror or error))
    return sizes


def foreign_outputs(path, options):
    """What in a used --out the sweep would write over though it did not write it: a
    name its manifest does not list as what is there now (a file it wrote that is now
    a folder, a folder of its own that is now a link), or a work folder holding more
    than scratch."""
    listed = set(read_manifest(path))
    ours = [RUNS, SUMMARY, META, WORK]
    if options.keep_texts:
        ours.append(TEXTS)
    if not options.no_charts:
        ours += [name for chart, _, _ in CHARTS.values() for name in chart_files(chart)]
    found = []
    for name in ours:
        target = path / name
        if not (target.exists() or target.is_symlink()):
            continue
        is_folder = target.is_dir() and not target.is_symlink()
        if (name + "/" if is_folder else name) not in listed or \
                is_folder != (name in (WORK, TEXTS)):
            found.append(name)
        elif name == WORK and any(entry.name not in SCRATCH for entry in target.iterdir()):
            found.append(name)
    return found


def check_out(options):
    """--out must be a folder that we may write: empty, or with --force one whose
    files in the way were all written by an earlier sweep. Changes nothing."""
    path = Path(options.out)
    if path.exists() and not path.is_dir():
        raise UsageError("--out %s exists and is not a folder" % options.out)
    if path.is_dir() and any(path.iterdir()):
        if not options.force:
            raise UsageError("--out %s is not empty: choose another folder or add --force"
                             % options.out)
        foreign = foreign_outputs(path, options)
        if foreign:
            raise UsageError("--out %s holds %s, which seekmark-sweep did not write: move it "
                             "away or choose another folder" % (options.out, ", ".join(foreign)))
    parent = path
    while not parent.exists() and parent != parent.parent:
        parent = parent.parent
    if parent.exists() and not parent.is_dir():
        raise UsageError("cannot write to --out %s: %s is not a folder" % (options.out, parent))
    if not os.access(parent, os.W_OK | os.X_OK):
        raise UsageError("cannot write to --out %s: %s is not writable" % (options.out, parent))
    try:
        return shutil.disk_usage(parent).free
    except OSError:
        return None


def make_out(folder):
    """Clears what an earlier sweep wrote (check_out has allowed it) and makes the
    folder."""
    path = Path(folder)
    try:
        existed = path.is_dir()
        if existed:
            remove_listed(path)
        path.mkdir(parents=True, exist_ok=True)
        result = Folder(path, made=not existed)
        result.write_manifest()
    except OSError as error:
        raise UsageError("cannot write to --out %s: %s" % (folder, error.strerror or error))
    return result


def check_writable_file(name, option, out):
    """An export file is written beside its name and renamed over it: its folder must
    be writable, and what is at the name is replaced whole, a link itself rather than
    its target. The name is never opened, so a pipe there cannot stop the sweep."""
    if name is None:
        return
    path = Path(name)
    existed = path.exists() or path.is_symlink()
    if path.is_dir():
        raise UsageError("%s %s: that is a folder" % (option, name))
    if path.parent.resolve() / path.name in (Path(out).resolve(), *Path(out).resolve().parents):
        raise UsageError("%s %s: that is where --out %s makes a folder" % (option, name, out))
    if not path.is_symlink() and existed and not path.is_file():
        raise UsageError("%s %s: that is not a regular file" % (option, name))
    here = inside(name, out)
    if here and path.name in (RUNS, SUMMARY, META, MANIFEST, WORK, TEXTS, REPLAY) + tuple(
            file for chart, _, _ in CHARTS.values() for file in chart_files(chart)):
        raise UsageError("%s %s: that is one of the sweep's own files" % (option, name))
    if here and existed and Path(out).is_dir() and path.name not in read_manifest(out):
        raise UsageError("%s %s: the file is in the way and was not written by "
                         "seekmark-sweep" % (option, name))
    if here and not existed:
        return       # written into --out, which check_out checks
    try:
        # What the write will do first: a new file of our own beside the name.
        descriptor, probe = tempfile.mkstemp(prefix=".%s." % path.name, dir=path.parent)
        os.close(descriptor)
        os.unlink(probe)
    except OSError as error:
        raise UsageError("%s %s: cannot write it: %s" % (option, name,
                                                        error.strerror or error)) from None


def find_dictionary(given, program):
    """dictionary.txt for word counts: --dictionary, beside seekmark, in the current
    folder, installed beside this package, or in the source tree's data folder."""
    if given:
        if not Path(given).is_file():
            raise UsageError("--dictionary %s: no such file" % given)
        return Path(given).resolve()
    package = Path(__file__).resolve().parent
    for candidate in (Path(program).parent / "dictionary.txt", Path("dictionary.txt"),
                      package.parents[1] / "dictionary.txt",
                      package.parents[1] / "data" / "dictionary.txt"):
        if candidate.is_file():
            return candidate.resolve()
    raise UsageError("no dictionary.txt found for --word-counts: run `seekmark-setup DIR` to "
                     "copy it into a folder, or give --dictionary FILE")


def check_pattern_windows(plan):
    """Patterns cut from a text must fit in one of its lines."""
    for series, n, points in plan.groups:
        if series.mode is not Mode.TEXT:
            continue
        with open(series.path, "rb") as source:
            content = source.read(n)
        for point in points:
            if not texts.has_pattern_window(content, point.m):
                raise UsageError("%s: no line of %s has %d bytes to cut a pattern from; use "
                                 "shorter --pattern-lengths" % (point.label, series.path, point.m))


def prepare_run(options, script_dir):
    """Everything that can be checked before the first run, and the plan: gives
    (plan, program, free disk or None). Changes no file."""
    if options.patterns and not options.texts:
        raise UsageError("--patterns needs --texts FILE...: the texts to make patterns from")
    sizes = readable_texts(options.texts)
    grid = plans.groups(plans.Axes(text_lengths=options.text_lengths,
                                   pattern_lengths=options.pattern_lengths,
                                   alphabets=options.alphabets,
                                   word_counts=options.word_counts, texts=list(sizes),
                                   worst_case=options.worst_case, binary=options.binary,
                                   patterns=Patterns.named(options.patterns or "cut")),
                        sizes)
    plan = plans.Plan(grid, options.repeat, options.keep_texts, sizes)
    check_pattern_windows(plan)
    program = runner.find_seekmark(options.programs, script_dir)
    runner.check_seekmark(program)
    options.dictionary = (find_dictionary(options.dictionary, program)
                          if options.word_counts else None)
    check_exports(options, options.out)
    free = check_out(options)
    if options.timeout is None:
        options.timeout = round(plan.default_timeout())
    return plan, program, free


# What --resume takes from the recorded plan, and may not be given again.
PLAN_OPTIONS = (("--text-lengths", "text_lengths"), ("--pattern-lengths", "pattern_lengths"),
                ("--alphabets", "alphabets"), ("--word-counts", "word_counts"),
                ("--texts", "texts"), ("--worst-case", "worst_case"), ("--binary", "binary"),
                ("--repeat", "repeat"), ("--keep-texts", "keep_texts"), ("--shard", "shard"),
                ("--out", "out"), ("--force", "force"))


def refuse_difference(what, recorded, now):
    if recorded != now:
        raise UsageError("cannot resume: the %s differs: recorded %s, now %s"
                         % (what, recorded, now))


def check_inputs(meta, where, text_paths, dictionary):
    """Refuses a text or dictionary that is not the one the sweep began with. A
    folder may come from anyone: its meta.json must not make a resume read, and
    record patterns cut from, any file it names."""
    recorded = {entry["path"]: entry["sha256"] for entry in meta.get("text_files") or []}
    wanted = [("text", path, recorded.get(path)) for path in sorted(text_paths)]
    if dictionary:
        wanted.append(("dictionary", str(dictionary), meta.get("dictionary_sha256")))
    for what, path, digest in wanted:
        if digest is None:
            raise UsageError("cannot resume: %s records no SHA-256 of the %s %s to check it "
                             "against" % (where, what, path))
        try:
            now = texts.file_sha256(path)
        except OSError as error:
            raise UsageError("cannot read the %s %s: %s" % (what, path, error.strerror or error)) \
                from None
        if now != digest:
            raise UsageError("cannot resume: the %s %s is not the one the sweep began with "
                             "(SHA-256 differs)" % (what, path))


def prepare_resume(options, script_dir, reporter):
    """The recorded sweep in --resume DIR and what it still owes: gives (the plan
    to run, the whole plan, program, free disk, meta, kept runs). Refuses a sweep
    whose seed, version, seekmark, CPU model, texts or dictionary is not the one
    recorded. Changes no file."""
    for option, name in PLAN_OPTIONS:
        if getattr(options, name):
            raise UsageError("--resume takes the plan from DIR/meta.json: give no %s" % option)
    path = Path(options.resume)
    meta, rows = read_sweep(path, need_meta=True)
    where = path / META
    if "plan" not in meta or meta.get("plan_sha256") is None:
        raise UsageError("%s records no plan to go on with" % where)
    if meta.get("shards"):
        raise UsageError("%s is a merged sweep: resume the shards that need it, then merge "
                         "them again" % path)
    for key in ("version", "host", "cpu_model"):
        if key not in meta:
            raise UsageError("%s has no key '%s'; a sweep goes on only from a whole record"
                             % (where, key))
    for point in meta["plan"]["points"]:
        try:
            if b"\0" in os.fsencode(point.get("text") or ""):
                raise ValueError
        except ValueError:
            raise UsageError("%s: a plan point names a text that no file can be named: %s"
                             % (where, ascii(point["text"]))) from None
    if meta["plan_sha256"] != plans.plan_hash(meta["plan"]):
        raise UsageError("%s: the plan does not match its recorded plan_sha256; the file was "
                         "edited" % where)
    full = plans.from_data(meta["plan"], where)
    full.keep_texts = options.keep_texts = meta.get("keep_texts", False)
    full.text_sizes = readable_texts(sorted({point.series.path for point in full.points
                                             if point.series.path}))
    if sorted(full.text_sizes) != sorted({p.series.path for p in full.points if p.series.path}):
        raise UsageError("%s: a recorded text is not named by its absolute path" % where)
    plan, chosen = full, None
    shard = meta.get("shard")
    if shard:
        if shard["k"] > shard["n"]:
            raise UsageError("%s: key 'shard' says shard %d of %d" % (where, shard["k"],
                                                                      shard["n"]))
        plan, chosen = plans.shard_of(full, shard["k"], shard["n"])
        if shard.get("points", chosen) != chosen:
            raise UsageError("%s: the shard records other points than the plan deals it"
                             % where)
    done, _ = plans.recorded_runs(full, rows, path / RUNS, set(chosen) if shard else None)
    if options.seed is not None:
        refuse_difference("seed", meta["seeds"]["sweep"], options.seed)
    refuse_difference("version of seekmark-sweep", meta.get("version"), version())
    program, sha256 = runner.recorded_seekmark(options.programs, script_dir, meta, path,
                                               "resume")
    if meta.get("seekmark_sha256"):
        refuse_difference("seekmark (SHA-256 of %s)" % program, meta["seekmark_sha256"], sha256)
    refuse_difference("CPU model (times of one point must come from one)",
                      meta.get("cpu_model"), records.cpu_model())
    options.out, options.force, options.repeat = str(path), True, full.repeat
    options.seed = meta["seeds"]["sweep"]
    # A sweep started without charts (a shard) goes on without them.
    options.no_charts = options.no_charts or "--no-charts" in meta.get("command_line", [])
    given = options.dictionary or meta.get("dictionary")
    options.dictionary = (find_dictionary(given, program)
                          if any(point.words for point in full.points) else None)
    check_inputs(meta, where, full.text_sizes, options.dictionary)
    recorded = meta.get("exports") or {}
    for kind in sweep.EXPORTS:
        option, name = "--export-" + kind, recorded.get(kind)
        if name is None or getattr(options, "export_" + kind) is not None:
            continue        # not recorded, or given again: that replaces the recorded one
        if "/" in name or name in (".", ".."):
            # A folder may come from anyone: a resume writes no file outside it that
            # was not given to it.
            reporter.warn("%s records %s %s, outside %s: not written again; give %s "
                          "to the resume to write it" % (where, option, name, path, option))
        else:
            setattr(options, "export_" + kind, str(path / name))
    foreign = foreign_outputs(path, options)
    if foreign or RUNS not in read_manifest(path):
        raise UsageError("cannot resume in %s: %s was not written by seekmark-sweep"
                         % (path, ", ".join(foreign) or RUNS))
    check_exports(options, options.out)
    if options.timeout is None:
        options.timeout = meta.get("timeout")
        if options.timeout is None:
            options.timeout = round(plan.default_timeout())
    try:
        free = shutil.disk_usage(path).free
    except OSError:
        free = None
    return plan, full, program, free, meta, done


def resume_command(options, script_dir, argv, reporter):
    plan, full, program, free, meta, done = prepare_resume(options, script_dir, reporter)
    owed = plan.runs - len(done)
    described = "resume: %d of %d runs recorded, %d to run; " % (len(done), plan.runs, owed) + \
        plans.describe(plan, free, options.timeout)
    if options.dry_run:
        print(described, flush=True)
        return 0
    for line in described.split("\n"):
        reporter.note(line)
    path = Path(options.resume)
    folder = Folder(path, read_manifest(path))
    try:
        if (path / WORK).is_dir() and not remove_scratch(path / WORK):
            raise UsageError("%s holds files the sweep did not write: move them away"
                             % (path / WORK))
    except OSError as error:
        raise UsageError("cannot write in %s: %s" % (path, error.strerror or error)) from None
    return sweep.run(options, plan, program, folder, options.seed, [PROGRAM] + argv, reporter,
                     full=full, resume=(meta, done))


def run_command(options, script_dir, argv, reporter):
    if options.resume is not None:
        return resume_command(options, script_dir, argv, reporter)
    if options.out is None:
        raise UsageError("run needs --out DIR (or --resume DIR)")
    if options.shard and options.seed is None:
        raise UsageError("--shard needs --seed S, the same for every shard, so that all "
                         "shards make the texts and patterns of one study")
    if options.repeat is None:
        options.repeat = 3
    full, program, free = prepare_run(options, script_dir)
    plan, shard = full, None
    if options.shard:
        k, n = options.shard
        plan, chosen = plans.shard_of(full, k, n)
        shard = {"k": k, "n": n, "points": chosen}
    described = plans.describe(plan, free, options.timeout)
    if shard:
        described = "shard %d of %d: " % (shard["k"], shard["n"]) + described
    if options.dry_run:
        print(described, flush=True)
        return 0
    for line in described.split("\n"):
        reporter.note(line)
    if reporter.quiet and plan.unreplayable():
        reporter.warn(plan.unreplayable())
    refused = plans.refusal(plan, free)
    if refused and not options.yes:
        raise UsageError(refused)
    seed = options.seed if options.seed is not None else \
        str(random.SystemRandom().randrange(2**32))
    folder = make_out(options.out)
    return sweep.run(options, plan, program, folder, seed, [PROGRAM] + argv, reporter,
                     full=full, shard=shard)


def merge_command(options, argv, reporter):
    """Checks every shard and the outputs before the merged folder is made."""
    shards = merge.read_shards(options.folders, options.out)
    check_exports(options, options.out, *[shard.folder for shard in shards])
    check_out(options)
    folder = make_out(options.out)
    # A stop waits until the merged records are whole.
    with signals.held() as received:
        try:
            status = merge.merge(shards, folder, options, [PROGRAM] + argv, reporter)
        except OSError as error:
            # Half a merged sweep is no sweep: what it wrote goes.
            folder.discard()
            raise SweepError("cannot write in %s: %s" % (options.out, error.strerror or error)
                             ) from None
    return 128 + received[0] if received else status


def dispatch(script_dir, argv, reporter):
    options = build_parser().parse_args(argv)
    if options.command is None:
        raise UsageError("say what to do: run, merge, plot, compare or replay (see --help)")
    reporter.quiet = getattr(options, "quiet", False)
    if options.command == "run":
        return run_command(options, script_dir, argv, reporter)
    if options.command == "merge":
        return merge_command(options, argv, reporter)
    if options.command == "plot":
        return plot_folders(options.folders, options.out, options.against,
                                    options.force, reporter)
    if options.command == "compare":
        check_exports(options, *options.folders)
        return compare_folders(options.folders, options.export_markdown, options.export_json,
                               reporter)
    return replay.replay(options.folder, options.programs, script_dir, reporter)


def main(script_dir, argv=None):
    argv = sys.argv[1:] if argv is None else argv
    for stream in (sys.stdout, sys.stderr):
        # Names that are not UTF-8 are shown with escapes, never a traceback.
        stream.reconfigure(errors="backslashreplace")
    reporter = Reporter()
    try:
        signals.install()
        status = dispatch(script_dir, argv, reporter)
    except SystemExit as done:          # --help and --version
        status = done.code or 0
    except UsageError as error:
        reporter.error(str(error))
        status = 2
    except SweepError as error:
        reporter.error(str(error))
        status = 1
    except KeyboardInterrupt as stop:
        reporter.error("interrupted" if not isinstance(stop, signals.Stopped)
                       else "stopped by " + stop.name)
        status = signals.status_of(stop)
    except OSError as error:
        # The file and the system's reason, without Python's "[Errno N]".
        reporter.error("%s: %s" % (error.filename, error.strerror)
                       if error.filename is not None and error.strerror else str(error))
        status = 1
    try:
        sys.stdout.flush()
    except OSError as error:
        reporter.error("cannot write to standard output: %s" % (error.strerror or error))
        # Nothing more can reach it; spare the interpreter a second failing flush at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return status
