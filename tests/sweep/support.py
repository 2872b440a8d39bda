"""What the sweep's tests share: the package on the path, the one reference search
that every count is checked against, and, for the end-to-end tests, the command,
the programs it drives and a test case that runs it in a fresh folder.

The end-to-end tests find the built programs in $SEEKMARK_PROGRAMS (CTest sets it),
or else in build/dev/bin of the source tree."""

import collections
import csv
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True          # keep the source folders clean
sys.path.insert(0, str(SOURCE / "tools"))

SWEEP = SOURCE / "tools" / "seekmark-sweep"
PROGRAMS = Path(os.environ.get("SEEKMARK_PROGRAMS") or SOURCE / "build" / "dev" / "bin").resolve()
DICTIONARY = SOURCE / "data" / "dictionary.txt"
GPL = SOURCE / "data" / "gpl-3.0.txt"
GNUPLOT = shutil.which("gnuplot")

Search = collections.namedtuple("Search", "count alignments start")


def reference_search(text, pattern):
    """The brute-force search written as plainly as possible: alignments left to
    right, bytes left to right, one comparison per byte compared, the next alignment
    at the first mismatch. Gives the comparisons, the alignments examined and the
    match's start (from 0), or None without a match."""
    n, m = len(text), len(pattern)
    count = 0
    for start in range(n - m + 1):
        for j in range(m):
            count += 1
            if text[start + j] != pattern[j]:
                break
        else:
            return Search(count, start + 1, start)
    return Search(count, max(n - m + 1, 0), None)


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as source:
        return list(csv.DictReader(source))


def pattern_of(row):
    if row["pattern_encoding"] == "hex":
        return bytes.fromhex(row["pattern"])
    return row["pattern"].encode("ascii")


class SweepCase(unittest.TestCase):
    """A test of the command as a user types it, in a fresh temporary folder."""

    @classmethod
    def setUpClass(cls):
        if not (PROGRAMS / "seekmark").is_file():
            raise unittest.SkipTest("no seekmark in %s: build the programs, or set "
                                    "SEEKMARK_PROGRAMS" % PROGRAMS)

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="seekmark-sweep-test-"))
        self.out = self.folder / "out"

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def sweep(self, *arguments, **options):
        """seekmark-sweep with the arguments, run in the test's folder."""
        return subprocess.run([sys.executable, str(SWEEP), *arguments], cwd=self.folder,
                              capture_output=True, text=True, check=False, **options)

    def run_sweep(self, *arguments, status=0, out=None):
        """A sweep, seeded unless the arguments give a seed: no outcome rests on a draw."""
        seed = [] if "--seed" in arguments else ["--seed", "7"]
        done = self.sweep("run", *arguments, *seed, "--out", str(out or self.out),
                          "--programs", str(PROGRAMS), "--dictionary", str(DICTIONARY))
        self.assertEqual(done.returncode, status, done.stderr)
        self.assertNotIn("Traceback", done.stderr)
        return done

    def check_counts(self, runs, text_of):
        """Every run's count and match position are what the reference search gives."""
        for row in runs:
            text = text_of(row)
            found = reference_search(text, pattern_of(row))
            position = 0 if found.start is None else found.start + 1
            self.assertEqual(int(row["count"]), found.count, row)
            self.assertEqual(int(row["match_position"]), position, row)
            self.assertEqual(int(row["alignments"]), found.alignments, row)
            self.assertEqual(row["text_sha256"], hashlib.sha256(text).hexdigest())

    def check_pooled(self, runs, summary):
        """summary.csv pools counts and alignments, not per-run ratios."""
        for point in summary:
            mine = [row for row in runs if row["series"] == point["series"]
                    and row["n"] == point["n"] and (row["m"] == point["m"] or point["m"] == "")
                    and row["word_count"] == point["word_count"]]
            count = sum(int(row["count"]) for row in mine)
            aligned = sum(int(row["alignments"]) for row in mine)
            expected = sum(float(row["expected_per_alignment"]) * int(row["alignments"])
                           for row in mine) / aligned
            self.assertEqual(int(point["runs"]), len(mine))
            self.assertAlmostEqual(float(point["comparisons_per_alignment"]), count / aligned,
                                   places=5)
            self.assertAlmostEqual(float(point["expected_per_alignment"]), expected, places=5)
            self.assertAlmostEqual(float(point["ratio"]), count / aligned / expected, places=4)
