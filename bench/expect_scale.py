#!/usr/bin/env python3
"""How long and how much memory the theory for a given text takes: the exact mean
and spread over cut patterns (all pattern lengths at once) and the order-k
Markov table, on a text of 10 MiB.

    bench/expect_scale.py [TEXT] [--size BYTES] [--lengths 4,8,16,32,48]
                          [--orders 3,4,5]

Without TEXT, the C headers under /usr/include are joined (in sorted path order)
and cut to --size bytes. Each computation runs in a child process of its own, so
that its peak resident memory (ru_maxrss) is its own; the line says the memory
the process held before it started too. One line per computation; nothing is
asserted."""

import argparse
import collections
import os
import resource
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
sys.dont_write_bytecode = True

# pylint: disable=wrong-import-position
from seekmark_sweep.model import exact, markov

MIB = 1 << 20


def headers(size):
    """The first size bytes of the C headers under /usr/include, joined."""
    parts, total = [], 0
    for path in sorted(Path("/usr/include").rglob("*.h")):
        try:
            data = path.read_bytes()
        except OSError:
            continue
        parts.append(data)
        total += len(data)
        if total >= size:
            break
    text = b"".join(parts)
    if not text:
        sys.exit("expect_scale: no C headers under /usr/include; name a text")
    while len(text) < size:
        text += text
    return text[:size]


def rss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def in_child(work):
    """Runs work() in a forked child, which prints its own line."""
    sys.stdout.flush()
    pid = os.fork()
    if pid == 0:
        try:
            work()
            sys.stdout.flush()
        finally:
            os._exit(0)
    os.waitpid(pid, 0)


def timed(step):
    wall, cpu = time.perf_counter(), time.process_time()
    result = step()
    return result, time.process_time() - cpu, time.perf_counter() - wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("text", nargs="?", help="the text (default: C headers)")
    parser.add_argument("--size", type=int, default=10 * MIB)
    parser.add_argument("--lengths", default="4,8,16,32,48")
    parser.add_argument("--orders", default="3,4,5")
    options = parser.parse_args()
    lengths = [int(value) for value in options.lengths.split(",")]
    orders = [int(value) for value in options.orders.split(",")]
    if options.text:
        text = Path(options.text).read_bytes()[:options.size]
        name = options.text
    else:
        text, name = headers(options.size), "C headers"
    n = len(text)
    most_common = max(collections.Counter(text).values(), default=0)
    print("text: %s, %d bytes, most common byte %d times (%.1f%%); before any step %.0f MiB"
          % (name, n, most_common, 100 * most_common / max(n, 1), rss_mib()))

    def exact_step():
        found, cpu, wall = timed(lambda: exact.moments(text, lengths))
        print("exact m=%s: %.1f s CPU, %.1f s wall, peak %.0f MiB (estimate %.0f MiB; %.0f MiB "
              "for a text of one letter)"
              % (",".join(map(str, lengths)), cpu, wall, rss_mib(),
                 exact.peak_memory(n, max(lengths), most_common) / MIB,
                 exact.peak_memory(n, max(lengths)) / MIB))
        for m in lengths:
            if found[m] is not None:
                print("  m=%d: %.6f per alignment, sd %.6f, %d starts"
                      % (m, found[m].per_alignment, found[m].sd_per_alignment, found[m].starts))

    def markov_step(order):
        model, cpu, wall = timed(lambda: markov.MarkovModel(text, order))
        print("markov k=%d build: %.1f s CPU, %.1f s wall, peak %.0f MiB, %d distinct %d-grams"
              % (order, cpu, wall, rss_mib(), len(model.keys), order + 1))

    in_child(exact_step)
    for order in orders:
        in_child(lambda: markov_step(order))


if __name__ == "__main__":
    main()
