"""`seekmark-sweep replay DIR`: re-runs every recorded text and pattern and reports
any count or match position that differs. Counts are deterministic, so any
difference means the program or the inputs changed.

Texts are rebuilt and runs made in a private folder that replay creates fresh
inside DIR and removes at the end; it writes DIR/replay.csv and nothing else."""

import shutil
import tempfile
from pathlib import Path

from ..errors import UsageError
from ..messages import show, visible_text
from ..model import texts
from ..model.modes import PATTERN_FILE, RESULT_FILE, TEXT_FILE, Mode
from ..process import seekmark
from ..store.csv_rows import csv_bytes
from ..store.layout import REPLAY
from ..store.lock import FolderLock
from ..store.manifest import Folder, read_manifest
from ..store.reader import read_sweep
from ..store.text_files import file_sha256, head_chunks, write_chunks

NAME = "replay"


def declare(commands):
    again = commands.add_parser(NAME, help="re-run every recorded text and pattern")
    again.add_argument("folder", metavar="DIR", help="folder of an earlier sweep")
    again.add_argument("--programs", metavar="DIR", help="folder of seekmark to replay with")
    again.add_argument("--quiet", action="store_true", help="print only warnings and errors")


def handles(options):
    return options.command == NAME


def execute(options, script_dir, _argv, reporter):
    if not Path(options.folder).is_dir():
        raise UsageError("%s is not a folder" % options.folder)
    # replay.csv and its private work folder are written in the sweep's folder.
    with FolderLock(options.folder, seekmark.utc_now()) as lock:
        if lock.note:
            reporter.note(lock.note)
        return replay(options.folder, options.programs, script_dir, reporter)

COLUMNS = ["run", "mode", "series", "n", "m", "repeat", "recorded_count", "replayed_count",
           "recorded_match", "replayed_match", "verdict", "message"]


class TextSource:
    """Finds or rebuilds the text of a recorded run, and checks its SHA-256."""

    def __init__(self, folder, meta, work):
        self.folder, self.work = folder, work
        self.seeds = {(entry["mode"], entry["n"], entry["sigma"]): entry["seed"]
                      for entry in meta.get("texts", [])}
        self.current = None   # (key, seekmark argument, problem)

    def argument(self, row):
        """(seekmark's text argument, None) or (None, why the run cannot be replayed)."""
        key = (row["mode"], row["n"], row["sigma"], row["text"], row["text_sha256"])
        if self.current is None or self.current[0] != key:
            self.current = (key,) + self.build(row)
        return self.current[1], self.current[2]

    def kept(self, row):
        """A text the sweep kept in its own folder, or None."""
        if row["mode"].own_text or not row["text"]:
            return None
        path = Path(self.folder) / row["text"]
        inside = Path(self.folder).resolve() in path.resolve().parents
        return path if inside and path.is_file() else None

    def build(self, row):
        mode, n, recorded = row["mode"], row["n"], row["text_sha256"]
        kept = self.kept(row)
        target = self.work / TEXT_FILE
        if kept is not None:
            digest, argument = file_sha256(kept), str(kept.resolve())
        elif mode is Mode.BINARY:
            return None, ("binary-mode texts were not kept; run the sweep with --keep-texts "
                          "to replay them")
        elif mode.writes_text:
            seed = self.seeds.get((mode.value, n, row["sigma"] or None))
            if seed is None:
                return None, "meta.json holds no seed for this text"
            if n > shutil.disk_usage(self.work).free:
                return None, "the text needs more disk space than is free"
            _, digest = write_chunks(target, mode.text_chunks(seed, n, row["sigma"]))
            argument = target.name
        else:
            path = Path(row["text"])
            if not path.is_file():
                return None, "%s is not a readable file" % row["text"]
            try:
                digest, argument = file_sha256(path, n), row["text"]
                if digest == recorded and path.stat().st_size > n:
                    if n > shutil.disk_usage(self.work).free:
                        return None, "the text needs more disk space than is free"
                    # seekmark searches a whole file: a copy of its first n bytes.
                    write_chunks(target, head_chunks(path, n))
                    argument = target.name
            except OSError as error:
                return None, "cannot read %s: %s" % (row["text"], error.strerror or error)
        if digest != recorded:
            return None, "the text is not the one recorded (SHA-256 differs)"
        return argument, None


