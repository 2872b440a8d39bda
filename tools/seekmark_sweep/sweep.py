"""`seekmark-sweep run`: the grid of points, one seekmark run at a time.

Runs go one at a time: a waiting seekmark spins a core until the next calendar
second, which would skew the time of a run beside it. Each generated text is
written once per (series, n) into OUT/work and reused across pattern lengths and
repeats; every run gets its own pattern file there. OUT/work is scratch, removed at
the end; --keep-texts copies the texts into OUT/texts."""

import datetime
import hashlib
import shlex
import shutil
import sys
import time
from pathlib import Path

from . import plots, records, runner, stats, texts
from .errors import SweepError
from .points import summarize
from .version import version

SECONDS_PER_RUN = 1.0     # each seekmark run waits for the next calendar second
PATTERN_FILE = "pattern.txt"
RESULT_FILE = "result.txt"
TEXT_FILE = "text.txt"


def note(message):
    print("seekmark-sweep: " + message, file=sys.stderr, flush=True)


class Text:
    """The text of one group: where seekmark reads it, and what the records say."""

    def __init__(self, argument, n, sha256="", kept="", content=None):
        self.argument = argument      # seekmark's argument 2
        self.n = n
        self.sha256 = sha256
        self.kept = kept              # path relative to OUT when kept
        self.content = content        # bytes, for texts that patterns are cut from
        self.windows = {}
        self.frequency = {}

    def expected(self, pattern):
        missing = set(pattern) - set(self.frequency)
        if missing:
            self.frequency.update(texts.frequencies(self.content, missing))
        return stats.zero_order_expectation(self.frequency, pattern)


