"""`seekmark-sweep plot DIR... --out FILE`: several sweeps in one chart. When the
same series (say σ=2) comes from several sweeps, the legend names each by its
sweep's folder."""

import datetime
import sys
from pathlib import Path

from . import plots, records
from .errors import UsageError
from .points import summarize


def plot_folders(folders, out, against):
    points, repeats = [], set()
    for folder in folders:
        try:
            rows = records.read_runs(Path(folder) / "runs.csv")
        except OSError as error:
            raise UsageError("%s holds no readable runs.csv: %s" % (folder,
                                                                    error.strerror)) from None
        name = Path(folder).resolve().name
        for fields, pooled, runs in summarize(rows):
            points.append((dict(fields, sweep=name), pooled, runs))
        # The repeats each sweep ran, from its rows: meta.json may be missing.
        done = [records.number(row.get("repeat")) for row in rows]
        done = [count for count in done if isinstance(count, int)]
        if done:
            repeats.add(max(done))
    target = Path(out)
    if target.suffix in (".png", ".svg", ".gp"):
        target = target.with_suffix("")
    if not target.parent.is_dir():
        raise UsageError("--out %s: no folder %s" % (out, target.parent))
    # Name the sweep in the legend only where the same series comes from several.
    sweeps_of = {}
    for fields, _, _ in points:
        sweeps_of.setdefault(fields["series"], set()).add(fields["sweep"])
    several = any(len(names) > 1 for names in sweeps_of.values())
    text = plots.chart_script(against, target.name, points, repeats,
                              datetime.date.today().isoformat(),
                              prefix_of=lambda fields: fields["sweep"] + ": " if several else "")
    if text is None:
        raise UsageError("the sweeps hold no data for a chart against %s" % against)
    made, problem = plots.draw(target.parent, target.name, text)
    for path in made:
        print(path)
    if problem:
        print("seekmark-sweep: " + problem, file=sys.stderr)
        return 1
    return 0
