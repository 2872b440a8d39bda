"""`seekmark-sweep report DIR [DIR] --out FILE.html`: one self-contained HTML
page of a study, or of a comparison when two folders are given. Provenance
first, then the plan and every warning the sweep gave, the charts as inline SVG,
the end table, the fit against theory and, for two folders, the comparison.

The folders are read through the one checked reader. The warnings of the points
are not stored in a folder: they are computed again from runs.csv by the same
functions that `run` and `merge` use. The charts are drawn by gnuplot in a
private temporary folder, and their SVG is inlined once made safe. The page is
written whole beside its name and renamed over it; an existing file is replaced
only with --force, and never one of a sweep's own files."""

import csv
import datetime
import shlex
import shutil
import tempfile
from pathlib import Path

from ..errors import UsageError
from ..export import as_html, charts
from ..export.files import check_writable_file, sweep_folder, write_export
from ..export.table import table_cells, table_headings
from ..messages import files_written, show, visible_text
from ..model import comparison, stats
from ..model.points import as_run, summarize
from ..store.layout import MAX_JSON, SUMMARY
from ..store.reader import read_sweep
from ..store.runs import as_written
from ..store.summary import summary_rows

NAME = "report"
MOST_FAILURES = 50       # failed runs listed one by one; the rest are counted
MOST_RUNS = 2000         # runs listed in the page; runs.csv holds them all
RUN_HEADINGS = ["series", "n", "m", "repeat", "pattern", "count", "ms", "match at", "status"]


def declare(commands):
    report = commands.add_parser(NAME, help="write one self-contained HTML page of a study, "
                                            "or of two side by side")
    report.add_argument("folders", metavar="DIR", nargs="+",
                        help="the folder of a sweep (or of a merged one); two to compare them")
    report.add_argument("--out", required=True, metavar="FILE",
                        help="the HTML page to write")
    report.add_argument("--force", action="store_true", help="replace an existing FILE")


def handles(options):
    return options.command == NAME


def execute(options, _script_dir, _argv, reporter):
    if len(options.folders) > 2:
        raise UsageError("report takes one sweep folder, or two to compare; %d given"
                         % len(options.folders))
    check_out(options.out, options.force, options.folders)
    sweeps = [read(folder) for folder in options.folders]
    parts, problems = body(sweeps)
    title = "seekmark-sweep report: " + " and ".join(sweep["name"] for sweep in sweeps)
    write_export(options.out, as_html.page(title, parts))
    show(files_written([options.out]))
    for problem in problems:
        reporter.warn(problem)
    return 0


def check_out(out, force, folders):
    """The page is a file of its own: refused (before anything is read) when it
    exists without force, or is a folder, or one of a sweep's own files, or a
    file in a sweep folder that the sweep did not write."""
    path = Path(out)
    if path.is_dir():
        raise UsageError("--out %s: that is a folder" % out)
    if (path.exists() or path.is_symlink()) and not force:
        raise UsageError("--out %s exists; add --force to replace it" % out)
    for folder in {*folders, *filter(None, [sweep_folder(out)])}:
        check_writable_file(out, "--out", folder)


def read(folder):
    """One sweep: its meta.json, runs, points (pooled) and summary rows."""
    meta, rows = read_sweep(folder, need_meta=True)
    points = summarize(rows)
    summary = summary_rows([(fields, pooled) for fields, pooled, _ in points])
    hosts = recorded_hosts(Path(folder), summary)
    for row in summary:
        row["host"] = hosts.get(point_of(row), "")
    return {"folder": str(folder), "name": Path(folder).resolve().name, "meta": meta,
            "rows": rows, "points": points, "summary": summary}


def point_of(row):
    return tuple(str(row.get(name, "")) for name in ("series", "n", "m", "word_count"))


def recorded_hosts(folder, summary):
    """The host of each point, as summary.csv records it (a merged sweep's points
    ran on several): {point: host}. Hosts are only shown, never trusted: a
    summary.csv that is missing, too large or unreadable gives none."""
    path = folder / SUMMARY
    try:
        if not path.is_file() or path.stat().st_size > MAX_JSON:
            return {}
        with open(path, newline="", encoding="utf-8", errors="surrogateescape") as source:
            found = {point_of(row): row.get("host") or "" for row in csv.DictReader(source)}
    except (OSError, csv.Error, UnicodeError):
        return {}
    return found if set(found) >= {point_of(row) for row in summary} else {}