class Sweep:
    def __init__(self, options, plan, program, out, seed):
        self.options, self.plan, self.program, self.out, self.seed = (
            options, plan, program, Path(out), seed)
        self.work = self.out / "work"
        self.environment = runner.child_environment(program)
        self.rows, self.generated, self.failed = [], [], 0

    # --- texts -------------------------------------------------------------------
    def text_seed(self, series, n):
        return "%s:text:%s:%d:%d" % (self.seed, series.mode, series.sigma or 0, n)

    def prepare_text(self, series, n):
        if series.mode == "binary":
            return None
        if series.mode in ("text", "words"):
            whole = Path(series.path).read_bytes()
            content, argument = whole[:n], series.path
            if n < len(whole):
                (self.work / TEXT_FILE).write_bytes(content)
                argument = TEXT_FILE
            return Text(argument, n, hashlib.sha256(content).hexdigest(), content=content)
        path = self.work / TEXT_FILE
        seed = self.text_seed(series, n) if series.mode == "uniform" else ""
        chunks = (texts.uniform_chunks(seed, n, series.sigma) if series.mode == "uniform"
                  else texts.worst_case_chunks(n))
        began = time.perf_counter()
        size, digest = texts.write_chunks(path, chunks)
        seconds = time.perf_counter() - began
        entry = {"mode": series.mode, "series": series.label, "n": n, "sigma": series.sigma,
                 "seed": seed, "sha256": digest, "seconds": round(seconds, 4),
                 "mb_per_second": round(size / 1e6 / seconds, 1) if seconds > 0 else None,
                 "kept": ""}
        self.generated.append(entry)
        text = Text(TEXT_FILE, size, digest)
        if self.options.keep_texts:
            text.kept = entry["kept"] = self.keep(path, "%s-s%s-n%d.txt"
                                                  % (series.mode, series.sigma or "", n))
            text.argument = str(self.out / text.kept)
        return text

    def keep(self, path, name):
        folder = self.out / "texts"
        folder.mkdir(exist_ok=True)
        shutil.copyfile(path, folder / name)
        return "texts/" + name

    # --- one run -----------------------------------------------------------------
    def pattern_for(self, point, text, repeat):
        rng = texts.pattern_rng(self.seed, point.series.mode, point.series.sigma or
                                point.series.path or "", point.n, point.m, repeat)
        if point.series.mode == "uniform":
            return texts.random_pattern(rng, point.series.sigma, point.m)
        if point.series.mode == "worst-case":
            return texts.worst_case_pattern(point.m)
        if point.m not in text.windows:
            text.windows[point.m] = texts.pattern_windows(text.content, point.m)
        return texts.pattern_from_text(rng, text.content, point.m, text.windows[point.m])

    def run_point(self, point, text, repeat):
        series = point.series
        row = {"mode": series.mode, "series": series.label, "n": point.n, "m": point.m or "",
               "sigma": series.sigma or "", "text": series.path or (text.kept if text else ""),
               "text_sha256": text.sha256 if text else "", "word_count": point.words or "",
               "repeat": repeat + 1}
        written = None
        if series.mode == "binary":
            arguments = ["b", str(point.n), str(point.m), RESULT_FILE]
        elif series.mode == "words":
            arguments = ["s", text.argument, str(point.words), RESULT_FILE]
        else:
            written = self.pattern_for(point, text, repeat)
            if written is None:
                row.update(exit_status="", message="no %d-byte piece of the text can serve "
                           "as a pattern" % point.m, utc_start=runner.utc_now(),
                           utc_end=runner.utc_now())
                return row
            (self.work / PATTERN_FILE).write_bytes(written)
            arguments = ["s", text.argument, PATTERN_FILE, RESULT_FILE]
        result = runner.run_seekmark(self.program, arguments, self.work, self.environment)
        row.update({key: result[key] for key in ("exit_status", "message", "utc_start",
                                                 "utc_end")})
        if "count" not in result:
            return row
        pattern = result["pattern"]
        if written is not None and pattern != written:
            row["message"] = "seekmark read the pattern %r, not the %r written" % (pattern,
                                                                                  written)
            return row
        n = point.n
        if series.mode == "binary":
            produced = self.work / "temp_file_text"
            n = produced.stat().st_size
            row["n"] = n
            row["text_sha256"] = hashlib.sha256(produced.read_bytes()).hexdigest()
            if self.options.keep_texts:
                row["text"] = self.keep(produced, "binary-n%d-m%d-r%d-%d.txt" % (
                    point.n, point.m, repeat, len(self.rows)))
        m = len(pattern)
        if series.mode == "worst-case":
            expected = float(m)
        elif series.mode in ("uniform", "binary"):
            expected = stats.uniform_expectation(series.sigma, m)
        else:
            expected = text.expected(pattern)
        value, encoding = texts.encode_pattern(pattern)
        row.update(m=m, pattern=value, pattern_encoding=encoding, count=result["count"],
                   milliseconds=result["milliseconds"], match_position=result["match_position"],
                   alignments=stats.alignments(n, m, result["match_position"]),
                   expected_per_alignment=round(expected, 9))
        return row

    # --- the whole grid ----------------------------------------------------------
    def run(self, writer):
        total = sum(len(points) for _, _, points in self.plan) * self.options.repeat
        done, started = 0, time.monotonic()
        for series, n, points in self.plan:
            try:
                text = self.prepare_text(series, n)
                if text is not None and series.mode in ("uniform", "worst-case") \
                        and n >= 10**6:
                    entry = self.generated[-1]
                    note("wrote the %s text of %d bytes at %s MB/s"
                         % (series.label, n, entry["mb_per_second"]))
                for repeat in range(self.options.repeat):
                    for point in points:
                        per_run = (time.monotonic() - started) / done if done else SECONDS_PER_RUN
                        note("run %d of %d: %s repeat %d, about %.0f s left"
                             % (done + 1, total, point.label, repeat + 1,
                                per_run * (total - done)))
                        row = self.run_point(point, text, repeat)
                        self.rows.append(row)
                        writer.write(row)
                        done += 1
                        if row.get("count") in (None, ""):
                            self.failed += 1
                            note("run failed: " + (row["message"] or "exit status %s"
                                                   % row["exit_status"]))
            finally:
                (self.work / TEXT_FILE).unlink(missing_ok=True)


