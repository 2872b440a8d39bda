"""The engine of `run` and `run --resume`: the plan's points, one seekmark run
at a time, into a sweep folder.

Runs go one at a time: a waiting seekmark spins a core until the next calendar
second, which would skew the time of a run beside it. Each generated text is
written once per (series, n) into OUT/work and reused across pattern lengths and
repeats; every run gets its own pattern file there. OUT/work is scratch, removed at
the end; --keep-texts copies the texts into OUT/texts. Every file written in OUT
is listed in its manifest first."""

import hashlib
import os
import shlex
import shutil
import statistics
import time

from ..errors import SweepError
from ..export import outputs
from ..export.files import export, exports_of
from ..export.table import model_note, plain_table
from ..messages import files_written, show
from ..model import exact, plan as plans, stats, texts
from ..model.modes import NO_ABSENT, PATTERN_FILE, TEXT_FILE, Mode, Patterns, TextSample, absent_from
from ..store import host
from ..store.csv_rows import csv_bytes
from ..store.layout import META, RUNS, TEXTS, WORK
from ..store.meta import meta_bytes
from ..store.manifest import remove_scratch
from ..store.runs import RUN_COLUMNS, RunWriter, as_written
from ..store.text_files import file_sha256, write_chunks
from ..version import version
from . import seekmark, signals


class Text:
    """The text of one group: where seekmark reads it, and what the records say."""

    def __init__(self, argument, n, sha256="", kept="", sample=None):
        self.argument = argument      # seekmark's argument 2
        self.n = n
        self.sha256 = sha256
        self.kept = kept              # path relative to OUT when kept
        self.sample = sample          # for patterns cut from the text and its theory