def label(fields):
    """A point as warnings name it, as `run` does."""
    return "%s n=%s %s" % (fields["series"], fields["n"],
                           "m=%s" % fields["m"] if fields["m"] != ""
                           else "%s words" % fields["word_count"])


def body(sweeps):
    """The page's sections, and the problems to tell the user (charts not drawn)."""
    parts, problems = [], []
    several = len(sweeps) > 1
    sides = ["A", "B"] if several else [""]
    parts.append(as_html.heading(2, "Provenance", "provenance"))
    for side, sweep in zip(sides, sweeps):
        if several:
            parts.append(as_html.heading(3, "%s: %s" % (side, sweep["folder"])))
        parts.append(as_html.facts(provenance(sweep)))
    parts.append(as_html.heading(2, "Plan and warnings", "plan"))
    for side, sweep in zip(sides, sweeps):
        if several:
            parts.append(as_html.heading(3, "%s: %s" % (side, sweep["folder"])))
        parts += plan(sweep)
        parts.append(as_html.warnings(warnings(sweep)))
    parts.append(as_html.heading(2, "Charts", "charts"))
    drawn, said = chart_figures(sweeps)
    parts += drawn or [as_html.paragraph("No chart: no axis of these sweeps has two values "
                                         "with data.", "note")]
    problems += said
    parts += [as_html.paragraph(problem, "warning") for problem in said]
    parts.append(as_html.heading(2, "End table", "end-table"))
    for side, sweep in zip(sides, sweeps):
        if several:
            parts.append(as_html.heading(3, "%s: %s" % (side, sweep["folder"])))
        headings = table_headings(sweep["summary"])
        parts.append(as_html.table(headings, table_cells(sweep["summary"]), "points",
                                   numeric=range(1, len(headings) - (headings[-1] == "host"))))
    parts.append(as_html.heading(2, "Fit against theory", "fit"))
    parts.append(as_html.paragraph(
        "Comparisons per alignment pooled over each point's runs (the sum of the counts over "
        "the sum of the alignments examined), against the expectation of the point's model; "
        "the ratio is within ±2% of 1 when the deviation is under 2%.", "note"))
    for side, sweep in zip(sides, sweeps):
        if several:
            parts.append(as_html.heading(3, "%s: %s" % (side, sweep["folder"])))
        parts.append(as_html.table(FIT_HEADINGS, fit_rows(sweep["summary"]), "points",
                                   numeric=range(1, len(FIT_HEADINGS))))
    parts.append(as_html.heading(2, "Runs", "runs"))
    for side, sweep in zip(sides, sweeps):
        if several:
            parts.append(as_html.heading(3, "%s: %s" % (side, sweep["folder"])))
        rows = sweep["rows"]
        if len(rows) > MOST_RUNS:
            parts.append(as_html.paragraph("The first %d of %d runs; runs.csv holds them all."
                                           % (MOST_RUNS, len(rows)), "note"))
        parts.append(as_html.table(RUN_HEADINGS, [run_cells(row) for row in rows[:MOST_RUNS]],
                                   "runs", numeric=(1, 2, 3, 5, 6, 7)))
    if several:
        parts.append(as_html.heading(2, "Comparison", "comparison"))
        result = comparison.compare(*[[as_written(row) for row in sweep["rows"]]
                                      for sweep in sweeps])
        parts.append(as_html.paragraph("A: %s; B: %s" % (sweeps[0]["folder"],
                                                        sweeps[1]["folder"])))
        parts.append(as_html.table(comparison.HEADINGS, comparison.cells(result), "comparison",
                                   numeric=range(1, len(comparison.HEADINGS) - 1)))
        parts.append(as_html.paragraph(comparison.verdict(result),
                                       "warning" if result["counts_differ"] else None))
    return parts, problems


