"""End-to-end tests of what survives a crash: a seeded sweep killed with SIGKILL at
many moments, run again by the same command, must hold every run of the whole
sweep exactly once; one process writes a folder at a time; a torn last row is
dropped and run again; a study goes on only as it began.

  python3 crash_test.py [Class ...]
"""

import json
import os
import signal
import subprocess
import sys
import time
import unittest

from support import PROGRAMS, SWEEP, SweepCase, read_csv

# Six runs of about a second each.
STUDY = ["--alphabets", "2", "--text-lengths", "1000", "--pattern-lengths", "2,3,5",
         "--repeat", "2", "--seed", "31", "--no-charts", "--programs", str(PROGRAMS)]


def runs_of(folder):
    """{(series, n, m, repeat): (count, match, pattern)} of a folder; fails on a run
    recorded twice."""
    rows = read_csv(folder / "runs.csv")
    result = {(row["series"], row["n"], row["m"], row["repeat"]):
              (row["count"], row["match_position"], row["pattern"]) for row in rows}
    assert len(result) == len(rows), "a run is recorded twice in %s" % folder
    return result


def rows_in(path):
    """Whole lines of runs.csv after its header; 0 without the file."""
    try:
        return max(path.read_bytes().count(b"\n") - 1, 0)
    except OSError:
        return 0