def check_replay_file(folder):
    """The folder's manifest, read before anything runs; replay.csv may be replaced
    only when it lists it."""
    listed = read_manifest(folder)
    path = Path(folder) / REPLAY
    if (path.exists() or path.is_symlink()) and REPLAY not in listed:
        raise UsageError("%s was not written by this tool; move it away first" % path)
    return listed


def replay_run(program, environment, work, row, argument):
    pattern = texts.decode_pattern(row["pattern"], row["pattern_encoding"] or "text")
    (work / PATTERN_FILE).write_bytes(pattern)
    return seekmark.run_seekmark(program, ["s", argument, PATTERN_FILE, RESULT_FILE], work,
                               environment)


def replay(folder, programs, script_dir, reporter):
    folder = Path(folder)
    meta, rows = read_sweep(folder, need_meta=True, note=reporter.note)
    listed = check_replay_file(folder)
    program, _ = seekmark.recorded_seekmark(programs, script_dir, meta, folder, "replay")
    try:
        work = Path(tempfile.mkdtemp(prefix=".replay-", dir=folder))
    except OSError as error:
        raise UsageError("cannot make a private folder in %s: %s"
                         % (folder, error.strerror or error)) from None
    try:
        results, tally = replay_rows(folder, meta, rows, program, work, reporter)
    finally:
        shutil.rmtree(work, ignore_errors=True)   # made by mkdtemp above: only ours
    target = Folder(folder, listed)
    target.replace(REPLAY, csv_bytes(COLUMNS, results))
    for result in results:
        if result["verdict"] in ("differs", "failed"):
            show(visible_text("run %(run)s (%(series)s n=%(n)s m=%(m)s repeat %(repeat)s): "
                              "recorded count %(recorded_count)s, match %(recorded_match)s; "
                              "replayed count %(replayed_count)s, match %(replayed_match)s "
                              "%(message)s" % result) + "\n")
    reasons = sorted({result["message"] for result in results if result["verdict"] == "skipped"})
    for reason in reasons:
        reporter.warn("skipped: " + reason)
    show("replayed %d runs: %d same, %d differ, %d failed, %d skipped; details in %s\n"
         % (len(results) - tally["skipped"], tally["same"], tally["differs"], tally["failed"],
            tally["skipped"], visible_text(folder / REPLAY)))
    if tally["same"] == 0 and not tally["differs"] and not tally["failed"]:
        reporter.warn("nothing could be replayed")
        return 1
    return 1 if tally["differs"] or tally["failed"] else 0


def replay_rows(folder, meta, rows, program, work, reporter):
    environment = seekmark.child_environment(program)
    source = TextSource(folder, meta, work)
    results, tally = [], {"same": 0, "differs": 0, "failed": 0, "skipped": 0}
    done = [row for row in rows if row["count"] != ""]
    for index, row in enumerate(rows, start=1):
        if row["count"] == "":
            continue
        result = {"run": index, "mode": row["mode"].value, "series": row["series"],
                  "n": row["n"], "m": row["m"], "repeat": row["repeat"],
                  "recorded_count": row["count"], "recorded_match": row["match_position"],
                  "replayed_count": "", "replayed_match": "", "message": ""}
        argument, problem = source.argument(row)
        if problem:
            result.update(verdict="skipped", message=problem)
        else:
            reporter.progress("replay %d of %d: %s n=%s m=%s" % (
                len(results) + 1, len(done), row["series"], row["n"], row["m"]))
            again = replay_run(program, environment, work, row, argument)
            if "count" not in again:
                result.update(verdict="failed", message=again["message"])
            else:
                result.update(replayed_count=again["count"],
                              replayed_match=again["match_position"])
                same = (again["count"] == row["count"]
                        and again["match_position"] == row["match_position"])
                result["verdict"] = "same" if same else "differs"
        tally[result["verdict"]] += 1
        results.append(result)
    reporter.clear()
    return results, tally