class Sweep:
    """plan is what this sweep runs: the whole plan, or the points chosen from it
    (full) by --shard. kept holds the runs a resumed sweep recorded before,
    {(point index in full, repeat): row}; they are not run again."""

    def __init__(self, options, plan, program, folder, seed, reporter, full=None, kept=None):
        self.options, self.plan, self.program, self.folder, self.seed = (
            options, plan, program, folder, seed)
        self.reporter = reporter
        self.out = folder.path
        self.work = self.out / WORK
        self.environment = seekmark.child_environment(program)
        self.rows, self.generated, self.failed = [], [], 0
        self.timeout = options.timeout
        self.full = full or plan
        self.index = {point: k for k, point in enumerate(self.full.points)}
        self.order = plans.run_order(self.full)
        self.resumed = kept is not None
        self.done = sorted(kept or {}, key=self.order)
        self.rows = [as_written(kept[run]) for run in self.done]
        self.keys = list(self.done)      # (point index, repeat) of each row

    # --- texts -------------------------------------------------------------------
    def exact_moments(self, series, content, points):
        """The exact mean and spread of a full scan over the patterns cut from the
        text, for each m of its points: once per text, with progress shown."""
        lengths = sorted({point.m for point in points if point.m})
        found = exact.moments(content, lengths, progress=self.reporter.percent(
            "the exact expectation of %s" % series.label))
        self.reporter.clear()
        return found

    def prepare_text(self, series, n, points=()):
        mode = series.mode
        if mode is Mode.BINARY:
            return None
        if mode.own_text:
            with open(series.path, "rb") as source:
                content = source.read(n)
            argument = series.path
            if n < self.plan.text_sizes.get(series.path, n):
                (self.work / TEXT_FILE).write_bytes(content)
                argument = TEXT_FILE
            sample = TextSample(content, self.options.model)
            if self.options.exact and series.patterns is Patterns.ABSENT:
                sample.exact = self.exact_moments(series, content, points)
            return Text(argument, n, hashlib.sha256(content).hexdigest(), sample=sample)
        path = self.work / TEXT_FILE
        seed = mode.text_seed(self.seed, series.sigma, n)
        began = time.perf_counter()
        size, digest = write_chunks(path, mode.text_chunks(seed, n, series.sigma))
        seconds = time.perf_counter() - began
        entry = {"mode": mode.value, "series": series.label, "n": n, "sigma": series.sigma,
                 "seed": seed, "sha256": digest, "seconds": round(seconds, 4),
                 "mb_per_second": round(size / 1e6 / seconds, 1) if seconds > 0 else None,
                 "kept": ""}
        self.generated.append(entry)
        text = Text(TEXT_FILE, size, digest)
        if self.options.keep_texts:
            text.kept = entry["kept"] = self.keep(path, "%s-s%s-n%d.txt"
                                                  % (mode.value, series.sigma or "", n))
            # seekmark runs in OUT/work: name the kept copy absolutely.
            text.argument = os.path.abspath(self.out / text.kept)
        if mode.writes_text and n >= 10**6:
            self.reporter.note("wrote the %s text of %d bytes at %s MB/s"
                               % (series.label, n, entry["mb_per_second"]))
        return text

    def keep(self, path, name):
        texts = self.out / TEXTS
        if texts.is_dir() and not texts.is_symlink():
            self.folder.record(TEXTS + "/")      # an earlier sweep's, as check_out found
        else:
            self.folder.make_folder(TEXTS)
        kept = TEXTS + "/" + name
        if kept in self.folder.files:       # kept before the sweep was stopped: made again
            (self.out / kept).unlink(missing_ok=True)
        with open(path, "rb") as source, self.folder.create(kept, "wb") as copy:
            shutil.copyfileobj(source, copy)
        return kept

    # --- one run -----------------------------------------------------------------
    def pattern_for(self, point, text, repeat):
        """(the run's pattern, None) or (None, why there is none)."""
        series = point.series
        key = (series.mode.value, series.sigma or series.path or "", point.n, point.m, repeat)
        rng = texts.pattern_rng(self.seed, *key)
        pattern = series.mode.pattern(rng, series.sigma, point.m, text.sample if text else None)
        if pattern is None:
            return None, "no %d-byte piece of the text can serve as a pattern" % point.m
        if series.patterns is Patterns.ABSENT:
            # A random source of its own: the cut pattern stays what cut would give.
            pattern = absent_from(text.sample, pattern, texts.pattern_rng(self.seed, *key,
                                                                          "absent"))
            if pattern is None:
                return None, NO_ABSENT
        return pattern, None

    def run_point(self, point, text, repeat):
        series = point.series
        mode = series.mode
        row = {"mode": mode.value, "series": series.label, "n": point.n, "m": point.m or "",
               "sigma": series.sigma or "", "text": series.path or (text.kept if text else ""),
               "text_sha256": text.sha256 if text else "", "word_count": point.words or "",
               "repeat": repeat + 1,
               "pattern_kind": getattr(series.patterns, "value", "")}
        written = None
        if mode.writes_pattern:
            written, why = self.pattern_for(point, text, repeat)
            if written is None:
                row.update(exit_status="", message=why, utc_start=seekmark.utc_now(),
                           utc_end=seekmark.utc_now())
                return row
            (self.work / PATTERN_FILE).write_bytes(written)
        arguments = mode.arguments(text.argument if text else "", point.n, point.m,
                                   point.words)
        result = seekmark.run_seekmark(self.program, arguments, self.work, self.environment,
                                     self.timeout)
        row.update({key: result[key] for key in ("exit_status", "message", "utc_start",
                                                 "utc_end")})
        if "count" not in result:
            return row
        pattern = result["pattern"]
        if written is not None and pattern != written:
            row["message"] = "seekmark read the pattern %s, not the %s written" % (
                pattern.hex(), written.hex())
            return row
        n = point.n
        if mode is Mode.BINARY:
            produced = self.work / "temp_file_text"
            n = produced.stat().st_size
            row["n"] = n
            row["text_sha256"] = file_sha256(produced)
            if self.options.keep_texts:
                row["text"] = self.keep(produced, "binary-n%d-m%d-r%d-%d.txt" % (
                    point.n, point.m, repeat, len(self.rows)))
        expected, model, order = mode.expectation(series.sigma, pattern,
                                                  text.sample if text else None)
        moments = text.sample.exact.get(len(pattern)) if text and text.sample else None
        if moments is not None:
            row.update(exact_per_alignment=round(moments.per_alignment, 9),
                       exact_sd=round(moments.sd_per_alignment, 9))
        value, encoding = texts.encode_pattern(pattern)
        row.update(m=len(pattern), pattern=value, pattern_encoding=encoding,
                   count=result["count"], milliseconds=result["milliseconds"],
                   match_position=result["match_position"],
                   alignments=stats.alignments(n, len(pattern), result["match_position"]),
                   expected_per_alignment=round(expected, 9), model=model,
                   model_order=order)
        return row

    # --- the whole plan ----------------------------------------------------------
    def show_progress(self, done, point, repeat, started, times):
        total = self.plan.runs - len(self.done)
        elapsed = time.monotonic() - started
        left = statistics.median(times) * (total - done) if times else \
            self.plan.seconds() * (total - done) / max(total, 1)
        self.reporter.progress("run %d of %d: %s repeat %d; %s elapsed, about %s left"
                               % (done + 1, total, point.label, repeat + 1,
                                  clock(elapsed), clock(left)))

    def run(self, writer):
        done, started, times = 0, time.monotonic(), []
        recorded = set(self.done)
        for series, n, points in self.plan.groups:
            if all((self.index[point], repeat) in recorded for point in points
                   for repeat in range(1, self.plan.repeat + 1)):
                continue
            try:
                text = self.prepare_text(series, n, points)
                for repeat in range(self.plan.repeat):
                    for point in points:
                        if (self.index[point], repeat + 1) in recorded:
                            continue
                        self.show_progress(done, point, repeat, started, times)
                        began = time.monotonic()
                        row = self.run_point(point, text, repeat)
                        times.append(time.monotonic() - began)
                        self.rows.append(row)
                        self.keys.append((self.index[point], repeat + 1))
                        writer.write(row)
                        done += 1
                        if row.get("count") in (None, ""):
                            self.failed += 1
                            self.reporter.warn("run failed: %s: %s" % (
                                point.label, row["message"] or "exit status %s"
                                % row["exit_status"]))
            finally:
                (self.work / TEXT_FILE).unlink(missing_ok=True)
        self.reporter.clear()


