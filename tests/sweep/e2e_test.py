"""End-to-end tests of seekmark-sweep: the command as a user types it, against the
real programs, each in a fresh temporary folder.

  python3 e2e_test.py [Class ...]
"""

import csv
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

from support import (GNUPLOT, GPL, PROGRAMS, SOURCE, SWEEP, SweepCase,
                     pattern_of, read_csv)

# pylint: disable=wrong-import-position
from seekmark_sweep.model.absent import full_scan_comparisons  # noqa: E402


class Axes(SweepCase):
    def test_alphabets_and_text_lengths(self):
        done = self.run_sweep("--alphabets", "2,3", "--text-lengths", "1500,3000",
                              "--pattern-lengths", "9", "--repeat", "1", "--keep-texts",
                              "--seed", "42", "--export-markdown", "table.md",
                              "--export-json", "table.json")
        runs = read_csv(self.out / "runs.csv")
        self.assertEqual([(r["sigma"], r["n"], r["m"]) for r in runs],
                         [("2", "1500", "9"), ("2", "3000", "9"), ("3", "1500", "9"),
                          ("3", "3000", "9")])
        for row in runs:
            self.assertEqual((row["mode"], row["exit_status"], row["message"]),
                             ("uniform", "0", ""))
            self.assertTrue(set(pattern_of(row)) <= set(b"abc"[:int(row["sigma"])]), row)
            text = (self.out / row["text"]).read_bytes()
            self.assertEqual(len(text), int(row["n"]))
            self.assertEqual(set(text), set(b"abc"[:int(row["sigma"])]))
            sigma = int(row["sigma"])
            self.assertAlmostEqual(float(row["expected_per_alignment"]),
                                   (1 - sigma ** -9) / (1 - 1 / sigma), places=6)
            self.assertLessEqual(row["utc_start"], row["utc_end"])
        self.check_counts(runs, lambda row: (self.out / row["text"]).read_bytes())
        self.check_pooled(runs, read_csv(self.out / "summary.csv"))

        # The end table, its exports, the charts and the list of files written.
        self.assertNotIn("gnuplot failed", done.stderr)
        lines = done.stdout.splitlines()
        self.assertTrue(lines[0].startswith("series"))
        self.assertEqual(len([line for line in lines if line.startswith("σ=")]), 4)
        written = ["runs.csv", "summary.csv", "meta.json", "growth-n.gp", "fit.gp"]
        if GNUPLOT:
            written += ["growth-n.png", "growth-n.svg", "fit.png"]
        else:
            self.assertIn("gnuplot is not installed", done.stderr)
        for name in written:
            self.assertIn(str(self.out / name), done.stdout)
            self.assertGreater((self.out / name).stat().st_size, 0, name)
        self.assertIn("table.md", done.stdout)
        # m has one value: no chart against m.
        self.assertFalse((self.out / "per-alignment.gp").exists())
        # Kept texts are listed; the scratch folder is gone.
        for row in runs:
            self.assertIn(str(self.out / row["text"]), done.stdout)
        self.assertFalse((self.out / "work").exists())
        self.assertEqual(len((self.folder / "table.md").read_text().splitlines()), 6)
        table = json.loads((self.folder / "table.json").read_text())
        self.assertEqual([point["n"] for point in table], [1500, 3000, 1500, 3000])
        self.assertIn("slope", (self.out / "growth-n.gp").read_text())

        meta = json.loads((self.out / "meta.json").read_text())
        self.assertEqual(meta["seeds"]["sweep"], "42")
        self.assertEqual(meta["command_line"][:2], ["seekmark-sweep", "run"])
        self.assertEqual(Path(meta["seekmark"]), PROGRAMS / "seekmark")
        for key in ("version", "host", "cpu_model", "cores", "os", "python",
                    "load_average_start", "load_average_end"):
            self.assertIn(key, meta)
        self.assertEqual([(t["sigma"], t["n"]) for t in meta["texts"]],
                         [(2, 1500), (2, 3000), (3, 1500), (3, 3000)])
        self.assertTrue(all(t["mb_per_second"] for t in meta["texts"]))

        # The same seed gives the same texts and patterns.
        again = self.folder / "again"
        self.run_sweep("--alphabets", "2,3", "--text-lengths", "1500,3000",
                       "--pattern-lengths", "9", "--repeat", "1", "--seed", "42",
                       "--no-charts", out=again)
        repeated = read_csv(again / "runs.csv")
        self.assertEqual([(r["text_sha256"], r["pattern"], r["count"]) for r in repeated],
                         [(r["text_sha256"], r["pattern"], r["count"]) for r in runs])
        self.assertFalse(list(again.glob("*.gp")))

    def test_worst_case_costs_m_per_alignment(self):
        self.run_sweep("--worst-case", "--text-lengths", "2000", "--pattern-lengths", "1,7",
                       "--repeat", "1")
        runs = read_csv(self.out / "runs.csv")
        for row, m in zip(runs, (1, 7)):
            self.assertEqual(pattern_of(row), b"a" * (m - 1) + b"b")
            self.assertEqual(int(row["count"]), (2000 - m + 1) * m)
        summary = read_csv(self.out / "summary.csv")
        self.assertEqual([float(point["ratio"]) for point in summary], [1.0, 1.0])

    def test_own_text_cut_to_text_lengths(self):
        self.run_sweep("--texts", str(GPL), "--text-lengths", "800,1600", "--pattern-lengths",
                       "6", "--repeat", "1")
        runs = read_csv(self.out / "runs.csv")
        whole = GPL.read_bytes()
        self.assertEqual([row["n"] for row in runs], ["800", "1600"])
        for row in runs:
            self.assertEqual(row["text"], str(GPL))
            self.assertIn(pattern_of(row), whole[:int(row["n"])])
        self.check_counts(runs, lambda row: whole[:int(row["n"])])
        self.check_pooled(runs, read_csv(self.out / "summary.csv"))

    def test_absent_patterns_scan_the_whole_text(self):
        lengths = (1, 2, 5, 12)
        self.run_sweep("--texts", str(GPL), "--patterns", "absent", "--pattern-lengths",
                       ",".join(map(str, lengths)), "--repeat", "2", "--no-charts")
        runs = read_csv(self.out / "runs.csv")
        whole = GPL.read_bytes()
        n = len(whole)
        self.assertEqual(len(runs), 2 * len(lengths))
        for row in runs:
            pattern = pattern_of(row)
            self.assertEqual(row["pattern_kind"], "absent")
            self.assertEqual(row["series"], "gpl-3.0.txt, absent patterns")
            self.assertNotIn(pattern, whole)
            self.assertEqual((row["match_position"], int(row["alignments"])),
                             ("0", n - len(pattern) + 1))
            self.assertEqual(int(row["count"]), full_scan_comparisons(whole, pattern), row)
        # A cut prefix is kept: the pattern is a changed piece of the text.
        longest = [pattern_of(row) for row in runs if row["m"] == "12"]
        self.assertTrue(all(pattern[:1] in whole for pattern in longest))
        self.check_counts(runs, lambda row: whole)
        self.check_pooled(runs, read_csv(self.out / "summary.csv"))
        # The same seed gives the same patterns; replay runs them again.
        again = self.folder / "again"
        self.run_sweep("--texts", str(GPL), "--patterns", "absent", "--pattern-lengths",
                       ",".join(map(str, lengths)), "--repeat", "2", "--no-charts", out=again)
        self.assertEqual([row["pattern"] for row in read_csv(again / "runs.csv")],
                         [row["pattern"] for row in runs])
        done = self.sweep("replay", str(self.out), "--programs", str(PROGRAMS), "--quiet")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("replayed 8 runs: 8 same", done.stdout)

    def test_word_counts_on_own_text(self):
        self.run_sweep("--texts", str(GPL), "--word-counts", "2", "--repeat", "1")
        runs = read_csv(self.out / "runs.csv")
        self.assertEqual(len(runs), 1)
        row = runs[0]
        self.assertEqual((row["mode"], row["word_count"], row["n"]),
                         ("words", "2", str(GPL.stat().st_size)))
        self.assertEqual(len(pattern_of(row).split(b" ")), 2)
        self.check_counts(runs, lambda row: GPL.read_bytes())
        self.check_pooled(runs, read_csv(self.out / "summary.csv"))

    def test_binary_mode_through_flipbrew(self):
        self.run_sweep("--binary", "--text-lengths", "3000", "--pattern-lengths", "3,14",
                       "--repeat", "1", "--keep-texts")
        runs = read_csv(self.out / "runs.csv")
        for row in runs:
            self.assertEqual((row["mode"], row["sigma"]), ("binary", "2"))
            self.assertTrue(set(pattern_of(row)) <= set(b"01"))
        self.check_counts(runs, lambda row: (self.out / row["text"]).read_bytes())


