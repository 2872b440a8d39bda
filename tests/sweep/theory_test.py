"""End-to-end tests of the theory for given texts: `expect`, and `run --model` and
`--exact`, as a user types them.

  python3 theory_test.py [Class ...]
"""

import json
import unittest
from unittest import mock

from support import GPL, PROGRAMS, SweepCase, read_csv

# pylint: disable=wrong-import-position
from seekmark_sweep.errors import UsageError
from seekmark_sweep.model import exact, markov, plan as plans
from seekmark_sweep.model.modes import Mode
from seekmark_sweep.process import inputs


class Expect(SweepCase):
    def test_expect_prints_the_exact_mean_and_the_models_beside_it(self):
        done = self.sweep("expect", str(GPL), "--pattern-lengths", "4,16", "--json",
                          "--quiet")
        self.assertEqual(done.returncode, 0, done.stderr)
        found = json.loads(done.stdout)
        self.assertEqual([row["m"] for row in found], [4, 16])
        text = GPL.read_bytes()
        moments = exact.moments(text, [4, 16])
        for row in found:
            self.assertEqual(sorted(row), ["exact", "m", "markov", "sd", "zero_order"])
            self.assertAlmostEqual(row["exact"], moments[row["m"]].per_alignment, places=12)
            self.assertAlmostEqual(row["sd"], moments[row["m"]].sd_per_alignment, places=12)
            # The order-5 model of a text is far closer to the exact mean than its byte
            # frequencies alone.
            self.assertLess(abs(row["markov"] - row["exact"]),
                            abs(row["zero_order"] - row["exact"]))
        plain = self.sweep("expect", str(GPL), "--pattern-lengths", "4", "--quiet")
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertIn("markov:5", plain.stdout.splitlines()[0])

    def test_expect_refuses_what_it_cannot_compute(self):
        (self.folder / "empty.txt").write_bytes(b"")
        cases = [(["/dev/null", "--pattern-lengths", "4"], "not a regular file"),
                 ([str(self.folder / "none.txt"), "--pattern-lengths", "4"], "cannot read"),
                 ([str(self.folder / "empty.txt"), "--pattern-lengths", "4"], "is empty"),
                 ([str(GPL), "--pattern-lengths", "600"], "--pattern-lengths"),
                 ([str(GPL), "--pattern-lengths", "4", "--model", "zero"], "markov:K"),
                 ([str(GPL)], "--pattern-lengths")]
        for arguments, message in cases:
            with self.subTest(message):
                done = self.sweep("expect", *arguments)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Traceback", done.stderr)

    def test_a_text_too_large_for_memory_is_refused_before_it_starts(self):
        series = plans.Series(Mode.TEXT, path=str(GPL))
        group = [(series, 35149, [plans.Point(series, 35149, m=48)])]
        plan = plans.Plan(group, 1)
        with mock.patch.object(inputs, "memory_available", return_value=1 << 20):
            with self.assertRaisesRegex(UsageError, "MiB is free"):
                inputs.check_exact_memory(plan)
        with mock.patch.object(inputs, "memory_available", return_value=None):
            inputs.check_exact_memory(plan)


class ExactRuns(SweepCase):
    def test_absent_patterns_with_the_exact_mean_and_a_z_score(self):
        self.run_sweep("--texts", str(GPL), "--patterns", "absent", "--pattern-lengths",
                       "4,12", "--repeat", "3", "--exact", "--no-charts", "--quiet",
                       "--export-markdown", "table.md")
        summary = read_csv(self.out / "summary.csv")
        runs = read_csv(self.out / "runs.csv")
        moments = exact.moments(GPL.read_bytes(), [4, 12])
        model = markov.MarkovModel(GPL.read_bytes(), 5)
        for point in summary:
            m = int(point["m"])
            # A text of up to 8 MiB gets the order-5 model when none is named.
            self.assertEqual(point["model"], "markov:5")
            self.assertAlmostEqual(float(point["exact_per_alignment"]),
                                   moments[m].per_alignment, places=5)
            mine = [row for row in runs if row["m"] == point["m"]]
            measured = sum(int(row["count"]) / int(row["alignments"]) for row in mine) / 3
            z = (measured - moments[m].per_alignment) / (moments[m].sd_per_alignment / 3**0.5)
            self.assertAlmostEqual(float(point["z"]), z, places=3)
            for row in mine:
                pattern = bytes.fromhex(row["pattern"]) if row["pattern_encoding"] == "hex" \
                    else row["pattern"].encode()
                expected = model.expectation(pattern)
                self.assertAlmostEqual(float(row["expected_per_alignment"]),
                                       expected.per_alignment, places=6)
                self.assertEqual(int(row["model_order"]), expected.order)
        self.assertIn("order-5 Markov model", (self.folder / "table.md").read_text())
        meta = json.loads((self.out / "meta.json").read_text())
        self.assertEqual((meta["model"], meta["exact"]), ("markov", True))
        # The model is the study's: a resume keeps it, and refuses another.
        done = self.sweep("run", "--resume", str(self.out), "--model", "zero",
                          "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("the model differs", done.stderr)

    def test_the_zero_order_model_and_what_cannot_take_a_model(self):
        self.run_sweep("--texts", str(GPL), "--pattern-lengths", "6", "--repeat", "1",
                       "--model", "zero", "--no-charts", "--quiet")
        point = read_csv(self.out / "summary.csv")[0]
        self.assertEqual((point["model"], point["model_order"], point["z"]), ("zero", "0", ""))
        cases = [(["--alphabets", "2", "--text-lengths", "100", "--pattern-lengths", "3",
                   "--model", "zero"], "--model needs --texts"),
                 (["--texts", str(GPL), "--pattern-lengths", "3", "--exact"],
                  "--exact needs --texts FILE... --patterns absent"),
                 (["--texts", str(GPL), "--pattern-lengths", "3", "--model", "markov:x"],
                  "is neither zero, markov nor markov:K")]
        for arguments, message in cases:
            with self.subTest(message):
                done = self.sweep("run", *arguments, "--out", str(self.folder / "x"),
                                  "--programs", str(PROGRAMS))
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
        self.assertFalse((self.folder / "x").exists())


if __name__ == "__main__":
    unittest.main()