def clock(seconds):
    """'1:02:03' for a duration."""
    seconds = int(seconds)
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def end_warnings(reporter, spread, cores):
    """The outlier warning, which names the load as a likely cause when it applies,
    or else the load warning alone; gives the load average at the end."""
    load = host.load_average()
    said = stats.outlier_warning(spread, load, cores)
    if said:
        reporter.warn(said)
    else:
        said = stats.load_warning(load or 0, cores)
        if said:
            reporter.warn("at the end, " + said)
    return load


def finish(sweep, options, meta, stopped):
    """Summary, warnings, charts, exports and meta.json; gives the end table and the
    list of files written, for standard output."""
    out, folder, reporter = sweep.out, sweep.folder, sweep.reporter
    if sweep.resumed:
        # Runs recorded before the stop first, then the rest: back in the order a
        # whole sweep runs them.
        order = sorted(range(len(sweep.rows)), key=lambda k: sweep.order(sweep.keys[k]))
        sweep.rows = [sweep.rows[k] for k in order]
        folder.replace(RUNS, csv_bytes(RUN_COLUMNS, sweep.rows))
    said = model_note(sweep.rows)
    rows, files, spread = outputs.rebuild(folder, sweep.rows, options, reporter,
                                          lambda fields: meta.get("host", ""), said)
    meta["load_average_end"] = end_warnings(reporter, spread, meta["cores"])
    known = {(entry["mode"], entry["n"], entry["sigma"]) for entry in sweep.generated}
    earlier = [entry for entry in meta.get("texts") or [] if (entry["mode"], entry["n"],
                                                              entry["sigma"]) not in known]
    meta.update(finished_utc=seekmark.utc_now(), interrupted=stopped is not None,
                stopped_by=stopped, runs=len(sweep.rows), failed_runs=sweep.failed,
                texts=earlier + sweep.generated)
    folder.replace(META, meta_bytes(meta))
    files.append(out / META)
    files += export(folder, options, rows, said)
    # The texts this sweep kept, not whatever else a user keeps in that folder.
    files += sorted(out / name for name in folder.files
                    if name.startswith(TEXTS + "/") and not name.endswith("/"))
    return plain_table(rows) + (said + "\n" if said else "") + "\n" + files_written(files)


def input_digests(plan, dictionary):
    """The SHA-256 of each file the plan reads (the user's texts and the dictionary),
    as meta.json records them: a resume reads only files that still match."""
    return {"text_files": [{"path": path, "sha256": file_sha256(path)}
                           for path in sorted(plan.text_sizes)],
            "dictionary_sha256": file_sha256(dictionary) if dictionary else None}


