"""What a sweep's rows are turned into once the runs are done, by `run` and
`merge` alike: summary.csv, the points' warnings and the charts."""

import datetime

from ..model import stats
from ..model.points import summarize
from ..store.layout import RUNS, SUMMARY
from ..store.csv_rows import csv_bytes
from ..store.summary import SUMMARY_COLUMNS, summary_rows
from . import charts


def rebuild(folder, runs, options, reporter, host_of, note=None):
    """summary.csv, the points' warnings and the charts, from the rows of runs.csv;
    host_of(point fields) names the host that ran a point, and note, when given, is
    said under the charts' titles. Gives (summary rows, files written, and per
    point its label, its number of outliers and its number of runs)."""
    out = folder.path
    points = summarize(runs)
    rows = summary_rows([(fields, pooled) for fields, pooled, _ in points])
    for row, (fields, _, _) in zip(rows, points):
        row["host"] = host_of(fields)
    folder.replace(SUMMARY, csv_bytes(SUMMARY_COLUMNS, rows))
    files = [out / RUNS, out / SUMMARY]
    labelled = [("%s n=%s %s" % (fields["series"], fields["n"], "m=%s" % fields["m"]
                                 if fields["m"] != "" else "%s words" % fields["word_count"]),
                 pooled) for fields, pooled, _ in points]
    for warning in stats.point_warnings(labelled):
        reporter.warn(warning)
    spread = [(label, pooled["outliers"], pooled["good"]) for label, pooled in labelled]
    if not options.no_charts:
        date = datetime.date.today().isoformat()
        for kind, (name, _, _) in charts.CHARTS.items():
            text = charts.chart_script(kind, name, points, options.repeat, date, note=note)
            if text is None:
                continue
            made, problem = charts.draw(folder, name, text)
            files += made
            if problem:
                reporter.warn(problem)
    return rows, files, spread
