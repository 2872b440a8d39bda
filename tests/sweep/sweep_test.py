"""End-to-end tests of seekmark-sweep against the real programs.

  python3 sweep_test.py <sweep script> <folder of the built programs> <dictionary>
"""

import csv
import datetime
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

SWEEP, PROGRAMS, DICTIONARY = (Path(arg).resolve() for arg in sys.argv[1:4])
del sys.argv[1:4]

RUN_COLUMNS = ["mode", "n", "m", "pattern", "count", "milliseconds", "verdict", "utc_time",
               "error"]


def naive_search(text, pattern):
    """The search written as plainly as possible: (verdict, comparisons)."""
    count = 0
    for j in range(len(text) - len(pattern) + 1):
        i = 0
        while i < len(pattern):
            count += 1
            if text[j + i] != pattern[i]:
                break
            i += 1
        if i == len(pattern):
            return "MATCH AT BYTE %d" % (j + 1), count
    return "NO MATCH", count


def read_csv(path):
    with open(path, newline="", encoding="latin-1") as f:
        reader = csv.DictReader(f)
        return reader.fieldnames, list(reader)


class Sweep(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="seekmark-sweep-test-"))
        self.out = self.folder / "out"

    def tearDown(self):
        shutil.rmtree(self.folder)

    def sweep(self, *arguments, programs=PROGRAMS, **options):
        command = [sys.executable, str(SWEEP), *arguments, "--out", str(self.out),
                   "--programs", str(programs), "--dictionary", str(DICTIONARY)]
        return subprocess.run(command, capture_output=True, text=True, check=False, **options)

    def test_binary_sweep_matches_the_programs_outputs(self):
        done = self.sweep("b", "--text-length", "3000", "--pattern-lengths", "3,20",
                          "--repeat", "1")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("run 2 of 2", done.stderr)

        columns, runs = read_csv(self.out / "runs.csv")
        self.assertEqual(columns, RUN_COLUMNS)
        self.assertEqual([int(row["m"]) for row in runs], [3, 20])
        for row in runs:
            self.assertEqual(row["mode"], "b")
            self.assertEqual(row["n"], "3000")
            self.assertEqual(row["error"], "")
            self.assertEqual(len(row["pattern"]), int(row["m"]))
            self.assertTrue(set(row["pattern"]) <= {"0", "1"}, row["pattern"])
            datetime.datetime.strptime(row["utc_time"], "%Y-%m-%dT%H:%M:%S.%fZ")
            self.assertGreaterEqual(int(row["milliseconds"]), 0)

        # The last run's inputs and result are still in the working folder.
        work = self.out / "work"
        text = (work / "temp_file_text").read_bytes()
        pattern = (work / "temp_file_pattern").read_bytes()
        last = runs[-1]
        self.assertEqual(pattern.decode(), last["pattern"])
        verdict, count = naive_search(text, pattern)
        self.assertEqual(last["verdict"], verdict)
        self.assertEqual(int(last["count"]), count)
        self.assertEqual((work / "result.txt").read_text(), "%d\n" % count)

        columns, summary = read_csv(self.out / "summary.csv")
        self.assertEqual([row["point"] for row in summary], ["3", "20"])
        for run, point in zip(runs, summary):
            m = int(run["m"])
            if run["verdict"].startswith("MATCH AT BYTE "):
                alignments = int(run["verdict"].split()[-1])
            else:
                alignments = 3000 - m + 1
            per_alignment = int(run["count"]) / alignments
            theory = 2 * (1 - 2 ** -m)
            self.assertEqual(point["runs"], "1")
            self.assertEqual(point["failures"], "0")
            # One run per point: its time is the median, the minimum and the maximum.
            for statistic in ("ms_median", "ms_min", "ms_max"):
                self.assertEqual(float(point[statistic]), float(run["milliseconds"]))
            self.assertTrue(math.isclose(float(point["comparisons_per_alignment"]),
                                         per_alignment, rel_tol=1e-5))
            self.assertTrue(math.isclose(float(point["theory_per_alignment"]), theory,
                                         rel_tol=1e-5))
            self.assertTrue(math.isclose(float(point["ratio"]), per_alignment / theory,
                                         rel_tol=1e-5))

        chart = self.out / "sweep.png"
        if shutil.which("gnuplot"):
            self.assertGreater(chart.stat().st_size, 0)
        else:
            self.assertIn("plot skipped", done.stderr)

    def test_failed_runs_are_recorded_and_the_sweep_goes_on(self):
        # seekmark alone, without the binary generator: every run fails.
        alone = self.folder / "alone"
        alone.mkdir()
        os.symlink(PROGRAMS / "seekmark", alone / "seekmark")
        environment = dict(os.environ, PATH="/usr/bin:/bin")
        done = self.sweep("b", "--text-length", "100", "--pattern-lengths", "2-3", "--repeat",
                          "2", programs=alone, env=environment)
        self.assertEqual(done.returncode, 0, done.stderr)
        _, runs = read_csv(self.out / "runs.csv")
        self.assertEqual(len(runs), 4)
        for row in runs:
            self.assertIn("***Child flipbrew.exe(1) exited with nonzero exit code", row["error"])
            self.assertEqual(row["count"], "")
        _, summary = read_csv(self.out / "summary.csv")
        self.assertEqual([row["failures"] for row in summary], ["2", "2"])

    def test_interrupt_keeps_the_rows_written_so_far(self):
        command = [sys.executable, str(SWEEP), "b", "--text-length", "100", "--pattern-lengths",
                   "1-30", "--repeat", "1", "--out", str(self.out), "--programs", str(PROGRAMS),
                   "--dictionary", str(DICTIONARY)]
        sweep = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 start_new_session=True)
        runs_file = self.out / "runs.csv"
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if runs_file.exists() and len(runs_file.read_text().splitlines()) >= 3:
                break
            time.sleep(0.05)
        # Ctrl-C reaches the whole foreground group: the sweep and its seekmark.
        os.killpg(sweep.pid, signal.SIGINT)
        _, err = sweep.communicate(timeout=30)
        self.assertEqual(sweep.returncode, 130, err)
        self.assertIn(b"interrupted", err)
        _, runs = read_csv(runs_file)
        self.assertGreaterEqual(len(runs), 2)
        self.assertLess(len(runs), 30)
        self.assertTrue(all(row["count"] for row in runs[:2]))
        self.assertTrue((self.out / "summary.csv").exists())


if __name__ == "__main__":
    unittest.main()