def start_meta(options, plan, program, seed, argv, shard=None):
    """meta.json at the start; plan is the whole plan, shard {k, n, points} when
    this sweep runs one shard of it."""
    sha256, version_line = seekmark.program_facts(program, options.out)
    meta = {"tool": "seekmark-sweep", "version": version(), "command_line": argv,
            "command": shlex.join(argv), "seekmark": str(program),
            "seekmark_sha256": sha256, "seekmark_version": version_line,
            **host.host_facts(), "load_average_start": host.load_average(),
            "started_utc": seekmark.utc_now(),
            "seeds": {"sweep": seed,
                      "texts": "SEED:text:MODE:SIGMA:N (SHAKE-128, see the texts list)",
                      "patterns": "random.Random('SEED:pattern:MODE:SIGMA-or-PATH:N:M:REPEAT'), "
                                  "and for absent patterns the same key ending in ':absent'"},
            "repeat": options.repeat, "keep_texts": options.keep_texts,
            "dictionary": str(options.dictionary) if options.dictionary else None,
            **input_digests(plan, options.dictionary),
            "timeout": options.timeout, "exports": exports_of(options),
            "latex_columns": getattr(options, "latex_columns", None),
            "model": options.model if plan.text_sizes else None, "exact": bool(options.exact),
            "plan": plan.as_data()}
    meta.update(plan_sha256=plans.plan_hash(meta["plan"]), shard=shard,
                study=plans.study_of(meta["plan"], seed, meta["text_files"],
                                     meta["dictionary_sha256"]))
    return meta


def resume_meta(meta, options, kept):
    """The recorded meta.json of a sweep that goes on: the same, plus this resume."""
    meta = dict(meta)
    meta["resumed"] = (meta.get("resumed") or []) + [
        {"host": host.host_facts()["host"], "cpu_model": host.cpu_model(),
         "started_utc": seekmark.utc_now(), "kept_runs": kept}]
    meta.update(timeout=options.timeout, load_average_start=host.load_average(),
                exports=exports_of(options),
                latex_columns=getattr(options, "latex_columns", None)
                or meta.get("latex_columns"))
    meta.setdefault("cores", None)
    return meta


def sweep_and_finish(sweep, options, meta):
    """Runs the plan and writes the records; gives (end report, how it was stopped or
    None, the exit status a stop asks for)."""
    stopped, status, writer = None, 0, None
    folder = sweep.folder
    try:
        # A stop while the records are begun waits until they are: then it keeps
        # a sweep of no new runs.
        with signals.deferred():
            folder.make_folder(WORK)
            if options.dictionary:
                shutil.copyfile(options.dictionary, sweep.work / "dictionary.txt")
            folder.replace(META, meta_bytes(meta))
            writer = RunWriter(folder, sweep.rows if sweep.resumed else None)
        sweep.run(writer)
    except KeyboardInterrupt as stop:
        sweep.reporter.clear()
        stopped = getattr(stop, "name", "SIGINT")
        status = signals.status_of(stop)
        sweep.reporter.error("%s; keeping the %d runs done"
                             % ("interrupted" if stopped == "SIGINT" else "stopped by " + stopped,
                                len(sweep.rows)))
    finally:
        if writer is not None:
            writer.close()
    # A second stop waits until the records are whole.
    with signals.held() as received:
        report = finish(sweep, options, meta, stopped)
    if received and not status:
        status = 128 + received[0]
    return report, stopped, status


def run(options, plan, program, folder, seed, argv, reporter, full=None, shard=None,
        resume=None):
    """Runs plan (the points chosen from full by shard, or all of it) into folder;
    resume is (recorded meta, kept runs) to go on with a stopped sweep."""
    out = folder.path
    try:
        sweep = Sweep(options, plan, program, folder, seed, reporter, full,
                      resume[1] if resume else None)
        meta = (resume_meta(resume[0], options, len(resume[1])) if resume
                else start_meta(options, full or plan, program, seed, argv, shard))
        said = stats.load_warning(meta["load_average_start"] or 0, meta["cores"])
        if said:
            reporter.warn(said)
    except KeyboardInterrupt:
        # Stopped before there is anything to keep: a new folder goes again.
        if resume is None:
            folder.discard()
        raise
    try:
        report, stopped, status = sweep_and_finish(sweep, options, meta)
    except OSError as error:
        raise SweepError("cannot write in %s: %s" % (out, error)) from None
    finally:
        # Scratch only: texts the user asked for are copied into OUT/texts.
        with signals.held():
            if sweep.work.is_dir() and not remove_scratch(sweep.work):
                reporter.warn("%s holds files the sweep did not write; kept" % sweep.work)
    try:
        show(report)
    except OSError as error:
        raise SweepError("cannot write to standard output: %s" % (error.strerror or error)) \
            from None
    if stopped is not None or status:
        return status
    if sweep.failed:
        reporter.warn("%d of %d runs failed; see the message column of %s"
                      % (sweep.failed, len(sweep.rows), out / "runs.csv"))
        return 1
    return 0

