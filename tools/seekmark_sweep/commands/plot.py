"""`seekmark-sweep plot DIR... --out FILE`: several sweeps in one chart. When the
same series (say σ=2) comes from several sweeps, the legend names each by its
sweep's folder. Existing chart files are replaced only with --force."""

import datetime
import os
import tempfile
from pathlib import Path

from ..errors import UsageError
from ..export import charts
from ..messages import files_written, show, visible, visible_text
from ..model.points import summarize
from ..process import seekmark
from ..store.layout import MANIFEST
from ..store.lock import FolderLock
from ..store.reader import read_sweep

NAME = "plot"


def declare(commands):
    plot = commands.add_parser(NAME, help="draw several sweeps in one chart")
    plot.add_argument("folders", metavar="DIR", nargs="+", help="folders of earlier sweeps")
    plot.add_argument("--out", required=True, metavar="FILE",
                      help="chart file; FILE.png, FILE.svg and FILE.gp are written")
    plot.add_argument("--force", action="store_true", help="replace existing chart files")
    plot.add_argument("--against", choices=tuple(charts.CHARTS), default="m",
                      help="x axis: m (comparisons per alignment, default), n (growth, "
                           "log-log), sigma (nanoseconds per comparison) or ratio (measured "
                           "against expected, per point)")


def handles(options):
    return options.command == NAME


def execute(options, _script_dir, _argv, reporter):
    target = Path(options.out).parent
    if not (target / MANIFEST).is_file():
        return plot_folders(options.folders, options.out, options.against, options.force,
                            reporter)
    # The chart is drawn into a sweep's folder: no other process writes it meanwhile.
    with FolderLock(target, seekmark.utc_now()) as lock:
        if lock.note:
            reporter.note(lock.note)
        return plot_folders(options.folders, options.out, options.against, options.force,
                            reporter)


def chart_target(out, force):
    """The chart's folder and name from --out FILE; refuses to overwrite without
    force, and names gnuplot cannot write as they are."""
    target = Path(out)
    if target.suffix in (".png", ".svg", ".gp"):
        target = target.with_suffix("")
    if not target.name or any(visible(c) != c for c in target.name):
        raise UsageError("--out %s: a chart name needs printable characters only"
                         % visible_text(out))
    if not target.parent.is_dir():
        raise UsageError("--out %s: no folder %s" % (out, target.parent))
    try:
        # What drawing does first: a private folder of its own beside the charts.
        os.rmdir(tempfile.mkdtemp(prefix=".charts-", dir=target.parent))
    except OSError as error:
        raise UsageError("--out %s: cannot write in %s: %s"
                         % (out, target.parent, error.strerror or error)) from None
    present = [target.parent / name for name in charts.chart_files(target.name)
               if (target.parent / name).exists() or (target.parent / name).is_symlink()]
    folders = [str(path) for path in present if path.is_dir() and not path.is_symlink()]
    if folders:
        raise UsageError("--out %s: %s is a folder; choose another name"
                         % (out, ", ".join(folders)))
    if present and not force:
        raise UsageError("--out %s: %s %s; add --force to replace %s"
                         % (out, ", ".join(str(path) for path in present),
                            "exists" if len(present) == 1 else "exist",
                            "it" if len(present) == 1 else "them"))
    return target, present


def plot_folders(folders, out, against, force, reporter):
    target, present = chart_target(out, force)
    points, repeats = [], set()
    for folder in folders:
        _, rows = read_sweep(folder, need_meta=False)
        name = Path(folder).resolve().name
        for fields, pooled, runs in summarize(rows):
            points.append((dict(fields, sweep=name), pooled, runs))
        # The repeats each sweep ran, from its rows: meta.json may be missing.
        if rows:
            repeats.add(max(row["repeat"] for row in rows))
    # Name the sweep in the legend only where the same series comes from several.
    sweeps_of = {}
    for fields, _, _ in points:
        sweeps_of.setdefault(fields["series"], set()).add(fields["sweep"])
    several = any(len(names) > 1 for names in sweeps_of.values())
    text = charts.chart_script(against, target.name, points, repeats,
                              datetime.date.today().isoformat(),
                              prefix_of=lambda fields: fields["sweep"] + ": " if several else "")
    if text is None:
        raise UsageError("the sweeps hold no data for a chart against %s" % against)
    for path in present:       # --force: no file of an earlier chart stays beside this one
        path.unlink()
    made, problem = charts.draw(target.parent, target.name, text)
    show(files_written(made))
    if problem:
        reporter.warn(problem)
        return 1
    return 0
