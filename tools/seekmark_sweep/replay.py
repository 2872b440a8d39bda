"""`seekmark-sweep replay DIR`: re-runs every recorded text and pattern and reports
any count or match position that differs. Counts are deterministic, so any
difference means the program or the inputs changed."""

import hashlib
import shutil
import sys
from pathlib import Path

from . import records, runner, texts
from .errors import UsageError
from .records import number

COLUMNS = ["run", "mode", "series", "n", "m", "repeat", "recorded_count", "replayed_count",
           "recorded_match", "replayed_match", "verdict", "message"]
WORK = "replay"


def note(message):
    print("seekmark-sweep: " + message, file=sys.stderr, flush=True)


def load_sweep(folder):
    try:
        return records.read_meta(folder / "meta.json"), records.read_runs(folder / "runs.csv")
    except (OSError, ValueError) as error:
        raise UsageError("%s is not a readable sweep folder (meta.json, runs.csv): %s"
                         % (folder, error)) from None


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

    def build(self, row):
        mode, n, recorded = row["mode"], int(row["n"]), row["text_sha256"]
        kept = self.folder / row["text"] if row["text"] and mode != "text" and \
            mode != "words" else None
        if mode == "binary" and (kept is None or not kept.is_file()):
            return None, ("binary-mode texts were not kept; run the sweep with --keep-texts "
                          "to replay them")
        target = self.work / "text.txt"
        if kept is not None and kept.is_file():
            digest, argument = hashlib.sha256(kept.read_bytes()).hexdigest(), str(kept)
        elif mode == "uniform":
            seed = self.seeds.get((mode, n, number(row["sigma"])))
            if seed is None:
                return None, "meta.json holds no seed for this text"
            _, digest = texts.write_chunks(target, texts.uniform_chunks(seed, n,
                                                                         int(row["sigma"])))
            argument = target.name
        elif mode == "worst-case":
            _, digest = texts.write_chunks(target, texts.worst_case_chunks(n))
            argument = target.name
        else:
            try:
                whole = Path(row["text"]).read_bytes()
            except OSError as error:
                return None, "cannot read %s: %s" % (row["text"], error.strerror)
            digest = hashlib.sha256(whole[:n]).hexdigest()
            argument = row["text"]
            if n < len(whole):
                target.write_bytes(whole[:n])
                argument = target.name
        if digest != recorded:
            return None, "the text is not the one recorded (SHA-256 differs)"
        return argument, None


def replay(folder, programs, script_dir):
    folder = Path(folder)
    meta, rows = load_sweep(folder)
    recorded = Path(meta.get("seekmark", ""))
    if programs is None and recorded.is_file():
        programs = recorded.parent
    program = runner.find_seekmark(programs, script_dir)
    runner.check_seekmark(program)
    work = folder / WORK
    work.mkdir(exist_ok=True)
    environment = runner.child_environment(program)
    source = TextSource(folder, meta, work)
    results, tally = [], {"same": 0, "differs": 0, "failed": 0, "skipped": 0}
    done = [row for row in rows if row.get("count")]
    for index, row in enumerate(rows, start=1):
        if not row.get("count"):
            continue
        result = {"run": index, "mode": row["mode"], "series": row["series"], "n": row["n"],
                  "m": row["m"], "repeat": row["repeat"], "recorded_count": row["count"],
                  "recorded_match": row["match_position"], "replayed_count": "",
                  "replayed_match": "", "message": ""}
        argument, problem = source.argument(row)
        if problem:
            result.update(verdict="skipped", message=problem)
        else:
            note("replay %d of %d: %s n=%s m=%s" % (len(results) + 1, len(done), row["series"],
                                                    row["n"], row["m"]))
            pattern = texts.decode_pattern(row["pattern"], row["pattern_encoding"] or "text")
            (work / "pattern.txt").write_bytes(pattern)
            again = runner.run_seekmark(program, ["s", argument, "pattern.txt", "result.txt"],
                                        work, environment)
            if "count" not in again:
                result.update(verdict="failed", message=again["message"])
            else:
                result.update(replayed_count=again["count"],
                              replayed_match=again["match_position"])
                same = (again["count"] == int(row["count"])
                        and again["match_position"] == int(row["match_position"] or 0))
                result["verdict"] = "same" if same else "differs"
        tally[result["verdict"]] += 1
        results.append(result)
    shutil.rmtree(work, ignore_errors=True)   # scratch: rebuilt texts, patterns, results
    records.write_csv(folder / "replay.csv", COLUMNS, results)
    for result in results:
        if result["verdict"] in ("differs", "failed"):
            print("run %(run)s (%(series)s n=%(n)s m=%(m)s repeat %(repeat)s): recorded "
                  "count %(recorded_count)s, match %(recorded_match)s; replayed count "
                  "%(replayed_count)s, match %(replayed_match)s %(message)s" % result)
    reasons = sorted({result["message"] for result in results if result["verdict"] == "skipped"})
    for reason in reasons:
        note("skipped: " + reason)
    print("replayed %d runs: %d same, %d differ, %d failed, %d skipped; details in %s"
          % (len(results) - tally["skipped"], tally["same"], tally["differs"], tally["failed"],
             tally["skipped"], folder / "replay.csv"))
    if tally["same"] == 0 and not tally["differs"] and not tally["failed"]:
        note("nothing could be replayed")
        return 1
    return 1 if tally["differs"] or tally["failed"] else 0