class CrashCase(SweepCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.reference = SweepCase()
        cls.reference.setUp()
        cls.reference.run_sweep(*STUDY, "--quiet", out=cls.reference.folder / "whole")
        cls.whole = runs_of(cls.reference.folder / "whole")
        assert len(cls.whole) == 6 and all(run[0] for run in cls.whole.values())

    @classmethod
    def tearDownClass(cls):
        cls.reference.tearDown()

    def start(self, out, *extra):
        return subprocess.Popen([sys.executable, str(SWEEP), "run", *STUDY, *extra, "--quiet",
                                 "--out", str(out)], cwd=self.folder,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def kill_when(self, out, ready, *extra):
        """Starts the sweep into out and kills it with SIGKILL as soon as ready()."""
        process = self.start(out, *extra)
        deadline = time.monotonic() + 60
        while not ready() and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.001)
        process.kill()
        process.wait()


class Killed(CrashCase):
    def test_killed_at_any_moment_the_same_command_finishes_the_sweep(self):
        moments = [
            ("after manifest.json", lambda out: (out / "manifest.json").exists()),
            ("after meta.json", lambda out: (out / "meta.json").exists()),
            ("after runs.csv", lambda out: (out / "runs.csv").exists()),
            ("after 1 row", lambda out: rows_in(out / "runs.csv") >= 1),
            ("after 4 rows", lambda out: rows_in(out / "runs.csv") >= 4),
            ("at 0.7 s", None), ("at 2.3 s", None), ("at 4.1 s", None),
        ]
        for name, ready in moments:
            with self.subTest(moment=name):
                out = self.folder / name.replace(" ", "-")
                if ready is None:
                    began, delay = time.monotonic(), float(name.split()[1])
                    self.kill_when(out, lambda: time.monotonic() - began >= delay)
                else:
                    self.kill_when(out, lambda: ready(out))
                again = self.run_sweep(*STUDY, "--quiet", out=out)
                self.assertNotIn("not empty", again.stderr)
                self.assertEqual(runs_of(out), self.whole)
                self.assertFalse((out / "lock").exists())
                self.assertFalse((out / "work").exists())

    def test_resume_goes_on_after_meta_and_says_what_to_do_before_it(self):
        early = self.folder / "early"
        self.kill_when(early, lambda: (early / "manifest.json").exists()
                       and not (early / "meta.json").exists())
        if not (early / "meta.json").exists():
            done = self.sweep("run", "--resume", str(early), "--programs", str(PROGRAMS))
            self.assertEqual(done.returncode, 2, done.stderr)
            self.assertIn("stopped before its sweep began", done.stderr)
            self.assertIn("start it again with the run (or merge) command", done.stderr)
        later = self.folder / "later"
        self.kill_when(later, lambda: (later / "meta.json").exists())
        done = self.sweep("run", "--resume", str(later), "--quiet", "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(runs_of(later), self.whole)

    def test_a_torn_last_row_is_dropped_and_run_again(self):
        out = self.folder / "torn"
        self.run_sweep(*STUDY, "--quiet", out=out)
        data = (out / "runs.csv").read_bytes()
        lines = data.splitlines(keepends=True)
        cases = [("cut in its middle", b"".join(lines[:-1]) + lines[-1][:30], 5),
                 ("cut before its line end", data[:-2], 5),
                 ("only the header, cut", lines[0][:20], 0)]
        for name, torn, kept in cases:
            with self.subTest(name):
                (out / "runs.csv").write_bytes(torn)
                if kept:
                    # A reader of the folder takes the whole rows too.
                    compared = self.sweep("compare", str(out), str(out))
                    self.assertEqual(compared.returncode, 0, compared.stderr)
                    self.assertIn("counts equal in all %d runs" % kept, compared.stdout)
                done = self.sweep("run", "--resume", str(out), "--programs", str(PROGRAMS))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("resume: %d of 6 runs recorded" % kept, done.stderr)
                if kept:
                    self.assertIn("cut short by an interrupted write", done.stderr)
                self.assertEqual(runs_of(out), self.whole)
        # A malformed row that is not the last is refused, as before.
        (out / "runs.csv").write_bytes(b"".join(lines[:2]) + lines[2][:30] + b"\n"
                                       + b"".join(lines[3:]))
        done = self.sweep("run", "--resume", str(out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("fields where the header has", done.stderr)


class OneWriter(CrashCase):
    def test_two_resumes_at_once_one_runs_the_other_is_refused_naming_it(self):
        out = self.folder / "shared"
        self.kill_when(out, lambda: rows_in(out / "runs.csv") >= 1)
        command = [sys.executable, str(SWEEP), "run", "--resume", str(out), "--quiet",
                   "--programs", str(PROGRAMS)]
        first = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True)
        deadline = time.monotonic() + 30
        while not (out / "lock").exists() and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.2)
        second = subprocess.run(command, capture_output=True, text=True, check=False)
        first_out, first_err = first.communicate(timeout=120)
        self.assertEqual(first.returncode, 0, first_err)
        self.assertEqual(second.returncode, 2, second.stderr)
        self.assertIn("is being written by seekmark-sweep (pid %d on host" % first.pid,
                      second.stderr)
        self.assertEqual(runs_of(out), self.whole)
        # The same command, a merge or a plot into the folder while a sweep runs.
        busy = self.folder / "busy"
        process = self.start(busy)
        try:
            while rows_in(busy / "runs.csv") < 1 and process.poll() is None:
                time.sleep(0.01)
            for arguments in (["run", *STUDY, "--out", str(busy)],
                              ["merge", str(busy), "--out", str(self.folder / "m")],
                              ["plot", str(out), "--out", str(busy / "chart")]):
                with self.subTest(arguments[0]):
                    done = self.sweep(*arguments)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertRegex(done.stderr, "being written by seekmark-sweep|still "
                                     "running")
                    self.assertNotIn("(it was stopped)", done.stderr)
        finally:
            process.wait(timeout=60)
        self.assertEqual(runs_of(busy), self.whole)

    def test_a_lock_left_by_a_killed_process_is_taken_over_with_a_note(self):
        out = self.folder / "left"
        self.kill_when(out, lambda: rows_in(out / "runs.csv") >= 1)
        self.assertTrue((out / "lock").exists())
        done = self.sweep("run", "--resume", str(out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("took over", done.stderr)
        self.assertEqual(runs_of(out), self.whole)


class Identity(CrashCase):
    def test_a_study_goes_on_only_as_it_began(self):
        out = self.folder / "study"
        self.kill_when(out, lambda: rows_in(out / "runs.csv") >= 2)
        meta = json.loads((out / "meta.json").read_text())
        self.assertRegex(meta["study"], "^[0-9a-f]{64}$")
        # Another study under the same name: refused, the folder untouched.
        other = list(STUDY)
        other[other.index("31")] = "32"
        before = (out / "runs.csv").read_bytes()
        done = self.sweep("run", *other, "--out", str(out))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("not empty", done.stderr)
        self.assertEqual((out / "runs.csv").read_bytes(), before)
        # An edited seed no longer makes the study it recorded.
        edited = dict(meta, seeds=dict(meta["seeds"], sweep="32"))
        (out / "meta.json").write_text(json.dumps(edited))
        done = self.sweep("run", "--resume", str(out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("was edited", done.stderr)
        self.assertEqual((out / "runs.csv").read_bytes(), before)
        (out / "meta.json").write_text(json.dumps(meta))
        # The study as it began goes on; a finished one run again changes nothing.
        self.run_sweep(*STUDY, "--quiet", out=out)
        self.assertEqual(runs_of(out), self.whole)
        again = self.run_sweep(*STUDY, out=out)
        self.assertIn("6 of 6 runs recorded, 0 to run", again.stderr)
        self.assertEqual(runs_of(out), self.whole)
        # --force still replaces it with another study.
        self.run_sweep(*other, "--quiet", "--force", out=out)
        self.assertEqual(json.loads((out / "meta.json").read_text())["seeds"]["sweep"], "32")


if __name__ == "__main__":
    unittest.main()
