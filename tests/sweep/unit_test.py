"""Unit tests of the sweep's pure parts: ranges, alphabets and patterns, pooled
statistics and expectations, the grid's refusals, report parsing, tables, charts.

  python3 unit_test.py <folder holding the seekmark_sweep package>
"""

import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from unittest import mock
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv.pop(1))

# pylint: disable=wrong-import-position
from seekmark_sweep import (axes, charts, comparison, messages, points, records, runner,
                           signals, stats, texts)
from seekmark_sweep import plan as grid
from seekmark_sweep import folder
from seekmark_sweep.modes import Mode, Patterns
from seekmark_sweep.errors import UsageError
from seekmark_sweep.version import version_from_cmake


class Ranges(unittest.TestCase):
    def test_lists_and_ranges(self):
        cases = [
            ("1000", [1000]),
            ("1e6", [1000000]),
            ("2.5e3", [2500]),
            ("1..4", [1, 2, 3, 4]),
            ("1-4", [1, 2, 3, 4]),
            ("1..10+3", [1, 4, 7, 10]),
            ("1e4..1e8x10", [10**4, 10**5, 10**6, 10**7, 10**8]),
            ("2..16x2", [2, 4, 8, 16]),
            ("1000..5000x1.5", [1000, 1500, 2250, 3375]),
            ("1..3,8", [1, 2, 3, 8]),
            ("4,1,4,2", [4, 1, 2]),
            (" 3 , 5 ", [3, 5]),
            ("7..7", [7]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(axes.parse_values(text, "--x"), expected)

    def test_refused_lists_name_the_option_and_the_item(self):
        cases = [("8..2", "reversed"), ("8-2", "reversed"), ("", "empty"), ("1,,2", "empty"),
                 ("1.5", "whole"), ("abc", "not a number"), ("-3", "not a number"),
                 ("1..10+0", "step"), ("0..10x2", "geometric"), ("5..10x1", "geometric"),
                 ("1..1000000", "more than")]
        for text, words in cases:
            with self.subTest(text=text):
                with self.assertRaises(UsageError) as raised:
                    axes.parse_values(text, "--pattern-lengths")
                self.assertIn("--pattern-lengths", str(raised.exception))
                self.assertIn(words, str(raised.exception))

    def test_limits_of_each_axis(self):
        cases = [(axes.pattern_lengths, "1,511", None), (axes.pattern_lengths, "0", "0"),
                 (axes.pattern_lengths, "500..512", "512"), (axes.text_lengths, "0", "0"),
                 (axes.text_lengths, "3e9", "3000000000"), (axes.alphabets, "2,256", None),
                 (axes.alphabets, "1", "1"), (axes.alphabets, "257", "257"),
                 (axes.word_counts, "0", "0")]
        for parse, text, refused in cases:
            with self.subTest(parse=parse.__name__, text=text):
                if refused is None:
                    parse(text)
                else:
                    with self.assertRaisesRegex(UsageError, r"\b%s is outside" % refused):
                        parse(text)


class Alphabets(unittest.TestCase):
    def test_every_alphabet_maps_random_bytes_without_bias(self):
        # Each kept byte value maps to one symbol; unbiased means every symbol is hit
        # by the same number of kept values.
        for sigma in range(2, 257):
            table, deleted = texts.translation(sigma)
            kept = [table[b] for b in range(256) if b not in deleted]
            hits = {symbol: kept.count(symbol) for symbol in set(kept)}
            self.assertEqual(set(hits), set(texts.alphabet(sigma)), sigma)
            self.assertEqual(len(set(hits.values())), 1, sigma)

    def test_alphabets_are_distinct_bytes_and_grow_by_one(self):
        self.assertEqual(sorted(texts.SYMBOL_ORDER), list(range(256)))
        self.assertEqual(texts.alphabet(2), b"ab")
        self.assertEqual(texts.alphabet(26), b"abcdefghijklmnopqrstuvwxyz")

    def test_patterns_avoid_what_seekmark_would_cut(self):
        rng = random.Random(1)
        for sigma in (2, 3, 94, 252, 253, 254, 255, 256):
            anywhere, last = texts.pattern_symbols(sigma)
            self.assertFalse(set(anywhere) & {0x00, 0x0A, 0x0D}, sigma)
            self.assertNotIn(0x20, last)
            for _ in range(50):
                pattern = texts.random_pattern(rng, sigma, 7)
                self.assertEqual(len(pattern), 7)
                self.assertTrue(set(pattern) <= set(texts.alphabet(sigma)))
                self.assertFalse(set(pattern) & {0x00, 0x0A, 0x0D})
                self.assertNotEqual(pattern[-1], 0x20)
        self.assertEqual(len(texts.pattern_symbols(252)[0]), 252)

    def test_uniform_text_is_reproducible_and_of_its_alphabet(self):
        for sigma in (2, 5, 129, 256):
            one = b"".join(texts.uniform_chunks("s", 300000, sigma))
            self.assertEqual(one, b"".join(texts.uniform_chunks("s", 300000, sigma)))
            self.assertEqual(len(one), 300000)
            self.assertEqual(set(one), set(texts.alphabet(sigma)))
            self.assertNotEqual(one, b"".join(texts.uniform_chunks("t", 300000, sigma)))

    def test_uniform_text_frequencies_are_even(self):
        sigma, n = 5, 500000
        text = b"".join(texts.uniform_chunks("even", n, sigma))
        for symbol in texts.alphabet(sigma):
            self.assertAlmostEqual(text.count(bytes([symbol])) / n, 1 / sigma, delta=0.004)

    def test_patterns_cut_from_a_text_stay_within_a_line(self):
        text = b"ab cd\nefgh \r\nij\x00klmnop  \n"
        rng = random.Random(3)
        for m in (1, 3, 5):
            windows = texts.pattern_windows(text, m)
            for _ in range(100):
                piece = texts.pattern_from_text(rng, text, m, windows)
                self.assertEqual(len(piece), m)
                self.assertIn(piece, text)
                self.assertFalse(set(piece) & {0x00, 0x0A, 0x0D})
                self.assertNotEqual(piece[-1:], b" ")
        self.assertTrue(texts.has_pattern_window(text, 6))       # "klmnop"
        self.assertFalse(texts.has_pattern_window(text, 7))      # "klmnop " ends in a blank
        self.assertIsNone(texts.pattern_from_text(rng, text, 9, texts.pattern_windows(text, 9)))

    def test_patterns_round_trip_through_their_record(self):
        for pattern in (b"abc", b"a b", b"\x01\xff", b"x\x7f", b"~"):
            value, encoding = texts.encode_pattern(pattern)
            self.assertEqual(encoding, "text" if pattern in (b"abc", b"a b", b"~") else "hex")
            self.assertEqual(texts.decode_pattern(value, encoding), pattern)


class Theory(unittest.TestCase):
    def test_uniform_expectation(self):
        cases = [(2, 1, 1.0), (2, 2, 1.5), (2, 3, 1.75), (4, 2, 1.25), (256, 1, 1.0)]
        for sigma, m, expected in cases:
            self.assertAlmostEqual(stats.uniform_expectation(sigma, m), expected)
        self.assertAlmostEqual(stats.uniform_expectation(3, 200), 1.5)

    def test_zero_order_model(self):
        even = {b: 0.25 for b in b"abcd"}
        self.assertAlmostEqual(stats.zero_order_expectation(even, b"abca"),
                               stats.uniform_expectation(4, 4))
        skewed = {ord("a"): 0.5, ord("b"): 0.1}
        self.assertAlmostEqual(stats.zero_order_expectation(skewed, b"aab"),
                               1 + 0.5 + 0.25)
        # A byte the text lacks ends every attempt there.
        self.assertAlmostEqual(stats.zero_order_expectation(skewed, b"azaa"), 1.5)
        self.assertEqual(stats.zero_order_expectation(skewed, b""), 0)

    def test_alignments_of_a_run(self):
        self.assertEqual(stats.alignments(100, 5, 17), 17)
        self.assertEqual(stats.alignments(100, 5, 0), 96)
        self.assertEqual(stats.alignments(3, 5, 0), 0)

    def test_points_pool_counts_and_alignments_not_ratios(self):
        runs = [{"ok": True, "count": 10, "alignments": 5, "milliseconds": 4, "expected": 2.0},
                {"ok": True, "count": 1000, "alignments": 1000, "milliseconds": 20,
                 "expected": 1.0},
                {"ok": False, "count": 0, "alignments": 0, "milliseconds": 0, "expected": 0},
                {"ok": True, "count": 0, "alignments": 0, "milliseconds": 1, "expected": 1.0}]
        pooled = stats.pool(runs)
        self.assertEqual((pooled["runs"], pooled["failures"]), (4, 2))
        self.assertAlmostEqual(pooled["comparisons_per_alignment"], 1010 / 1005)
        self.assertAlmostEqual(pooled["expected_per_alignment"], (2 * 5 + 1000) / 1005)
        self.assertAlmostEqual(pooled["ratio"], 1010 / 1010)
        self.assertEqual((pooled["ms_median"], pooled["ms_min"], pooled["ms_max"]), (12, 4, 20))
        self.assertAlmostEqual(pooled["ns_per_comparison"], 24e6 / 1010)

    def test_a_point_without_data_has_no_figures(self):
        pooled = stats.pool([{"ok": False, "count": 0, "alignments": 0, "milliseconds": 0,
                              "expected": 0}])
        self.assertEqual(pooled["failures"], 1)
        self.assertIsNone(pooled["comparisons_per_alignment"])
        self.assertIsNone(pooled["ms_median"])

    def test_runs_too_quick_for_the_clock_have_no_time_per_comparison(self):
        quick = {"ok": True, "count": 500, "alignments": 400, "milliseconds": 0,
                 "expected": 1.0}
        pooled = stats.pool([quick, dict(quick)])
        self.assertEqual(pooled["ms_median"], 0)
        self.assertAlmostEqual(pooled["comparisons_per_alignment"], 1.25)
        self.assertIsNone(pooled["ns_per_comparison"])
        # One timed run is enough to give a figure.
        self.assertAlmostEqual(stats.pool([quick, dict(quick, milliseconds=2)])
                               ["ns_per_comparison"], 2e6 / 1000)
        # Unknown stays empty in the records, and the table and charts cope.
        row, = records.summary_rows([({"mode": "uniform", "series": "σ=2", "n": 400, "m": 3,
                                       "sigma": 2, "word_count": ""}, pooled)])
        self.assertEqual(row["ns_per_comparison"], "")
        self.assertIn("σ=2", records.plain_table([row]))
        self.assertIsNone(json.loads(records.json_table([row]))[0]["ns_per_comparison"])

    def test_slope_of_a_power_law(self):
        self.assertAlmostEqual(stats.fit_slope([(10, 300), (100, 30000), (1000, 3e6)]), 2.0)
        self.assertAlmostEqual(stats.fit_slope([(10, 5), (1000, 500), (0, 1), (50, 0)]), 1.0)
        self.assertIsNone(stats.fit_slope([(10, 5), (10, 6)]))
        self.assertIsNone(stats.fit_slope([]))

    def test_warnings_say_what_to_change(self):
        quick = {"ms_median": 3, "alignments": 5 * 10**6}
        few = {"ms_median": 40, "alignments": 999}
        fine = {"ms_median": 40, "alignments": 10**6}
        empty = {"ms_median": None, "alignments": 0}
        said = stats.point_warnings([("A", quick), ("B", few), ("C", fine), ("D", empty)])
        self.assertEqual(len(said), 2)
        self.assertIn("at A:", said[0])
        self.assertIn("--text-lengths", said[0])
        self.assertIn("at B:", said[1])
        self.assertIn("--repeat", said[1])
        self.assertEqual(stats.point_warnings([("C", fine)]), [])
        self.assertIsNone(stats.load_warning(1.5, 2))
        self.assertIn("2 cores", stats.load_warning(2.5, 2))


class Grid(unittest.TestCase):
    def test_axes_that_cannot_form_a_grid(self):
        cases = [
            (grid.Axes(), "nothing to sweep"),
            (grid.Axes(alphabets=[2], pattern_lengths=[4]), "--text-lengths"),
            (grid.Axes(worst_case=True, text_lengths=[10]), "--pattern-lengths"),
            (grid.Axes(word_counts=[2]), "--texts"),
            (grid.Axes(texts=["/t"]), "--pattern-lengths or --word-counts"),
            (grid.Axes(alphabets=[2], text_lengths=[10], pattern_lengths=[11]), "longer"),
            (grid.Axes(worst_case=True, text_lengths=[10**8], pattern_lengths=[100]), r"2\^31"),
            (grid.Axes(texts=["/t"], pattern_lengths=[3], text_lengths=[101]), "101"),
        ]
        for given, words in cases:
            with self.subTest(words=words):
                with self.assertRaisesRegex(UsageError, words):
                    grid.groups(given, {"/t": 100})

    def test_grid_order_and_text_lengths_of_own_texts(self):
        plan = grid.groups(grid.Axes(alphabets=[2, 4], worst_case=True, text_lengths=[50, 100],
                                     pattern_lengths=[3, 5], texts=["/t"], word_counts=[2]),
                           {"/t": 100})
        self.assertEqual([(series.label, n) for series, n, _ in plan],
                         [("σ=2", 50), ("σ=2", 100), ("σ=4", 50), ("σ=4", 100),
                          ("worst case", 50), ("worst case", 100), ("t", 50), ("t", 100),
                          ("t, words", 50), ("t, words", 100)])
        self.assertEqual([point.m for point in plan[0][2]], [3, 5])
        self.assertEqual([point.words for point in plan[-1][2]], [2])
        alone = grid.groups(grid.Axes(texts=["/t"], pattern_lengths=[3]), {"/t": 100})
        self.assertEqual([n for _, n, _ in alone], [100])


class Plans(unittest.TestCase):
    def plan(self, axes, repeat=1, free_texts=None):
        return grid.Plan(grid.groups(axes, free_texts or {}), repeat, keep_texts=True)

    def test_cost_and_refusal(self):
        small = self.plan(grid.Axes(worst_case=True, text_lengths=[1000], pattern_lengths=[2]))
        self.assertEqual(small.runs, 1)
        self.assertIsNone(grid.refusal(small, free=10**9))
        self.assertIn("of disk", grid.refusal(small, free=10))
        self.assertIsNone(grid.refusal(small, free=None))
        self.assertEqual(small.default_timeout(), grid.MIN_TIMEOUT)
        huge = self.plan(grid.Axes(alphabets=list(range(2, 257)), text_lengths=[1000],
                                   pattern_lengths=list(range(1, 512))), repeat=3)
        self.assertEqual(huge.runs, 390915)
        self.assertIn("more than 24 h", grid.refusal(huge, free=10**12))
        long_run = self.plan(grid.Axes(worst_case=True, text_lengths=[10**7],
                                       pattern_lengths=[200]))
        self.assertGreater(long_run.default_timeout(), 10 * 4)
        self.assertEqual(grid.duration(59), "0 h 01 min")
        self.assertEqual(grid.duration(3600 * 25 + 1), "25 h 01 min")
        data = small.as_data()
        self.assertEqual(data["points"][0]["mode"], "worst-case")
        json.dumps(data)

    def test_binary_runs_without_kept_texts_are_said_to_be_unreplayable(self):
        axes = grid.Axes(binary=True, alphabets=[2], text_lengths=[10**6],
                         pattern_lengths=[4, 8])
        cases = [(axes, False, "6.0 MB"),
                 (axes, True, None),
                 (grid.Axes(alphabets=[2], text_lengths=[10**6], pattern_lengths=[4]), False,
                  None)]
        for axes, keep, said in cases:
            with self.subTest(keep=keep, binary=axes.binary):
                plan = grid.Plan(grid.groups(axes, {}), 3, keep_texts=keep)
                described = grid.describe(plan, 10**12, 60)
                if said is None:
                    self.assertNotIn("replayed", described)
                else:
                    # One binary text per run: 2 points x 3 repeats x 10^6 bytes.
                    self.assertIn("the binary-mode runs cannot be replayed", described)
                    self.assertIn("--keep-texts would keep them, 6.0 MB of disk", described)


class Shards(unittest.TestCase):
    """Choosing points of a plan: shards that split it by point and about evenly, and
    the plan read back from its recorded data."""

    def plan(self, repeat=2):
        return grid.Plan(grid.groups(grid.Axes(
            alphabets=[2, 16], worst_case=True, text_lengths=[10**3, 10**7],
            pattern_lengths=[2, 30, 200]), {}), repeat)

    def test_shards_cover_every_point_once_and_take_about_the_same_time(self):
        plan = self.plan()
        for count in (1, 2, 3, 7, len(plan.points)):
            with self.subTest(shards=count):
                dealt = grid.deal(plan, count)
                self.assertEqual(sorted(i for indices in dealt for i in indices),
                                 list(range(len(plan.points))))
                self.assertEqual(dealt, grid.deal(self.plan(), count))   # same everywhere
                loads = [sum(grid.run_seconds(plan.points[i]) for i in indices)
                         for indices in dealt]
                longest = max(grid.run_seconds(point) for point in plan.points)
                self.assertLessEqual(max(loads) - min(loads), longest)
                chosen = [grid.shard_of(plan, k, count)[0] for k in range(1, count + 1)]
                self.assertEqual(sum(part.runs for part in chosen), plan.runs)

    def test_shard_numbers(self):
        self.assertEqual(grid.parse_shard("3/8"), (3, 8))
        for text in ("0/3", "4/3", "3", "a/b", "1/3/4", "-1/3", "1/0", "١/٣", "1/99999999"):
            with self.subTest(text=text):
                with self.assertRaises(UsageError):
                    grid.parse_shard(text)
        with self.assertRaisesRegex(UsageError, "at most 18 shards"):
            grid.shard_of(self.plan(), 1, 19)

    def test_a_recorded_plan_reads_back_as_the_same_plan(self):
        plan = self.plan()
        data = json.loads(json.dumps(plan.as_data()))
        again = grid.from_data(data, "meta.json")
        self.assertEqual(again.groups, plan.groups)
        self.assertEqual(grid.plan_hash(data), grid.plan_hash(again.as_data()))
        self.assertNotEqual(grid.plan_hash(data), grid.plan_hash(self.plan(3).as_data()))
        first = data["points"][0]
        cases = [("sigma", None, "needs a sigma"), ("m", 2000, "out of range"),
                 ("series", "σ=3", "names the series"), ("mode", "text", "needs a text"),
                 ("word_count", 3, "either m or a word count")]
        for key, value, message in cases:
            with self.subTest(key=key):
                edited = dict(data, points=[dict(first, **{key: value})])
                with self.assertRaisesRegex(UsageError, message):
                    grid.from_data(edited, "meta.json")
        with self.assertRaisesRegex(UsageError, "twice"):
            grid.from_data(dict(data, points=[first, first]), "meta.json")

    def test_a_recorded_plan_keeps_the_kind_of_pattern_of_a_text(self):
        # A resumed or merged sweep of absent patterns must not go on with cut ones.
        for kind in Patterns:
            with self.subTest(kind=kind.value):
                plan = grid.Plan(grid.groups(grid.Axes(
                    texts=["/data/t.txt"], pattern_lengths=[2, 5], patterns=kind),
                    {"/data/t.txt": 1000}), 2)
                data = json.loads(json.dumps(plan.as_data()))
                again = grid.from_data(data, "meta.json")
                self.assertEqual(again.groups, plan.groups)
                self.assertEqual([point.series.patterns for point in again.points],
                                 [kind, kind])
                self.assertEqual(grid.plan_hash(data), grid.plan_hash(again.as_data()))
                first = data["points"][0]
                for value in ("sideways", None):
                    with self.assertRaisesRegex(UsageError, "plan point 1"):
                        grid.from_data(dict(data, points=[dict(first, patterns=value)]),
                                       "meta.json")


    def test_recorded_runs_find_their_point_among_points_of_other_lengths(self):
        # Binary mode included: its points differ only in n.
        for axes in (grid.Axes(binary=True, alphabets=[2], text_lengths=[1000, 2000],
                               pattern_lengths=[3]),
                     grid.Axes(alphabets=[2], text_lengths=[1000, 2000], pattern_lengths=[3])):
            with self.subTest(binary=axes.binary):
                plan = grid.Plan(grid.groups(axes, {}), 1)
                rows = [{"mode": point.series.mode, "series": point.series.label, "text": "",
                         "n": point.n, "m": 3, "word_count": "", "repeat": 1, "count": 5}
                        for point in plan.points]
                done, failed = grid.recorded_runs(plan, rows, "runs.csv")
                self.assertEqual(sorted(done), [(k, 1) for k in range(len(rows))])
                self.assertEqual(failed, {})
                last = len(rows) - 1
                done, _ = grid.recorded_runs(plan, rows[last:], "runs.csv", chosen={last})
                self.assertEqual(list(done), [(last, 1)])

    def test_runs_kept_by_a_resume_are_written_back_as_recorded(self):
        # A resumed sweep writes the runs it read back to runs.csv again.
        for mode, kind in ((Mode.TEXT, Patterns.ABSENT), (Mode.TEXT, Patterns.CUT),
                           (Mode.UNIFORM, None)):
            with self.subTest(mode=mode.value, kind=kind):
                written = folder.as_written({"mode": mode, "pattern_kind": kind, "n": 9})
                self.assertEqual(written, {"mode": mode.value, "n": 9,
                                           "pattern_kind": kind.value if kind else None})
                self.assertIs(folder.pattern_kind(written["pattern_kind"] or ""), kind)


class Safety(unittest.TestCase):
    def test_patterns_and_names_that_a_spreadsheet_would_run(self):
        cases = [(b"=2+5", ("3d322b35", "hex")), (b"-x", ("2d78", "hex")),
                 (b"@a", ("4061", "hex")), (b"+1", ("2b31", "hex")), (b"a=b", ("a=b", "text")),
                 (b"\tx", ("0978", "hex"))]
        for pattern, expected in cases:
            with self.subTest(pattern=pattern):
                self.assertEqual(texts.encode_pattern(pattern), expected)
                self.assertEqual(texts.decode_pattern(*expected), pattern)
        self.assertEqual(Mode.TEXT.label(path="/d/=HYPERLINK(1).txt"), "./=HYPERLINK(1).txt")
        self.assertEqual(Mode.WORDS.label(path="/d/-x"), "./-x, words")
        self.assertEqual(folder.safe_cell("-1 message"), "'-1 message")
        self.assertEqual(folder.safe_cell("ok"), "ok")

    def test_manifest_names_cannot_leave_the_folder(self):
        root = Path(tempfile.mkdtemp())
        try:
            (root / "texts").mkdir()
            os.symlink("/tmp", root / "link")
            cases = [("runs.csv", root / "runs.csv"), ("texts/a.txt", root / "texts/a.txt"),
                     ("texts/", root / "texts"), ("../x", None), ("/etc/passwd", None),
                     ("link/a", None), ("texts/../../x", None), ("", None), ("a\\..\\b", None),
                     ("./runs.csv", root / "runs.csv"), ("missing/a", None)]
            for name, expected in cases:
                with self.subTest(name=name):
                    self.assertEqual(folder.member(root, name), expected)
        finally:
            shutil.rmtree(root)


class Reports(unittest.TestCase):
    def test_seekmark_reports(self):
        cases = [
            (b">>abd<<\nMATCH AT BYTE 4\n8 0\n", (b"abd", 4, 8, 0)),
            (b">>a b<<\nNO MATCH\n6 12\n", (b"a b", 0, 6, 12)),
            (b">><<\nMATCH AT BYTE 1\n0 0\n", (b"", 1, 0, 0)),
            (b">>x\xff<<\nNO MATCH\n3 1\n", (b"x\xff", 0, 3, 1)),
            (b">>abd<<\nNO MATCH\n", None),
            (b"", None),
            (b">>abd<<\nNO MATCH\n8 0\nextra\n", None),
            # The Windows build's lines end in CR LF.
            (b">>abd<<\r\nMATCH AT BYTE 7\r\n13 0\r\n", (b"abd", 7, 13, 0)),
            (b">>abd<<\r\nNO MATCH\r\n8\r 0\r\n", None),
        ]
        for output, expected in cases:
            with self.subTest(output=output):
                self.assertEqual(runner.parse_report(output), expected)

    def test_runs_become_points_and_the_table(self):
        rows = [
            {"mode": "uniform", "series": "σ=2", "n": "100", "m": "3", "sigma": "2",
             "word_count": "", "count": "30", "alignments": "20", "milliseconds": "1",
             "expected_per_alignment": "1.75", "exit_status": "0"},
            {"mode": "uniform", "series": "σ=2", "n": "100", "m": "3", "sigma": "2",
             "word_count": "", "count": "", "alignments": "", "milliseconds": "",
             "expected_per_alignment": "", "exit_status": "1"},
            {"mode": "words", "series": "t, words", "n": "100", "m": "9", "sigma": "",
             "word_count": "2", "count": "50", "alignments": "40", "milliseconds": "2",
             "expected_per_alignment": "1.25", "exit_status": "0"},
            {"mode": "words", "series": "t, words", "n": "100", "m": "13", "sigma": "",
             "word_count": "2", "count": "70", "alignments": "40", "milliseconds": "3",
             "expected_per_alignment": "1.5", "exit_status": "0"},
        ]
        summary = points.summarize(rows)
        self.assertEqual(len(summary), 2)
        # Two texts of the same name in different folders are different points.
        other = [dict(rows[2], text="/a/t"), dict(rows[3], text="/b/t")]
        self.assertEqual(len(points.summarize(other)), 2)
        fields, pooled, _ = summary[1]
        self.assertEqual((fields["m"], fields["word_count"]), ("", 2))
        self.assertAlmostEqual(pooled["comparisons_per_alignment"], 1.5)
        self.assertAlmostEqual(pooled["m_mean"], 11)
        table = records.summary_rows([(f, p) for f, p, _ in summary])
        self.assertEqual(table[0]["failures"], 1)
        plain = records.plain_table(table).splitlines()
        self.assertEqual(len(plain), 3)
        self.assertIn("1.5000", plain[1])
        self.assertIn("2 words", plain[2])
        markdown = records.markdown_table(table).splitlines()
        self.assertEqual(len(markdown), 4)
        self.assertTrue(all(line.count("|") == 12 for line in markdown))

    def test_markdown_keeps_a_hostile_name_in_its_cell_as_plain_text(self):
        name = "we\nird|`$x` *b* <i>\u202e\x1b[31m"
        row = {"series": name, "n": 10, "m": 3, "runs": 1, "failures": 0, "ms_median": 1,
               "ms_min": 1, "ms_max": 1, "ms_mad": 0, "comparisons_per_alignment": 1.5,
               "expected_per_alignment": 1.5, "ratio": 1.0}
        # The end table, and the note of a merge that names hosts and CPU models.
        for text, lines, bars in [(records.markdown_table([row]), 3, 12),
                                  (records.markdown_cell("Note: " + name), 1, 0)]:
            with self.subTest(text=text):
                self.assertEqual(len(text.splitlines()), lines)
                body = text.splitlines()[-1]
                self.assertEqual(len(re.findall(r"(?<!\\)\|", body)), bars)
                self.assertNotRegex(body, r"(?<!\\)[`*<$]|[\x00-\x1f\u202e]")
                self.assertIn(r"we\\x0aird", body)

    def test_the_json_table_is_utf8_that_gives_back_a_name_that_is_not(self):
        name = "bad\udcff.txt"     # the byte 0xff of a file name, as read back
        text = records.json_table([{"series": name, "n": 10, "ratio": ""}])
        self.assertEqual(json.loads(text.encode("utf-8").decode("utf-8")),
                         [{"series": name, "n": 10, "ratio": None}])


class Children(unittest.TestCase):
    def test_a_stop_while_a_child_starts_ends_the_child(self):
        """The child may run before Popen returns; a stop that comes then must still
        end it with its group, not leave it behind."""
        real_popen, started = subprocess.Popen, []

        def stopped_while_starting(*arguments, **options):
            started.append(real_popen(*arguments, **options))
            os.kill(os.getpid(), signal.SIGTERM)
            return started[-1]
        numbers = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
        previous = {number: signal.getsignal(number) for number in numbers}
        signals.install()
        try:
            with mock.patch.object(subprocess, "Popen", stopped_while_starting), \
                    self.assertRaises(signals.Stopped):
                runner.call(["sleep", "60"], None)
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)
        self.assertEqual(len(started), 1)
        self.assertIsNotNone(started[0].poll(), "the child still runs")


class Charts(unittest.TestCase):
    def summary(self, ns, sigmas=(2,), ms=3, lengths=(4,)):
        rows = []
        for sigma in sigmas:
            for n in ns:
                for m in lengths:
                    rows.append({"mode": "uniform", "series": "σ=%d" % sigma, "n": str(n),
                                 "m": str(m), "sigma": str(sigma), "word_count": "",
                                 "count": str(2 * n), "alignments": str(n),
                                 "milliseconds": str(ms), "expected_per_alignment": "1.875",
                                 "exit_status": "0"})
        return points.summarize(rows)

    def test_each_chart_needs_its_axis_to_vary(self):
        cases = [(self.summary([1000]), ()),
                 (self.summary([1000], lengths=(4, 8)), ("m", "ratio")),
                 (self.summary([1000, 10000]), ("n", "ratio"))]
        for summary, drawn in cases:
            for kind in charts.CHARTS:
                with self.subTest(kind=kind, drawn=drawn):
                    script = charts.chart_script(kind, "c", summary, 3, "2026-01-01")
                    self.assertEqual(script is not None, kind in drawn)
        self.assertIsNotNone(charts.chart_script("sigma", "c", self.summary([10], (2, 4), ms=10),
                                                3, "d"))
        # Times under 10 ms are mostly the clock's granularity: not charted.
        self.assertIsNone(charts.chart_script("sigma", "c", self.summary([10], (2, 4), ms=9),
                                             3, "d"))

    def test_growth_chart_gives_the_slope_and_writes_both_formats(self):
        script = charts.chart_script("n", "growth", self.summary([1000, 10000, 100000]), 3,
                                    "2026-01-01")
        self.assertIn("slope 1.00", script)
        self.assertIn("'growth' . \".\" . format", script)
        self.assertIn('"png svg"', script)
        self.assertIn("3 repeats", script)
        self.assertIn("n=10³, 10⁴, 10⁵", script)
        # Several sweeps drawn together: each one's repeats.
        self.assertIn("1, 3 repeats", charts.title("T", self.summary([10]), {3, 1}, "d"))
        self.assertIn("1 repeat —", charts.title("T", self.summary([10]), {1}, "d"))
        self.assertNotIn("repeat", charts.title("T", self.summary([10]), set(), "d"))

    def mixed(self):
        """σ=2 at two n and two m, one failed point, a point of 0 ms, a worst case."""
        rows = []
        for n, m, ms, counts in ((10**5, 4, 0, (150000, 160000)), (10**5, 8, 12, (170000,) * 2),
                                 (10**6, 4, 30, (1500000, 1700000)),
                                 (10**6, 8, 40, (1800000, 1900000))):
            for repeat, count in enumerate(counts, start=1):
                rows.append({"mode": "uniform", "series": "σ=2", "n": str(n), "m": str(m),
                             "sigma": "2", "word_count": "", "count": str(count),
                             "alignments": str(n - m + 1), "repeat": str(repeat),
                             "milliseconds": str(ms + repeat), "exit_status": "0",
                             "expected_per_alignment": "1.9"})
        rows.append({"mode": "uniform", "series": "σ=16", "n": "100000", "m": "4",
                     "sigma": "16", "word_count": "", "count": "", "alignments": "",
                     "milliseconds": "", "expected_per_alignment": "", "exit_status": "1"})
        for n in (10**5, 10**6):
            rows.append({"mode": "worst-case", "series": "worst case", "n": str(n), "m": "4",
                         "sigma": "", "word_count": "", "count": str(4 * (n - 3)),
                         "alignments": str(n - 3), "milliseconds": "0", "exit_status": "0",
                         "expected_per_alignment": "4"})
        return points.summarize(rows)

    def test_chart_rules(self):
        summary = self.mixed()
        scripts = {kind: charts.chart_script(kind, kind, summary, 2, "d") for kind in charts.CHARTS}
        # The sigma chart needs two σ with times of 10 ms or more: σ=16 failed.
        self.assertIsNone(scripts.pop("sigma"))
        for kind, script in scripts.items():
            with self.subTest(kind=kind):
                self.assertIsNotNone(script)
                colours = re.findall(r'lc rgb "#([0-9a-f]{6})"', script)
                self.assertTrue(colours)
                for colour in colours:
                    red, green, blue = (int(colour[k:k + 2], 16) for k in (0, 2, 4))
                    # Dark enough to read on white (a yellow never is).
                    self.assertLess(0.299 * red + 0.587 * green + 0.114 * blue, 160, colour)
                # Every failed point is named under the chart.
                self.assertIn("failed: σ=16 n=10⁵ m=4", script)
                if kind != "ratio":
                    self.assertRegex(script, r"yerror(bars|lines)")
        growth = scripts["n"]
        # The title names what is drawn: σ=2 and the worst case, not σ=16.
        title = growth.split("multiplot layout 1,2 title ", 1)[1].splitlines()[0]
        self.assertIn("σ=2", title)
        self.assertIn("worst case", title)
        self.assertNotIn("16", title)
        self.assertIn("0 ms on a log axis: worst case n=10⁵ m=4, worst case n=10⁶ m=4",
                      growth)
        # One n range for both panels, set before them; decades as powers of ten.
        self.assertEqual(growth.count("set xrange"), 1)
        self.assertLess(growth.index("set xrange"), growth.index("set multiplot"))
        self.assertIn("'10⁵' 100000.0", growth)
        self.assertNotIn("e+", growth.split("$count1")[0])
        # Headroom: every drawn value lies strictly inside the y range.
        per_alignment = scripts["m"]
        low, high = map(float, re.search(r"set yrange \[(.*?):(.*?)\]",
                                         per_alignment).groups())
        block = per_alignment.split("$point1 << EOD\n")[1].split("EOD")[0]
        values = [float(value) for line in block.splitlines() for value in line.split()[1:]]
        self.assertTrue(all(low < value < high for value in values), (low, high, values))

    def test_a_bar_down_to_0_ms_stops_at_the_frame_of_a_log_axis(self):
        rows = [{"mode": "uniform", "series": "σ=2", "n": str(n), "m": "9", "sigma": "2",
                 "word_count": "", "count": str(2 * n), "alignments": str(n),
                 "milliseconds": str(ms), "exit_status": "0", "expected_per_alignment": "2"}
                for n in (10**6, 10**7) for ms in (0, 5, 6)]
        script = charts.chart_script("n", "g", points.summarize(rows), 3, "d")
        block = script.split("$ms1 << EOD\n")[1].split("EOD")[0]
        lows = [float(line.split()[2]) for line in block.splitlines()]
        self.assertTrue(all(0 < low < 5 for low in lows), lows)

    def test_a_chart_notes_the_points_it_leaves_out(self):
        summary = self.summary([10], (2, 4, 8), ms=10) + self.summary([10], (16,), ms=9)
        script = charts.chart_script("sigma", "s", summary, 3, "d")
        self.assertIn("left out: median under 10 ms: σ=16 n=10 m=4", script)
        self.assertIn("σ=2, 4, 8", script)
        self.assertNotIn("σ=2, 4, 8, 16", script)
        self.assertEqual(charts.left_out_note([]), None)

    def test_no_chart_from_points_without_data(self):
        rows = [{"mode": "uniform", "series": "σ=2", "n": "100", "m": "3", "sigma": "2",
                 "word_count": "", "count": "", "alignments": "", "milliseconds": "",
                 "expected_per_alignment": "", "exit_status": "1"}]
        for kind in charts.CHARTS:
            self.assertIsNone(charts.chart_script(kind, "c", points.summarize(rows), 1, "d"))

    def test_labels_reach_gnuplot_as_single_quoted_text(self):
        cases = [
            ('a"b\\c', "'a\"b\\c'"),
            ("it's", "'it''s'"),
            ("`touch x` @m $(id)", "'`touch x` @m $(id)'"),
            ("one\ntwo", "'one' . \"\\n\" . 'two'"),
            ("tab\there\r", "'tab\\x09here\\x0d'"),
            ("bad\udcff", "'bad\\xff'"),
            # A doubled quote that begins a piece would be read as an empty string.
            ("'q'\n''x", "\"'\" . 'q''' . \"\\n\" . \"'\" . \"'\" . 'x'"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(charts.quoted(text), expected)


    @unittest.skipUnless(shutil.which("gnuplot"), "gnuplot is not installed")
    def test_gnuplot_runs_the_script_written_not_what_is_at_its_name_later(self):
        """Someone who can write in the chart's folder swaps name.gp for a script of
        their own right after the sweep wrote it."""
        folder = Path(tempfile.mkdtemp(prefix="seekmark-sweep-unit-"))
        self.addCleanup(shutil.rmtree, folder)
        written = charts.replace_file

        def swapped(path, data):
            written(path, data)
            Path(path).write_text("system('touch %s')\n" % (folder / "PWNED"))
        charts.replace_file = swapped
        try:
            made, _ = charts.draw(folder, "chart", "set terminal svg\nset output 'chart.svg'\n"
                                                   "plot x\n")
        finally:
            charts.replace_file = written
        self.assertFalse((folder / "PWNED").exists())
        self.assertIn(folder / "chart.svg", made)
        self.assertEqual([path.name for path in folder.glob(".charts-*")], [])


class Terminal(unittest.TestCase):
    def test_what_could_move_the_cursor_or_reorder_a_line_is_shown_as_an_escape(self):
        cases = [
            ("plain é ü 测试", "plain é ü 测试"),
            ("a\x1b[2Jb\x07\x08\r", "a\\x1b[2Jb\\x07\\x08\\x0d"),
            ("csi\x9b", "csi\\x9b"),
            ("bad\udcff", "bad\\xff"),
            ("line\u2028para\u2029", "line\\u2028para\\u2029"),
            # Right-to-left override and isolates: the rest of the line shown reversed.
            ("report\u202etxt.exe", "report\\u202etxt.exe"),
            ("\u2066a\u2069\u200f", "\\u2066a\\u2069\\u200f"),
            ("tag\U000e0041", "tag\\U000e0041"),
        ]
        for text, shown in cases:
            with self.subTest(text=text):
                self.assertEqual(messages.visible_text(text), shown)


class Compare(unittest.TestCase):
    """Points of two sweeps are matched only when they searched the same text."""

    @staticmethod
    def run_row(path, content, count, repeat=1):
        return {"mode": "text", "series": Path(path).name, "n": "6", "m": "2", "sigma": "",
                "text": path, "text_sha256": content * 64, "word_count": "",
                "repeat": str(repeat), "pattern": "ab", "pattern_encoding": "text",
                "count": str(count), "milliseconds": "1", "match_position": "0",
                "alignments": "5", "expected_per_alignment": "1.2", "exit_status": "0"}

    def test_texts_of_one_name(self):
        same = self.run_row("/a/corpus.txt", "1", 7)
        cases = [
            # (rows of A, rows of B, points matched, only in A, only in B, counts)
            ("another text of the same name",
             [same], [self.run_row("/b/corpus.txt", "2", 9)], 0, 1, 1, None),
            ("the same text in another folder",
             [same], [self.run_row("/b/corpus.txt", "1", 7)], 1, 0, 0, "equal"),
            ("two texts of one name in a sweep",
             [same, self.run_row("/b/corpus.txt", "2", 9)],
             [self.run_row("/c/corpus.txt", "2", 9)], 1, 1, 0, "equal"),
        ]
        for what, rows_a, rows_b, matched, only_a, only_b, counts in cases:
            with self.subTest(what):
                result = comparison.compare(rows_a, rows_b)
                self.assertEqual((len(result["points"]), len(result["only_a"]),
                                  len(result["only_b"])), (matched, only_a, only_b))
                self.assertFalse(result["counts_differ"])
                for point in result["points"]:
                    self.assertEqual((point["a"]["runs"], point["b"]["runs"]), (1, 1))
                    self.assertEqual(point["counts"]["state"], counts)


class Version(unittest.TestCase):
    def test_project_line(self):
        self.assertEqual(version_from_cmake("project(seekmark VERSION 1.2.3 LANGUAGES CXX)"),
                         "1.2.3")
        self.assertIsNone(version_from_cmake("project(other VERSION 1.0)"))


if __name__ == "__main__":
    unittest.main()
