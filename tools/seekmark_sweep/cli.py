"""The command line: `run`, `plot` and `replay`, and the checks made before
anything runs. Every refusal is one line on standard error and exit status 2."""

import argparse
import os
import random
import shutil
import sys
from pathlib import Path

from . import axes, compare, grid, plots, replay, runner, sweep, texts
from .errors import SweepError, UsageError
from .version import version

PROGRAM = "seekmark-sweep"
OUTPUTS = ("runs.csv", "summary.csv", "meta.json", "replay.csv", "work", "texts")


class Parser(argparse.ArgumentParser):
    """argparse that reports a bad command line as a UsageError."""

    def error(self, message):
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
    grid_options.add_argument("--worst-case", action="store_true",
                              help="the text a^n with the pattern a^(m-1)b")
    grid_options.add_argument("--binary", action="store_true",
                              help="seekmark's binary mode: σ=2 texts and patterns from flipbrew")
    run.add_argument("--repeat", type=int, default=3, metavar="R",
                     help="runs per point (default 3)")
    run.add_argument("--seed", metavar="SEED", help="seed of the generated texts and patterns "
                     "(default: drawn, and recorded in meta.json)")
    run.add_argument("--out", required=True, metavar="DIR", help="output folder")
    run.add_argument("--force", action="store_true", help="write into a non-empty --out")
    run.add_argument("--keep-texts", action="store_true",
                     help="keep the generated texts in DIR/texts (binary-mode runs need "
                          "them to be replayed)")
    run.add_argument("--programs", metavar="DIR", help="folder of seekmark and its generators")
    run.add_argument("--dictionary", metavar="FILE",
                     help="dictionary.txt for --word-counts (`seekmark-setup DIR` copies one "
                          "into a folder)")
    run.add_argument("--no-charts", action="store_true", help="draw no charts")
    run.add_argument("--export-markdown", metavar="FILE", help="the end table as Markdown")
    run.add_argument("--export-json", metavar="FILE", help="the end table as JSON")

    plot = commands.add_parser("plot", help="draw several sweeps in one chart")
    plot.add_argument("folders", metavar="DIR", nargs="+", help="folders of earlier sweeps")
    plot.add_argument("--out", required=True, metavar="FILE",
                      help="chart file; FILE.png, FILE.svg and FILE.gp are written")
    plot.add_argument("--against", choices=("m", "n", "sigma"), default="m",
                      help="x axis: m (comparisons per alignment, default), n (growth, "
                           "log-log) or sigma (nanoseconds per comparison)")

    again = commands.add_parser("replay", help="re-run every recorded text and pattern")
    again.add_argument("folder", metavar="DIR", help="folder of an earlier sweep")
    again.add_argument("--programs", metavar="DIR", help="folder of seekmark to replay with")
    return parser


def readable_texts(paths):
    """Absolute paths and sizes; refuses a text that cannot be read."""
    sizes = {}
    for name in paths or []:
        path = Path(name)
        try:
            with open(path, "rb") as text:
                text.read(1)
            sizes[str(path.resolve())] = path.stat().st_size
        except OSError as error:
            raise UsageError("cannot read the text %s: %s" % (name, error.strerror or error))
    return sizes


def check_out(folder, force):
    """--out must be a folder that we may write and, without --force, empty."""
    path = Path(folder)
    if path.exists() and not path.is_dir():
        raise UsageError("--out %s exists and is not a folder" % folder)
    if path.is_dir() and any(path.iterdir()):
        if not force:
            raise UsageError("--out %s is not empty: choose another folder or add --force"
                             % folder)
        for name in OUTPUTS:
            target = path / name
            if target.is_dir():
                shutil.rmtree(target)
            elif target.exists():
                target.unlink()
        for chart, _, _ in plots.CHARTS.values():
            for suffix in (".gp", ".png", ".svg"):
                (path / (chart + suffix)).unlink(missing_ok=True)
    try:
        path.mkdir(parents=True, exist_ok=True)
        probe = path / ".seekmark-sweep-probe"
        probe.write_bytes(b"")
        probe.unlink()
    except OSError as error:
        raise UsageError("cannot write to --out %s: %s" % (folder, error.strerror or error))


def check_writable_file(name, option):
    """An export file must be creatable or writable: open it for appending (which
    changes no content), and remove it again when it did not exist before."""
    if name is None:
        return
    path = Path(name)
    existed = path.exists()
    if path.is_dir():
        raise UsageError("%s %s: that is a folder" % (option, name))
    try:
        with open(path, "ab"):
            pass
    except OSError as error:
        raise UsageError("%s %s: cannot write it: %s" % (option, name,
                                                        error.strerror or error)) from None
    if not existed:
        path.unlink(missing_ok=True)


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
    for series, n, points in plan:
        if series.mode != "text":
            continue
        content = Path(series.path).read_bytes()[:n]
        for point in points:
            if not texts.has_pattern_window(content, point.m):
                raise UsageError("%s: no line of %s has %d bytes to cut a pattern from; use "
                                 "shorter --pattern-lengths" % (point.label, series.path, point.m))


def prepare_run(options, script_dir):
    """Everything that can be checked before the first run: (plan, program, seed)."""
    if options.repeat < 1:
        raise UsageError("--repeat must be at least 1")
    sizes = readable_texts(options.texts)
    plan = grid.groups(grid.Axes(text_lengths=options.text_lengths,
                                 pattern_lengths=options.pattern_lengths,
                                 alphabets=options.alphabets, word_counts=options.word_counts,
                                 texts=list(sizes), worst_case=options.worst_case,
                                 binary=options.binary), sizes)
    check_pattern_windows(plan)
    program = runner.find_seekmark(options.programs, script_dir)
    runner.check_seekmark(program)
    options.dictionary = (find_dictionary(options.dictionary, program)
                          if options.word_counts else None)
    check_writable_file(options.export_markdown, "--export-markdown")
    check_writable_file(options.export_json, "--export-json")
    check_out(options.out, options.force)
    seed = options.seed if options.seed is not None else \
        str(random.SystemRandom().randrange(2**32))
    return plan, program, seed


def dispatch(script_dir, argv):
    options = build_parser().parse_args(argv)
    if options.command is None:
        raise UsageError("say what to do: run, plot or replay (see --help)")
    if options.command == "run":
        plan, program, seed = prepare_run(options, script_dir)
        return sweep.run(options, plan, program, seed, [PROGRAM] + argv)
    if options.command == "plot":
        return compare.plot_folders(options.folders, options.out, options.against)
    return replay.replay(options.folder, options.programs, script_dir)


def main(script_dir, argv=None):
    argv = sys.argv[1:] if argv is None else argv
    try:
        status = dispatch(script_dir, argv)
    except SystemExit as done:          # --help and --version
        status = done.code or 0
    except UsageError as error:
        print("%s: %s" % (PROGRAM, error), file=sys.stderr)
        status = 2
    except SweepError as error:
        print("%s: %s" % (PROGRAM, error), file=sys.stderr)
        status = 1
    except KeyboardInterrupt:
        print("%s: interrupted" % PROGRAM, file=sys.stderr)
        status = 130
    except OSError as error:
        print("%s: %s" % (PROGRAM, error), file=sys.stderr)
        status = 1
    try:
        sys.stdout.flush()
    except OSError as error:
        print("%s: cannot write to standard output: %s" % (PROGRAM, error.strerror or error),
              file=sys.stderr)
        # Nothing more can reach it; spare the interpreter a second failing flush at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return status