class Failures(SweepCase):
    def test_failed_runs_are_recorded_and_nothing_is_drawn(self):
        # seekmark alone, without its binary generator: every run fails.
        alone = self.folder / "alone"
        alone.mkdir()
        os.symlink(PROGRAMS / "seekmark", alone / "seekmark")
        done = self.sweep("run", "--binary", "--text-lengths", "100", "--pattern-lengths",
                          "2,3", "--repeat", "2", "--out", str(self.out), "--programs",
                          str(alone), env=dict(os.environ, PATH="/usr/bin:/bin"))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("4 of 4 runs failed", done.stderr)
        runs = read_csv(self.out / "runs.csv")
        self.assertEqual(len(runs), 4)
        for row in runs:
            self.assertIn("***Child flipbrew.exe(1) exited with nonzero exit code",
                          row["message"])
            self.assertEqual((row["exit_status"], row["count"]), ("1", ""))
        summary = read_csv(self.out / "summary.csv")
        self.assertEqual([(p["failures"], p["ratio"]) for p in summary], [("2", ""), ("2", "")])
        self.assertFalse(list(self.out.glob("*.gp")))
        self.assertFalse(list(self.out.glob("*.png")))

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_a_full_standard_output_is_reported(self):
        with open("/dev/full", "w", encoding="utf-8") as full:
            done = subprocess.run([sys.executable, str(SWEEP), "run", "--worst-case",
                                   "--text-lengths", "50", "--pattern-lengths", "2", "--repeat",
                                   "1", "--no-charts", "--out", str(self.out), "--programs",
                                   str(PROGRAMS)], stdout=full, stderr=subprocess.PIPE,
                                  text=True, check=False)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("cannot write to standard output", done.stderr)
            self.assertEqual(len(read_csv(self.out / "runs.csv")), 1)
            version = subprocess.run([sys.executable, str(SWEEP), "--version"], stdout=full,
                                     stderr=subprocess.PIPE, text=True, check=False)
            self.assertEqual(version.returncode, 1)
            self.assertIn("No space left", version.stderr)
            self.assertNotIn("Traceback", done.stderr + version.stderr)

    def test_interrupt_keeps_the_rows_written_so_far(self):
        command = [sys.executable, str(SWEEP), "run", "--worst-case", "--text-lengths", "100",
                   "--pattern-lengths", "1..30", "--repeat", "1", "--out", str(self.out),
                   "--programs", str(PROGRAMS)]
        sweep = subprocess.Popen(command, cwd=self.folder, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, start_new_session=True)
        runs_file = self.out / "runs.csv"
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if runs_file.exists() and len(runs_file.read_text().splitlines()) >= 3:
                break
            time.sleep(0.05)
        # Ctrl-C reaches the whole foreground group: the sweep and its seekmark.
        os.killpg(sweep.pid, signal.SIGINT)
        out, err = sweep.communicate(timeout=30)
        self.assertEqual(sweep.returncode, 130, err)
        self.assertIn(b"interrupted", err)
        self.assertNotIn(b"Traceback", err)
        runs = read_csv(runs_file)
        self.assertGreaterEqual(len(runs), 2)
        self.assertLess(len(runs), 30)
        self.assertTrue(all(row["count"] for row in runs))
        self.assertEqual(len(read_csv(self.out / "summary.csv")), len(runs))
        self.assertTrue(json.loads((self.out / "meta.json").read_text())["interrupted"])
        self.assertIn(b"files written", out)


