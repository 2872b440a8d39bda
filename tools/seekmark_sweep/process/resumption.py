"""Going on with a recorded sweep: its plan and the runs it kept read back, and the
checks that it is the sweep to go on with (its study, seed, version, seekmark, CPU
model, texts and dictionary). Used by `run --resume DIR`, and by `run` when its
--out holds a stopped sweep of the same study."""

import os
import shutil
from pathlib import Path

from ..errors import UsageError
from ..export.files import check_exports
from ..export.registry import EXPORTS, attribute, option
from ..messages import PROGRAM
from ..model import plan as plans
from . import engine, seekmark
from .inputs import find_dictionary, readable_texts
from ..store import host
from ..store.layout import META, RUNS, WORK
from ..store.manifest import Folder, read_manifest, remove_scratch
from ..store.outfolder import foreign_outputs, unstarted
from ..store.reader import read_sweep
from ..store.text_files import file_sha256
from ..version import version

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
            now = file_sha256(path)
        except OSError as error:
            raise UsageError("cannot read the %s %s: %s" % (what, path, error.strerror or error)) \
                from None
        if now != digest:
            raise UsageError("cannot resume: the %s %s is not the one the sweep began with "
                             "(SHA-256 differs)" % (what, path))


def prepare_resume(options, script_dir, reporter, described_plan=False):
    """The recorded sweep in --resume DIR and what it still owes: gives (the plan
    to run, the whole plan, program, free disk, meta, kept runs). Refuses a sweep
    whose seed, version, seekmark, CPU model, texts or dictionary is not the one
    recorded. Changes no file."""
    for given, name in PLAN_OPTIONS:
        if getattr(options, name) and not described_plan:
            raise UsageError("--resume takes the plan from DIR/meta.json: give no %s" % given)
    path = Path(options.resume)
    if unstarted(path):
        raise UsageError("%s was stopped before its sweep began (it has no meta.json yet): "
                         "start it again with the run (or merge) command that made it, which "
                         "needs no --force for it" % path)
    meta, rows = read_sweep(path, need_meta=True, note=reporter.note, runs_optional=True)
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
    # Sweeps made before the model was chosen used the byte frequencies alone.
    recorded_model = meta.get("model") or "zero"
    if options.model is not None and any(point.series.path for point in full.points):
        refuse_difference("model", recorded_model, options.model)
    options.model = recorded_model
    options.exact = options.exact or meta.get("exact", False)
    refuse_difference("version of seekmark-sweep", meta.get("version"), version())
    program, sha256 = seekmark.recorded_seekmark(options.programs, script_dir, meta, path,
                                               "resume")
    if meta.get("seekmark_sha256"):
        refuse_difference("seekmark (SHA-256 of %s)" % program, meta["seekmark_sha256"], sha256)
    refuse_difference("CPU model (times of one point must come from one)",
                      meta.get("cpu_model"), host.cpu_model())
    options.out, options.force, options.repeat = str(path), True, full.repeat
    options.seed = meta["seeds"]["sweep"]
    # A sweep started without charts (a shard) goes on without them.
    options.no_charts = options.no_charts or "--no-charts" in meta.get("command_line", [])
    given = options.dictionary or meta.get("dictionary")
    options.dictionary = (find_dictionary(given, program)
                          if any(point.words for point in full.points) else None)
    check_inputs(meta, where, full.text_sizes, options.dictionary)
    # Last: the checks above name more precisely what differs, where they can.
    study = plans.study_of(meta["plan"], meta["seeds"]["sweep"], meta.get("text_files"),
                           meta.get("dictionary_sha256"))
    if meta.get("study") not in (None, study):
        raise UsageError("%s: the seed, plan or inputs no longer make the study it records "
                         "(study %s): the file was edited; a study goes on only as it began"
                         % (where, meta["study"][:16]))
    recorded = meta.get("exports") or {}
    for kind in EXPORTS:
        given, name = option(kind), recorded.get(kind)
        if name is None or getattr(options, attribute(kind)) is not None:
            continue        # not recorded, or given again: that replaces the recorded one
        if "/" in name or name in (".", ".."):
            # A folder may come from anyone: a resume writes no file outside it that
            # was not given to it.
            reporter.warn("%s records %s %s, outside %s: not written again; give %s "
                          "to the resume to write it" % (where, given, name, path, given))
        else:
            setattr(options, attribute(kind), str(path / name))
    if getattr(options, "latex_columns", None) is None and options.export_latex:
        # The recorded columns, checked against the table's by the meta.json reader.
        options.latex_columns = meta.get("latex_columns")
    foreign = foreign_outputs(path, options)
    runs_there = (path / RUNS).exists() or (path / RUNS).is_symlink()
    if foreign or runs_there and RUNS not in read_manifest(path):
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


def go_on(options, script_dir, argv, reporter, described_plan=False):
    """Goes on with the sweep in options.resume, whose lock the caller holds;
    described_plan says that the options described the plan as well, and were
    found to describe the one recorded."""
    plan, full, program, free, meta, done = prepare_resume(options, script_dir, reporter,
                                                           described_plan)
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
    return engine.run(options, plan, program, folder, options.seed, [PROGRAM] + argv, reporter,
                     full=full, resume=(meta, done))