def finish(sweep, options, meta, interrupted):
    """Summary, warnings, charts, exports and meta.json; gives the end table and the
    list of files written, for standard output."""
    out = sweep.out
    points = summarize(sweep.rows)
    rows = records.summary_rows([(fields, pooled) for fields, pooled, _ in points])
    records.write_csv(out / "summary.csv", records.SUMMARY_COLUMNS, rows)
    files = [out / "runs.csv", out / "summary.csv"]
    labelled = [("%s n=%s %s" % (fields["series"], fields["n"], "m=%s" % fields["m"]
                                 if fields["m"] != "" else "%s words" % fields["word_count"]),
                 pooled) for fields, pooled, _ in points]
    for warning in stats.point_warnings(labelled):
        note("warning: " + warning)
    load = records.load_average()
    meta["load_average_end"] = load
    said = stats.load_warning(load or 0, meta["cores"])
    if said:
        note("warning: at the end, " + said)
    if not options.no_charts:
        date = datetime.date.today().isoformat()
        for kind, (name, _, _) in plots.CHARTS.items():
            text = plots.chart_script(kind, name, points, options.repeat, date)
            if text is None:
                continue
            made, problem = plots.draw(out, name, text)
            files += made
            if problem:
                note(problem)
    meta.update(finished_utc=runner.utc_now(), interrupted=interrupted,
                runs=len(sweep.rows), failed_runs=sweep.failed, texts=sweep.generated)
    records.write_meta(out / "meta.json", meta)
    files.append(out / "meta.json")
    for path, render in ((options.export_markdown, records.markdown_table),
                         (options.export_json, records.json_table)):
        if path:
            records.write_text(path, render(rows))
            files.append(Path(path))
    files += sorted((out / "texts").glob("*")) if (out / "texts").is_dir() else []
    return records.plain_table(rows) + "\nfiles written:\n" + "".join("  %s\n" % path
                                                                     for path in files)


def start_meta(options, program, seed, argv):
    meta = {"tool": "seekmark-sweep", "version": version(), "command_line": argv,
            "command": shlex.join(argv), "seekmark": str(program),
            **records.host_facts(), "load_average_start": records.load_average(),
            "started_utc": runner.utc_now(),
            "seeds": {"sweep": seed,
                      "texts": "SEED:text:MODE:SIGMA:N (SHAKE-128, see the texts list)",
                      "patterns": "random.Random('SEED:pattern:MODE:SIGMA-or-PATH:N:M:REPEAT')"},
            "repeat": options.repeat, "keep_texts": options.keep_texts,
            "dictionary": str(options.dictionary) if options.dictionary else None}
    return meta


def sweep_and_finish(sweep, options, meta):
    """Runs the grid and writes the records; gives (end report, interrupted)."""
    interrupted = False
    sweep.work.mkdir(parents=True, exist_ok=True)
    if options.dictionary:
        shutil.copyfile(options.dictionary, sweep.work / "dictionary.txt")
    records.write_meta(sweep.out / "meta.json", meta)
    writer = records.RunWriter(sweep.out / "runs.csv")
    try:
        sweep.run(writer)
    except KeyboardInterrupt:
        interrupted = True
        note("interrupted; keeping the %d runs done" % len(sweep.rows))
    finally:
        writer.close()
    return finish(sweep, options, meta, interrupted), interrupted


def run(options, plan, program, seed, argv):
    out = Path(options.out)
    sweep = Sweep(options, plan, program, out, seed)
    meta = start_meta(options, program, seed, argv)
    said = stats.load_warning(meta["load_average_start"] or 0, meta["cores"])
    if said:
        note("warning: " + said)
    try:
        report, interrupted = sweep_and_finish(sweep, options, meta)
    except OSError as error:
        raise SweepError("cannot write in %s: %s" % (out, error)) from None
    finally:
        # Scratch only: texts the user asked for are copied into OUT/texts.
        shutil.rmtree(sweep.work, ignore_errors=True)
    try:
        sys.stdout.write(report)
        sys.stdout.flush()
    except OSError as error:
        raise SweepError("cannot write to standard output: %s" % (error.strerror or error)) \
            from None
    if interrupted:
        return 130
    if sweep.failed:
        note("%d of %d runs failed; see the message column of %s"
             % (sweep.failed, len(sweep.rows), out / "runs.csv"))
        return 1
    return 0