def provenance(sweep):
    """(name, value) pairs: what ran, where, when and with what."""
    meta = sweep["meta"]
    seeds = meta.get("seeds") or {}
    hosts = ["%s (%s, %s cores, %s)" % (meta.get("host", "?"), meta.get("cpu_model", "?"),
                                        meta.get("cores") or "?", meta.get("os", "?"))]
    if meta.get("shards"):
        hosts = ["shard %s: %s (%s), %s runs, %s failed" % (
            shard.get("k"), shard.get("host"), shard.get("cpu_model", "?"),
            shard.get("runs", "?"), shard.get("failed_runs", "?")) for shard in meta["shards"]]
    hosts += ["resumed on %s (%s) at %s, %s runs kept" % (
        entry.get("host"), entry.get("cpu_model", "?"), entry.get("started_utc", "?"),
        entry.get("kept_runs", "?")) for entry in meta.get("resumed") or []]
    pairs = [("folder", sweep["folder"]),
             ("seekmark", meta.get("seekmark")),
             ("seekmark version", meta.get("seekmark_version") or "not recorded"),
             ("seekmark SHA-256", meta.get("seekmark_sha256") or "not recorded"),
             ("hosts and CPU models", hosts),
             ("seed", seeds.get("sweep")),
             ("command line", " ".join(shlex.quote(argument)
                                       for argument in meta.get("command_line") or [])),
             ("started (UTC)", meta.get("started_utc", "not recorded")),
             ("finished (UTC)", meta.get("finished_utc", "not recorded")),
             ("seekmark-sweep", meta.get("version", "not recorded")),
             ("Python", meta.get("python", "not recorded")),
             ("load average at start and end", "%s, %s" % (meta.get("load_average_start"),
                                                           meta.get("load_average_end"))),
             ("runs recorded, failed", "%d, %d" % (len(sweep["rows"]), len(failed_runs(sweep))))]
    if meta.get("shard"):
        pairs.append(("shard", "%s of %s" % (meta["shard"].get("k"), meta["shard"].get("n"))))
    if meta.get("plan_sha256"):
        pairs.append(("plan SHA-256", meta["plan_sha256"]))
    return pairs


def failed_runs(sweep):
    return [row for row in sweep["rows"] if not as_run(row)["ok"]]


def plan(sweep):
    """The plan as meta.json records it: its size and, per series, its axes."""
    recorded = sweep["meta"].get("plan") or {}
    planned = recorded.get("points") or []
    seconds = recorded.get("estimated_seconds")
    parts = [as_html.facts([
        ("points", len(planned)),
        ("runs per point", recorded.get("repeat", sweep["meta"].get("repeat"))),
        ("runs", recorded.get("runs", "not recorded")),
        ("estimated duration", "%d h %02d min" % divmod(round(seconds / 60), 60)
         if isinstance(seconds, (int, float)) else "not recorded"),
        ("disk for generated texts", "%s bytes" % recorded.get("disk_bytes", "?")),
        ("time limit per run", "%s s" % sweep["meta"].get("timeout")
         if sweep["meta"].get("timeout") else "none")])]
    axes = {}
    for point in planned:
        entry = axes.setdefault(point.get("series", ""), (set(), set()))
        entry[0].add(point.get("n"))
        entry[1].add(point.get("m") if point.get("m") is not None
                     else "%s words" % point.get("word_count"))
    parts.append(as_html.table(["series", "n", "m"], [
        [series, ", ".join(str(n) for n in sorted(ns, key=str)),
         ", ".join(str(m) for m in sorted(ms, key=lambda value: (str(type(value)), value)))]
        for series, (ns, ms) in axes.items()], "plan"))
    return parts


def warnings(sweep):
    """The warnings the sweep gave, computed again from its runs as `run` computes
    them, and what its records say went wrong."""
    meta, points = sweep["meta"], sweep["points"]
    labelled = [(label(fields), pooled) for fields, pooled, _ in points]
    said = stats.point_warnings(labelled)
    loads = [load for load in (meta.get("load_average_start"), meta.get("load_average_end"))
             if load is not None]
    busy = stats.load_warning(max(loads), meta.get("cores")) if loads else None
    if busy:
        said.append(busy)
    outliers = stats.outlier_warning([(name, pooled["outliers"], pooled["good"])
                                      for name, pooled in labelled],
                                     meta.get("load_average_end"), meta.get("cores"))
    if outliers:
        said.append(outliers)
    failed = failed_runs(sweep)
    for row in failed[:MOST_FAILURES]:
        said.append("run failed: %s, repeat %s: %s" % (label(row), row.get("repeat"),
                                                        row.get("message") or "no message"))
    if len(failed) > MOST_FAILURES:
        said.append("and %d more failed runs (all are in runs.csv)"
                    % (len(failed) - MOST_FAILURES))
    if meta.get("interrupted"):
        said.append("the sweep was stopped%s before its plan was done"
                    % (" by " + meta["stopped_by"] if meta.get("stopped_by") else ""))
    planned = (meta.get("plan") or {}).get("runs")
    if isinstance(planned, int) and not meta.get("shard") and len(sweep["rows"]) < planned:
        said.append("%d of the %d runs of the plan are recorded" % (len(sweep["rows"]),
                                                                    planned))
    if meta.get("times_comparable") is False:
        said.append("the shards ran on CPUs of different models: times across their hosts "
                    "are not comparable (counts are)")
    return said