class BadInput(SweepCase):
    def test_arguments_that_cannot_work_are_refused_before_any_run(self):
        (self.folder / "full").mkdir()
        (self.folder / "full" / "old.txt").write_text("keep")
        (self.folder / "plain").write_text("a file")
        (self.folder / "empty-programs").mkdir()
        broken = self.folder / "broken"
        broken.mkdir()
        (broken / "seekmark").write_text("not a program")
        good = ["--alphabets", "2", "--text-lengths", "100", "--pattern-lengths", "3"]
        cases = [
            (["--alphabets", "2", "--text-lengths", "100", "--pattern-lengths", "9..3"],
             "reversed"),
            (["--alphabets", "2", "--text-lengths", "100", "--pattern-lengths", "3,"], "empty"),
            (["--alphabets", "2", "--text-lengths", "1000", "--pattern-lengths", "512"],
             "511"),
            (["--alphabets", "2", "--text-lengths", "1000", "--pattern-lengths", "0"], "0 is"),
            (["--alphabets", "2", "--text-lengths", "0", "--pattern-lengths", "3"], "0 is"),
            (["--alphabets", "1", "--text-lengths", "100", "--pattern-lengths", "3"], "2..256"),
            (["--alphabets", "257", "--text-lengths", "100", "--pattern-lengths", "3"],
             "2..256"),
            (["--texts", "missing.txt", "--pattern-lengths", "3"], "missing.txt"),
            (["--texts", str(GPL), "--pattern-lengths", "200"], "no line"),
            (good + ["--patterns", "absent"], "--patterns needs --texts"),
            (["--texts", str(GPL), "--pattern-lengths", "3", "--patterns", "random"],
             "invalid choice"),
            (good + ["--export-latex", str(self.folder / "full")], "is a folder"),
            (["--alphabets", "2", "--pattern-lengths", "3"], "--text-lengths"),
            (["--repeat", "0"] + good, "--repeat"),
            (["--text-lengths", "100"], "nothing to sweep"),
            (good + ["--programs", str(self.folder / "empty-programs")], "no seekmark"),
            (good + ["--programs", str(broken)], "cannot start"),
            (good + ["--out", str(self.folder / "full")], "not empty"),
            (good + ["--out", str(self.folder / "plain" / "sub")], "cannot write"),
            (good + ["--export-json", str(self.folder / "nowhere" / "t.json")], "cannot write"),
            (good + ["--export-markdown", "/proc/nope.md"], "cannot write"),
            (good + ["--export-markdown", str(self.folder / "full")], "is a folder"),
            (good + ["--bogus"], "unrecognized"),
        ]
        for arguments, words in cases:
            with self.subTest(arguments=arguments):
                command = ["run", *arguments]
                if "--out" not in arguments:
                    command += ["--out", str(self.out)]
                if "--programs" not in arguments:
                    command += ["--programs", str(PROGRAMS)]
                done = self.sweep(*command)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertTrue(done.stderr.startswith("seekmark-sweep: "), done.stderr)
                self.assertIn(words, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertFalse(self.out.exists())
                self.assertFalse((self.folder / "nowhere").exists())
        self.assertEqual((self.folder / "full" / "old.txt").read_text(), "keep")

    def test_missing_dictionary_points_to_setup(self):
        # A copy of the tool away from the source tree's data, and seekmark alone.
        tools = self.folder / "tools"
        shutil.copytree(SWEEP.parent, tools, ignore=shutil.ignore_patterns("__pycache__"))
        alone = self.folder / "alone"
        alone.mkdir()
        os.symlink(PROGRAMS / "seekmark", alone / "seekmark")
        done = subprocess.run([sys.executable, str(tools / SWEEP.name), "run", "--texts", str(GPL),
                               "--word-counts", "2", "--out", str(self.out), "--programs",
                               str(alone)], cwd=self.folder, capture_output=True, text=True,
                              check=False)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("seekmark-setup", done.stderr)
        self.assertIn("--dictionary", done.stderr)
        self.assertFalse(self.out.exists())

    def test_force_writes_into_a_used_folder(self):
        self.run_sweep("--worst-case", "--text-lengths", "50", "--pattern-lengths", "2,3",
                       "--repeat", "1", "--no-charts")
        (self.out / "notes.txt").write_text("mine")
        self.run_sweep("--worst-case", "--text-lengths", "50", "--pattern-lengths", "2",
                       "--repeat", "1", "--force", "--no-charts")
        self.assertEqual(len(read_csv(self.out / "runs.csv")), 1)
        self.assertEqual((self.out / "notes.txt").read_text(), "mine")

    def test_commands_and_version(self):
        cmake = (SOURCE / "CMakeLists.txt").read_text()
        version = cmake.split("project(seekmark VERSION ", 1)[1].split()[0]
        done = self.sweep("--version")
        self.assertEqual((done.returncode, done.stdout), (0, "seekmark-sweep %s\n" % version))
        cases = [([], "run, merge, plot, compare, report, replay or expect"), (["launch"], "invalid choice"),
                 (["replay", str(self.folder)], "not a readable sweep folder"),
                 (["plot", str(self.folder), "--out", "x.png"], "not a readable sweep folder")]
        for arguments, words in cases:
            with self.subTest(arguments=arguments):
                done = self.sweep(*arguments)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(words, done.stderr)
                self.assertNotIn("Traceback", done.stderr)


class Replay(SweepCase):
    def test_replay_agrees_then_finds_a_changed_count(self):
        self.run_sweep("--alphabets", "200", "--worst-case", "--binary", "--texts", str(GPL),
                       "--text-lengths", "2000", "--pattern-lengths", "5", "--repeat", "1",
                       "--no-charts", "--seed", "11")
        runs = read_csv(self.out / "runs.csv")
        self.assertEqual([row["mode"] for row in runs],
                         ["uniform", "binary", "worst-case", "text"])
        # σ=200 patterns hold bytes that are not printable: recorded as hex.
        self.assertEqual(runs[0]["pattern_encoding"], "hex")

        done = self.sweep("replay", str(self.out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("replayed 3 runs: 3 same, 0 differ, 0 failed, 1 skipped", done.stdout)
        self.assertIn("--keep-texts", done.stderr)
        verdicts = [row["verdict"] for row in read_csv(self.out / "replay.csv")]
        self.assertEqual(verdicts, ["same", "skipped", "same", "same"])

        runs[2]["count"] = str(int(runs[2]["count"]) + 1)
        with open(self.out / "runs.csv", "w", newline="", encoding="utf-8") as changed:
            writer = csv.DictWriter(changed, fieldnames=list(runs[0]))
            writer.writeheader()
            writer.writerows(runs)
        done = self.sweep("replay", str(self.out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("run 3 (worst case n=2000 m=5 repeat 1)", done.stdout)
        self.assertIn("1 differ", done.stdout)

    def test_kept_binary_texts_replay(self):
        self.run_sweep("--binary", "--text-lengths", "500", "--pattern-lengths", "4",
                       "--repeat", "1", "--keep-texts", "--no-charts")
        done = self.sweep("replay", str(self.out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("replayed 1 runs: 1 same", done.stdout)


class Plot(SweepCase):
    @unittest.skipUnless(GNUPLOT, "gnuplot is not installed")
    def test_several_sweeps_in_one_chart(self):
        first, second = self.folder / "uniform-2", self.folder / "worst"
        self.run_sweep("--alphabets", "2", "--text-lengths", "1000", "--pattern-lengths",
                       "3,6", "--repeat", "1", "--no-charts", out=first)
        self.run_sweep("--worst-case", "--text-lengths", "1000", "--pattern-lengths", "3",
                       "--repeat", "1", "--no-charts", out=second)
        done = self.sweep("plot", str(first), str(second), "--out", "both.png")
        self.assertEqual(done.returncode, 0, done.stderr)
        for name in ("both.png", "both.svg", "both.gp"):
            self.assertGreater((self.folder / name).stat().st_size, 0, name)
        script = (self.folder / "both.gp").read_text()
        self.assertIn("'σ=2'", script)
        self.assertIn("'worst case: expected'", script)
        self.assertIn("  both.png\n", done.stdout)
        self.assertRegex(script, r"set title .* — 1 repeat — \d{4}-\d\d-\d\d")
        # The same series from two sweeps: the legend names the sweeps.
        shutil.copytree(first, self.folder / "uniform-2-again")
        done = self.sweep("plot", str(first), str(self.folder / "uniform-2-again"),
                          str(second), "--out", "same.svg")
        self.assertEqual(done.returncode, 0, done.stderr)
        script = (self.folder / "same.gp").read_text()
        self.assertIn("'uniform-2: σ=2'", script)
        self.assertIn("'uniform-2-again: σ=2'", script)
        self.assertIn("'worst: worst case: expected'", script)
        done = self.sweep("plot", str(first), "--out", "sigma.png", "--against", "sigma")
        self.assertEqual(done.returncode, 2)
        self.assertIn("no data for a chart against sigma", done.stderr)
        done = self.sweep("plot", str(first), "--out", "both.png")
        self.assertEqual(done.returncode, 2)
        self.assertIn("both.svg exist; add --force to replace them", done.stderr)


class FilesWritten(SweepCase):
    def test_files_written_are_only_those_the_sweep_wrote(self):
        study = ["--alphabets", "2", "--text-lengths", "300", "--pattern-lengths", "2",
                 "--repeat", "1", "--keep-texts", "--no-charts"]
        self.run_sweep(*study)
        mine = self.out / "texts" / "my-corpus.txt"
        mine.write_bytes(b"a user's own text\n")
        done = self.run_sweep(*study, "--force", "--seed", "8")
        self.assertIn("texts/uniform-s2-n300.txt", done.stdout)
        self.assertNotIn("my-corpus", done.stdout)
        self.assertEqual(mine.read_bytes(), b"a user's own text\n")


class Compare(SweepCase):
    def write_runs(self, folder, rows):
        with open(folder / "runs.csv", "w", newline="", encoding="utf-8") as out:
            writer = csv.DictWriter(out, fieldnames=list(rows[0]))
            writer.writeheader()
            writer.writerows(rows)

    def test_two_sweeps_side_by_side(self):
        first, second = self.folder / "a", self.folder / "b"
        for out in (first, second):
            self.run_sweep("--alphabets", "2", "--worst-case", "--text-lengths", "2000",
                           "--pattern-lengths", "3,6", "--repeat", "2", "--no-charts",
                           "--seed", "4", out=out)
        done = self.sweep("compare", str(first), str(second), "--export-markdown",
                          str(first / "compare.md"), "--export-json", "compare.json")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[:2], ["A: %s" % first, "B: %s" % second])
        self.assertIn("A MAD", lines[2])
        self.assertEqual(sum(line.endswith("  equal") for line in lines), 4, done.stdout)
        self.assertIn("counts equal in all 8 runs", done.stdout)
        data = json.loads((self.folder / "compare.json").read_text())
        self.assertEqual(len(data["points"]), 4)
        self.assertFalse(data["counts_differ"])
        markdown = (first / "compare.md").read_text()
        self.assertIn("| σ=2 | 2000 | 3 |", markdown)
        # An export inside a sweep folder joins its manifest.
        self.assertIn("compare.md", json.loads((first / "manifest.json").read_text())["files"])

        # A count that should be equal and is not; a point only in B.
        rows = read_csv(second / "runs.csv")
        rows[1]["count"] = str(int(rows[1]["count"]) + 1)
        rows.append(dict(rows[-1], n="1999"))
        self.write_runs(second, rows)
        done = self.sweep("compare", str(first), str(second))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("DIFFER in 1 of 2 runs", done.stdout)
        self.assertIn("only in B", done.stdout)
        self.assertIn("counts differ at 1 point", done.stderr)

        # Other seeds: nothing to check the counts against, and no failure.
        third = self.folder / "c"
        self.run_sweep("--alphabets", "2", "--text-lengths", "2000", "--pattern-lengths", "3",
                       "--repeat", "1", "--no-charts", "--seed", "5", out=third)
        done = self.sweep("compare", str(first), str(third))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("not comparable", done.stdout)

    def test_refusals(self):
        self.run_sweep("--worst-case", "--text-lengths", "100", "--pattern-lengths", "3",
                       "--repeat", "1", "--no-charts")
        (self.out / "notes.md").write_text("mine")
        cases = [
            (["compare", str(self.out)], "required"),
            (["compare", str(self.out), str(self.folder / "none")], "is not a folder"),
            (["compare", str(self.out), str(self.out), "--export-json",
              str(self.out / "runs.csv")], "one of the sweep's own files"),
            (["compare", str(self.out), str(self.out), "--export-markdown",
              str(self.out / "notes.md")], "not written by seekmark-sweep"),
        ]
        for arguments, words in cases:
            with self.subTest(arguments=arguments[3:]):
                done = self.sweep(*arguments)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(words, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
        self.assertEqual((self.out / "notes.md").read_text(), "mine")
        self.assertEqual(read_csv(self.out / "runs.csv")[0]["mode"], "worst-case")


class Latex(SweepCase):
    def test_the_exported_table_compiles_in_a_paper(self):
        """Text names that hold LaTeX's special characters, as a paper includes the
        table the sweep exported into its own folder."""
        texts = self.folder / "texts"
        texts.mkdir()
        names = ["& % $ # _ { } ~ ^ \\.txt", "\\input{secret}.txt", "a--b `x' <y>.txt"]
        for name in names:
            (texts / name).write_bytes(GPL.read_bytes()[:3000])
        self.run_sweep("--texts", *(str(texts / name) for name in names), "--pattern-lengths",
                       "4", "--repeat", "1", "--no-charts", "--export-latex",
                       str(self.out / "table.tex"))
        self.assertIn("table.tex", json.loads((self.out / "manifest.json").read_text())["files"])
        table = (self.out / "table.tex").read_text(encoding="ascii")
        self.assertIn(r"\toprule", table)
        # One group per text, headed by its name.
        self.assertEqual(table.count(r"\itshape"), len(names))
        pdflatex = shutil.which("pdflatex")
        if not pdflatex:
            self.skipTest("pdflatex is not installed (Debian: texlive-latex-recommended)")
        (self.out / "secret.tex").write_text("\\errmessage{a name was run}\n")
        (self.out / "paper.tex").write_text(
            "\\documentclass{article}\n\\usepackage{booktabs}\n\\usepackage{longtable}\n"
            "\\begin{document}\n"
            "\\input{table}\n\\end{document}\n")
        done = subprocess.run([pdflatex, "-interaction=nonstopmode", "-halt-on-error",
                               "paper.tex"], cwd=self.out, capture_output=True, text=True,
                              check=False, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:])
        self.assertTrue((self.out / "paper.pdf").is_file())

    def test_a_resume_keeps_the_latex_columns_the_sweep_began_with(self):
        self.run_sweep("--alphabets", "2", "--text-lengths", "500", "--pattern-lengths", "2,3",
                       "--repeat", "1", "--no-charts", "--quiet", "--export-latex", "t.tex",
                       "--latex-columns", "m,ratio")
        done = self.sweep("run", "--resume", str(self.out), "--programs", str(PROGRAMS),
                          "--quiet", "--export-latex", "again.tex")
        self.assertEqual(done.returncode, 0, done.stderr)
        table = (self.folder / "again.tex").read_text()
        self.assertIn("ratio", table)
        self.assertNotIn("median", table)


class TheoryCheck(SweepCase):
    def test_pooled_ratio_is_within_two_percent_for_sigma_2_and_4(self):
        done = self.run_sweep("--alphabets", "2,4", "--text-lengths", "1e6",
                              "--pattern-lengths", "12..16", "--repeat", "2", "--seed", "2026",
                              "--no-charts")
        runs = read_csv(self.out / "runs.csv")
        self.assertEqual(len(runs), 20)
        for sigma in ("2", "4"):
            mine = [row for row in runs if row["sigma"] == sigma]
            count = sum(int(row["count"]) for row in mine)
            expected = sum(float(row["expected_per_alignment"]) * int(row["alignments"])
                           for row in mine)
            ratio = count / expected
            print("σ=%s: %d runs, %d alignments, pooled ratio %.4f"
                  % (sigma, len(mine), sum(int(row["alignments"]) for row in mine), ratio),
                  file=sys.stderr)
            self.assertAlmostEqual(ratio, 1, delta=0.02)
        print(done.stdout, file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
