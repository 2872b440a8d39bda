#!/usr/bin/env python3
"""How the sweep tool's own work grows with the number of runs in a study.

Builds valid sweep folders of 2,000, 20,000 and 200,000 runs: a real small sweep
gives the records of this host and this seekmark, and the tool's own functions
make a plan of that size, its four shards, their rows and their meta.json, so
that merge and resume accept them. Then times, on each size, `merge` of the four
shards, `run --resume` of the whole sweep with nothing left to run, `plot` and
`compare`, and prints one line per command and size, then one line per command

    growth COMMAND: X

where X is the CPU time's ratio from 20,000 to 200,000 runs divided by 10: 1.0
grows linearly with the runs. A benchmark: it prints figures and checks nothing.

  python3 bench/sweep_scale.py [--programs DIR] [--sizes 2000,20000,200000]

DIR holds the built seekmark (default: build/dev/bin). gnuplot draws the charts
when it is installed; without it, only the scripts are written.
"""

import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
SWEEP = SOURCE / "tools" / "seekmark-sweep"
sys.dont_write_bytecode = True
sys.path.insert(0, str(SOURCE / "tools"))

# pylint: disable=wrong-import-position
from seekmark_sweep.model import plan as plans, stats  # noqa: E402
from seekmark_sweep.store.csv_rows import csv_bytes  # noqa: E402
from seekmark_sweep.store.layout import META, RUNS  # noqa: E402
from seekmark_sweep.store.manifest import Folder  # noqa: E402
from seekmark_sweep.store.meta import meta_bytes  # noqa: E402
from seekmark_sweep.store.runs import RUN_COLUMNS  # noqa: E402

SHARDS = 4
REPEAT = 2
LENGTHS = [1000 + 100 * k for k in range(10)]     # ten text lengths n


def sweep(*arguments, check=True):
    """Runs seekmark-sweep; gives (wall seconds, CPU seconds of it and its children)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    began = time.perf_counter()
    done = subprocess.run([sys.executable, str(SWEEP), *arguments], capture_output=True,
                          text=True, check=False)
    wall = time.perf_counter() - began
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if check and done.returncode != 0:
        sys.exit("seekmark-sweep %s failed (%d):\n%s" % (arguments[0], done.returncode,
                                                       done.stderr[-2000:]))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def template(folder, programs):
    """The meta.json of a real one-run sweep on this host with this seekmark."""
    sweep("run", "--alphabets", "2", "--text-lengths", "1000", "--pattern-lengths", "2",
          "--repeat", "1", "--seed", "1", "--no-charts", "--quiet", "--programs", str(programs),
          "--out", str(folder))
    return json.loads((folder / META).read_text(encoding="utf-8"))


def study_plan(runs):
    """A plan of about runs runs: σ × ten n × m, REPEAT repeats."""
    points = runs // REPEAT
    lengths = 100 if points >= 10000 else 10
    sigmas = max(1, points // (len(LENGTHS) * lengths))
    axes = plans.Axes(alphabets=list(range(2, 2 + sigmas)), text_lengths=LENGTHS,
                      pattern_lengths=list(range(1, lengths + 1)))
    return plans.Plan(plans.groups(axes, {}), REPEAT)


def rows_of(plan):
    """A row for each run of plan, as a sweep records it, in run order."""
    rows = []
    for series, n, points in plan.groups:
        for repeat in range(1, plan.repeat + 1):
            for point in points:
                expected = stats.uniform_expectation(series.sigma, point.m)
                aligned = n - point.m + 1
                rows.append({
                    "mode": series.mode.value, "series": series.label, "n": n, "m": point.m,
                    "sigma": series.sigma, "text": "", "text_sha256": "0" * 64,
                    "word_count": "", "repeat": repeat, "pattern": "z" * point.m,
                    "pattern_encoding": "text", "pattern_kind": "",
                    "count": round(expected * aligned), "milliseconds": 10 + n // 100,
                    "match_position": 0, "alignments": aligned,
                    "expected_per_alignment": round(expected, 9), "exit_status": 0,
                    "message": "", "utc_start": "2026-01-01T00:00:00.000000Z",
                    "utc_end": "2026-01-01T00:00:01.000000Z"})
    return rows


def write_sweep(path, meta, plan, whole, shard=None):
    """A sweep folder of plan's runs; whole is the plan that meta.json records."""
    folder = Folder(path, made=True)
    path.mkdir(parents=True)
    rows = rows_of(plan)
    meta = dict(meta, plan=whole.as_data(), repeat=whole.repeat, shard=shard, runs=len(rows),
                failed_runs=0, texts=[], exports={})
    meta["plan_sha256"] = plans.plan_hash(meta["plan"])
    meta["study"] = plans.study_of(meta["plan"], meta["seeds"]["sweep"], [], None)
    if shard:
        meta["command_line"] = meta["command_line"] + ["--no-charts"]
    folder.replace(META, meta_bytes(meta))
    folder.replace(RUNS, csv_bytes(RUN_COLUMNS, rows))


def measure(size, meta, programs, root):
    """{command: (wall, CPU)} on a study of about size runs."""
    whole = study_plan(size)
    base = root / str(size)
    write_sweep(base / "whole", meta, whole, whole)
    shards = []
    for k in range(1, SHARDS + 1):
        part, chosen = plans.shard_of(whole, k, SHARDS)
        shards.append(base / ("shard-%d" % k))
        write_sweep(shards[-1], meta, part, whole, {"k": k, "n": SHARDS, "points": chosen})
    return whole.runs, {
        "merge": sweep("merge", *map(str, shards), "--out", str(base / "merged"), "--quiet"),
        "run --resume": sweep("run", "--resume", str(base / "whole"), "--programs",
                              str(programs), "--quiet"),
        "plot": sweep("plot", str(base / "whole"), "--out", str(base / "chart")),
        "compare": sweep("compare", str(base / "whole"), str(base / "merged")),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--programs", default=str(SOURCE / "build" / "dev" / "bin"),
                        help="folder of the built seekmark")
    parser.add_argument("--sizes", default="2000,20000,200000",
                        help="numbers of runs, comma-separated")
    options = parser.parse_args()
    programs = Path(options.programs).resolve()
    if not (programs / "seekmark").is_file():
        sys.exit("no seekmark in %s: build it, or give --programs DIR" % programs)
    sizes = [int(size) for size in options.sizes.split(",")]
    root = Path(tempfile.mkdtemp(prefix="sweep-scale-"))
    try:
        meta = template(root / "template", programs)
        cpu = {}
        for size in sizes:
            runs, figures = measure(size, meta, programs, root)
            for command, (wall, seconds) in figures.items():
                cpu.setdefault(command, {})[size] = seconds
                print("%-13s %7d runs: %8.2f s CPU, %8.2f s wall" % (command, runs, seconds,
                                                                     wall), flush=True)
            shutil.rmtree(root / str(size), ignore_errors=True)
        if 20000 in sizes and 200000 in sizes:
            for command, seconds in cpu.items():
                print("growth %s: %.2f" % (command, seconds[200000] / seconds[20000] / 10))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