def run_cells(row):
    """A run as the page lists it: its pattern as recorded (hex when runs.csv
    holds it so), and its exit status with a failed run's message."""
    pattern = row.get("pattern", "")
    if row.get("pattern_encoding") == "hex":
        pattern = "hex " + pattern
    status = "ok" if as_run(row)["ok"] else "failed (%s): %s" % (row.get("exit_status"),
                                                                 row.get("message") or "")
    return [row["series"], str(row["n"]), str(row["m"]) if row["m"] != ""
            else "%s words" % row["word_count"], str(row["repeat"]), pattern,
            str(row.get("count", "")), str(row.get("milliseconds", "")),
            str(row.get("match_position", "")), status]


FIT_HEADINGS = ["series", "n", "m", "alignments examined", "cmp/alignment", "expected",
                "ratio", "deviation"]


def fit_rows(summary):
    rows = []
    for row in summary:
        ratio = row["ratio"]
        rows.append([row["series"], str(row["n"]), str(row["m"]) if row["m"] != ""
                     else "%s words" % row["word_count"], str(row["alignments"]),
                     shown(row["comparisons_per_alignment"], "%.4f"),
                     shown(row["expected_per_alignment"], "%.4f"), shown(ratio, "%.4f"),
                     shown(None if ratio in ("", None) else 100 * (ratio - 1), "%+.2f%%")])
    return rows


def shown(value, form):
    return "-" if value in ("", None) else form % value


def chart_figures(sweeps):
    """Every chart the sweeps' data allow, drawn together as `plot` draws several
    sweeps, as inline SVG figures; and what kept a chart from being drawn."""
    points, repeats = [], set()
    for sweep in sweeps:
        for fields, pooled, runs in sweep["points"]:
            points.append((dict(fields, sweep=sweep["name"]), pooled, runs))
        if sweep["rows"]:
            repeats.add(max(row["repeat"] for row in sweep["rows"]))
    names = {}
    for fields, _, _ in points:
        names.setdefault(fields["series"], set()).add(fields["sweep"])
    several = any(len(found) > 1 for found in names.values())
    finished = [sweep["meta"].get("finished_utc") or "" for sweep in sweeps]
    date = max(finished)[:10] or datetime.date.today().isoformat()
    scripts = [(kind, what, charts.chart_script(
        kind, name, points, repeats, date,
        prefix_of=lambda fields: fields["sweep"] + ": " if several else "",
        formats=("svg",)))
        for kind, (name, what, _) in charts.CHARTS.items()]
    scripts = [(kind, what, script) for kind, what, script in scripts if script is not None]
    if scripts and shutil.which("gnuplot") is None:
        return [], ["gnuplot is not installed (Debian: gnuplot-nox): the report has no charts"]
    figures, problems = [], []
    private = Path(tempfile.mkdtemp(prefix="seekmark-sweep-report-"))
    try:
        for number, (kind, what, script) in enumerate(scripts, start=1):
            name = charts.CHARTS[kind][0]
            _, problem = charts.draw(private, name, script)
            svg = private / (name + ".svg")
            inline = (as_html.safe_svg(svg.read_bytes(), "chart%d-" % number, what)
                      if svg.is_file() else None)
            if inline is None:
                problems.append(problem or "gnuplot drew no readable SVG of %s" % name)
                continue
            figures.append(as_html.figure(inline, "%s (%s)" % (what, CAPTIONS[kind])))
    finally:
        shutil.rmtree(private, ignore_errors=True)    # made by mkdtemp above: only ours
    return figures, [visible_text(problem) for problem in problems]


CAPTIONS = {
    "m": "each dot a point pooled over its runs, its bar the runs' minimum to maximum; "
         "dashed: the expectation",
    "n": "log-log; a slope of 1 is linear growth",
    "sigma": "nanoseconds per comparison, pooled over the pattern lengths named",
    "ratio": "measured over expected comparisons per alignment; the band is ±2%",
}
