#!/usr/bin/env python3
"""How far a sweep of given texts runs above its floor of one run per second.

Every seekmark run waits for the next calendar second, so a sweep of R runs takes
at least R seconds; whatever the tool does besides (reading and checking the
texts, cutting patterns and making them absent, the records) shows as time above
that floor once it no longer fits in the rest of each second. This builds two
texts of dictionary words (64 MB and 10 MB, one line of about 70 bytes per line
end, from a fixed seed), runs a seeded sweep of absent patterns on each, and
prints one line per text

    overhead TEXT: R runs in W s, X% above the floor

then the time the tool takes to refuse a pattern length that no line can hold.
A benchmark: it prints figures and checks nothing.

  python3 bench/sweep_overhead.py [--programs DIR] [--pattern-lengths LIST]
                                  [--repeat R] [--sizes 64000000,10000000]
"""

import argparse
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
SWEEP = SOURCE / "tools" / "seekmark-sweep"


def words_text(path, size, seed):
    """A text of dictionary words in lines, size bytes."""
    words = (SOURCE / "data" / "dictionary.txt").read_bytes().split()
    rng = random.Random(seed)
    with open(path, "wb") as out:
        written = 0
        while written < size:
            line = b" ".join(rng.choice(words) for _ in range(10))[:72] + b"\n"
            line = line[:size - written]
            out.write(line)
            written += len(line)


def sweep(*arguments):
    began = time.perf_counter()
    done = subprocess.run([sys.executable, str(SWEEP), *arguments], capture_output=True,
                          text=True, check=False)
    return time.perf_counter() - began, done


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--programs", default=str(SOURCE / "build" / "dev" / "bin"))
    parser.add_argument("--pattern-lengths", default="4..48")
    parser.add_argument("--repeat", default="3")
    parser.add_argument("--sizes", default="64000000,10000000")
    options = parser.parse_args()
    root = Path(tempfile.mkdtemp(prefix="sweep-overhead-"))
    try:
        for size in map(int, options.sizes.split(",")):
            text = root / ("words-%dMB.txt" % (size // 10**6))
            words_text(text, size, 1)
            out = root / ("sweep-%d" % size)
            seconds, done = sweep("run", "--texts", str(text), "--patterns", "absent",
                                  "--pattern-lengths", options.pattern_lengths, "--repeat",
                                  options.repeat, "--seed", "1", "--no-charts", "--quiet",
                                  "--programs", options.programs, "--out", str(out))
            if done.returncode != 0:
                sys.exit("the sweep of %s failed:\n%s" % (text.name, done.stderr[-2000:]))
            runs = sum(1 for _ in open(out / "runs.csv", "rb")) - 1
            print("overhead %s: %d runs in %.1f s, %.1f%% above the floor"
                  % (text.name, runs, seconds, 100 * (seconds / runs - 1)), flush=True)
            seconds, done = sweep("run", "--texts", str(text), "--pattern-lengths", "128",
                                  "--programs", options.programs, "--dry-run")
            print("refusing m=128 on %s: %.2f s (exit status %d)"
                  % (text.name, seconds, done.returncode), flush=True)
            shutil.rmtree(out, ignore_errors=True)
            text.unlink()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
