"""Unit tests of the pure model: axes and ranges, alphabets and texts, theory,
the plan and its shards, absent patterns, pooled statistics and the comparison
of two sweeps.

  python3 model_test.py [Class ...]
"""

import itertools
import json
import random
import re
import unittest
from pathlib import Path
from support import reference_search

# pylint: disable=wrong-import-position
from seekmark_sweep.errors import UsageError
from seekmark_sweep.export import as_json, as_markdown
from seekmark_sweep.export.table import plain_table
from seekmark_sweep.model import absent, axes, comparison, stats, texts
from seekmark_sweep.model import plan as plans
from seekmark_sweep.model.modes import Mode, Patterns
from seekmark_sweep.store import checks, runs
from seekmark_sweep.store.summary import summary_rows


def uniform_text(seed, n, sigma):
    return b"".join(texts.uniform_chunks(seed, n, sigma))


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
        row, = summary_rows([({"mode": "uniform", "series": "σ=2", "n": 400, "m": 3,
                                       "sigma": 2, "word_count": ""}, pooled)])
        self.assertEqual(row["ns_per_comparison"], "")
        self.assertIn("σ=2", plain_table([row]))
        self.assertIsNone(json.loads(as_json.end_table([row]))[0]["ns_per_comparison"])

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
            (plans.Axes(), "nothing to sweep"),
            (plans.Axes(alphabets=[2], pattern_lengths=[4]), "--text-lengths"),
            (plans.Axes(worst_case=True, text_lengths=[10]), "--pattern-lengths"),
            (plans.Axes(word_counts=[2]), "--texts"),
            (plans.Axes(texts=["/t"]), "--pattern-lengths or --word-counts"),
            (plans.Axes(alphabets=[2], text_lengths=[10], pattern_lengths=[11]), "longer"),
            (plans.Axes(texts=["/t"], pattern_lengths=[3], text_lengths=[101]), "101"),
        ]
        for given, words in cases:
            with self.subTest(words=words):
                with self.assertRaisesRegex(UsageError, words):
                    plans.groups(given, {"/t": 100})

    def test_counts_past_32_bits_are_planned(self):
        # seekmark counts in 64 bits: a^(10^8) with a^31b costs 3,199,999,008 comparisons.
        grid = plans.groups(plans.Axes(worst_case=True, text_lengths=[10**8],
                                       pattern_lengths=[32, 511]), {})
        self.assertEqual([point.m for point in grid[0][2]], [32, 511])
        self.assertGreater(plans.worst_count(grid[0][0], 10**8, 32), 2**31)

    def test_grid_order_and_text_lengths_of_own_texts(self):
        plan = plans.groups(plans.Axes(alphabets=[2, 4], worst_case=True, text_lengths=[50, 100],
                                     pattern_lengths=[3, 5], texts=["/t"], word_counts=[2]),
                           {"/t": 100})
        self.assertEqual([(series.label, n) for series, n, _ in plan],
                         [("σ=2", 50), ("σ=2", 100), ("σ=4", 50), ("σ=4", 100),
                          ("worst case", 50), ("worst case", 100), ("t", 50), ("t", 100),
                          ("t, words", 50), ("t, words", 100)])
        self.assertEqual([point.m for point in plan[0][2]], [3, 5])
        self.assertEqual([point.words for point in plan[-1][2]], [2])
        alone = plans.groups(plans.Axes(texts=["/t"], pattern_lengths=[3]), {"/t": 100})
        self.assertEqual([n for _, n, _ in alone], [100])


class Plans(unittest.TestCase):
    def plan(self, axes, repeat=1, free_texts=None):
        return plans.Plan(plans.groups(axes, free_texts or {}), repeat, keep_texts=True)

    def test_cost_and_refusal(self):
        small = self.plan(plans.Axes(worst_case=True, text_lengths=[1000], pattern_lengths=[2]))
        self.assertEqual(small.runs, 1)
        self.assertIsNone(plans.refusal(small, free=10**9))
        self.assertIn("of disk", plans.refusal(small, free=10))
        self.assertIsNone(plans.refusal(small, free=None))
        self.assertEqual(small.default_timeout(), plans.MIN_TIMEOUT)
        huge = self.plan(plans.Axes(alphabets=list(range(2, 257)), text_lengths=[1000],
                                   pattern_lengths=list(range(1, 512))), repeat=3)
        self.assertEqual(huge.runs, 390915)
        self.assertIn("more than 24 h", plans.refusal(huge, free=10**12))
        long_run = self.plan(plans.Axes(worst_case=True, text_lengths=[10**7],
                                       pattern_lengths=[200]))
        self.assertGreater(long_run.default_timeout(), 10 * 4)
        self.assertEqual(plans.duration(59), "0 h 01 min")
        self.assertEqual(plans.duration(3600 * 25 + 1), "25 h 01 min")
        data = small.as_data()
        self.assertEqual(data["points"][0]["mode"], "worst-case")
        json.dumps(data)

    def test_binary_runs_without_kept_texts_are_said_to_be_unreplayable(self):
        axes = plans.Axes(binary=True, alphabets=[2], text_lengths=[10**6],
                         pattern_lengths=[4, 8])
        cases = [(axes, False, "6.0 MB"),
                 (axes, True, None),
                 (plans.Axes(alphabets=[2], text_lengths=[10**6], pattern_lengths=[4]), False,
                  None)]
        for axes, keep, said in cases:
            with self.subTest(keep=keep, binary=axes.binary):
                plan = plans.Plan(plans.groups(axes, {}), 3, keep_texts=keep)
                described = plans.describe(plan, 10**12, 60)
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
        return plans.Plan(plans.groups(plans.Axes(
            alphabets=[2, 16], worst_case=True, text_lengths=[10**3, 10**7],
            pattern_lengths=[2, 30, 200]), {}), repeat)

    def test_shards_cover_every_point_once_and_take_about_the_same_time(self):
        plan = self.plan()
        for count in (1, 2, 3, 7, len(plan.points)):
            with self.subTest(shards=count):
                dealt = plans.deal(plan, count)
                self.assertEqual(sorted(i for indices in dealt for i in indices),
                                 list(range(len(plan.points))))
                self.assertEqual(dealt, plans.deal(self.plan(), count))   # same everywhere
                loads = [sum(plans.run_seconds(plan.points[i]) for i in indices)
                         for indices in dealt]
                longest = max(plans.run_seconds(point) for point in plan.points)
                self.assertLessEqual(max(loads) - min(loads), longest)
                chosen = [plans.shard_of(plan, k, count)[0] for k in range(1, count + 1)]
                self.assertEqual(sum(part.runs for part in chosen), plan.runs)

    def test_shard_numbers(self):
        self.assertEqual(plans.parse_shard("3/8"), (3, 8))
        for text in ("0/3", "4/3", "3", "a/b", "1/3/4", "-1/3", "1/0", "١/٣", "1/99999999"):
            with self.subTest(text=text):
                with self.assertRaises(UsageError):
                    plans.parse_shard(text)
        with self.assertRaisesRegex(UsageError, "at most 18 shards"):
            plans.shard_of(self.plan(), 1, 19)

    def test_a_recorded_plan_reads_back_as_the_same_plan(self):
        plan = self.plan()
        data = json.loads(json.dumps(plan.as_data()))
        again = plans.from_data(data, "meta.json")
        self.assertEqual(again.groups, plan.groups)
        self.assertEqual(plans.plan_hash(data), plans.plan_hash(again.as_data()))
        self.assertNotEqual(plans.plan_hash(data), plans.plan_hash(self.plan(3).as_data()))
        first = data["points"][0]
        cases = [("sigma", None, "needs a sigma"), ("m", 2000, "out of range"),
                 ("series", "σ=3", "names the series"), ("mode", "text", "needs a text"),
                 ("word_count", 3, "either m or a word count")]
        for key, value, message in cases:
            with self.subTest(key=key):
                edited = dict(data, points=[dict(first, **{key: value})])
                with self.assertRaisesRegex(UsageError, message):
                    plans.from_data(edited, "meta.json")
        with self.assertRaisesRegex(UsageError, "twice"):
            plans.from_data(dict(data, points=[first, first]), "meta.json")

    def test_a_recorded_plan_keeps_the_kind_of_pattern_of_a_text(self):
        # A resumed or merged sweep of absent patterns must not go on with cut ones.
        for kind in Patterns:
            with self.subTest(kind=kind.value):
                plan = plans.Plan(plans.groups(plans.Axes(
                    texts=["/data/t.txt"], pattern_lengths=[2, 5], patterns=kind),
                    {"/data/t.txt": 1000}), 2)
                data = json.loads(json.dumps(plan.as_data()))
                again = plans.from_data(data, "meta.json")
                self.assertEqual(again.groups, plan.groups)
                self.assertEqual([point.series.patterns for point in again.points],
                                 [kind, kind])
                self.assertEqual(plans.plan_hash(data), plans.plan_hash(again.as_data()))
                first = data["points"][0]
                for value in ("sideways", None):
                    with self.assertRaisesRegex(UsageError, "plan point 1"):
                        plans.from_data(dict(data, points=[dict(first, patterns=value)]),
                                       "meta.json")


    def test_recorded_runs_find_their_point_among_points_of_other_lengths(self):
        # Binary mode included: its points differ only in n.
        for chosen in (plans.Axes(binary=True, alphabets=[2], text_lengths=[1000, 2000],
                                  pattern_lengths=[3]),
                       plans.Axes(alphabets=[2], text_lengths=[1000, 2000], pattern_lengths=[3])):
            with self.subTest(binary=chosen.binary):
                plan = plans.Plan(plans.groups(chosen, {}), 1)
                rows = [{"mode": point.series.mode, "series": point.series.label, "text": "",
                         "n": point.n, "m": 3, "word_count": "", "repeat": 1, "count": 5}
                        for point in plan.points]
                done, failed = plans.recorded_runs(plan, rows, "runs.csv")
                self.assertEqual(sorted(done), [(k, 1) for k in range(len(rows))])
                self.assertEqual(failed, {})
                last = len(rows) - 1
                done, _ = plans.recorded_runs(plan, rows[last:], "runs.csv", chosen={last})
                self.assertEqual(list(done), [(last, 1)])

    def test_runs_kept_by_a_resume_are_written_back_as_recorded(self):
        # A resumed sweep writes the runs it read back to runs.csv again.
        for mode, kind in ((Mode.TEXT, Patterns.ABSENT), (Mode.TEXT, Patterns.CUT),
                           (Mode.UNIFORM, None)):
            with self.subTest(mode=mode.value, kind=kind):
                written = runs.as_written({"mode": mode, "pattern_kind": kind, "n": 9})
                self.assertEqual(written, {"mode": mode.value, "n": 9,
                                           "pattern_kind": kind.value if kind else None})
                self.assertIs(checks.check_pattern_kind(written["pattern_kind"] or ""), kind)


class AbsentPatterns(unittest.TestCase):
    def test_absent_patterns_are_fully_scanned_at_the_predicted_cost(self):
        # (text, m, symbols, last symbols): the text's own alphabet first, then
        # wider symbols when every ending of the alphabet occurs.
        wide = texts.pattern_symbols(256)
        prose = (b"the quick brown fox jumps over the lazy dog; " * 40
                 + b"a b c d\nab ba\n" * 10)
        cases = [(uniform_text("a", 3000, sigma), m, texts.pattern_symbols(sigma))
                 for sigma in (2, 3, 4, 26) for m in (1, 2, 3, 5, 8, 13)]
        cases += [(prose, m, (bytes(set(prose) - {10}), bytes(set(prose) - {10, 32})))
                  for m in (1, 2, 4, 9, 30)]
        cases += [(b"ab" * 40 + b"aa", 4, (b"ab", b"ab"))]
        rng = random.Random(11)
        for text, m, (anywhere, last) in cases:
            windows = texts.pattern_windows(text, m)
            for _ in range(4):
                cut = texts.pattern_from_text(rng, text, m, windows)
                with self.subTest(text=text[:12], m=m, cut=cut):
                    made = absent.absent_pattern(text, cut, anywhere, last, rng)
                    if made is None:
                        made = absent.absent_pattern(text, cut, *wide, rng=rng)
                    self.assertEqual(len(made), m)
                    self.assertNotIn(made, text)
                    changed = [j for j in range(m) if made[j] != cut[j]]
                    self.assertTrue(changed)
                    kept = changed[0]
                    self.assertEqual(made[:kept], cut[:kept])
                    self.assertTrue(set(made[kept:]) <= set(anywhere) | set(wide[0]))
                    self.assertNotIn(made[-1], b" \x00\n\r")
                    count, examined, found = reference_search(text, made)
                    self.assertIsNone(found)
                    self.assertEqual(examined, len(text) - m + 1)
                    self.assertEqual(count, absent.full_scan_comparisons(text, made))

    def test_endings_after_a_prefix_are_every_ending_that_follows_it(self):
        # Prefixes that cannot overlap themselves are gathered by one regular
        # expression scan, the others occurrence by occurrence: both must give what
        # a plain look at every window gives, with and without a limit.
        rng = random.Random(3)
        text = bytes(rng.choice(b"ab c") for _ in range(3000)) + b"aa"
        for prefix, k in ((b"ab", 1), (b"aba", 1), (b"a", 2), (b"aa", 2), (b" c", 3)):
            m = len(prefix) + k
            starts = [s for s in range(len(text) - m + 1) if text.startswith(prefix, s)]
            every = {text[s + len(prefix):s + m] for s in starts}
            choices = [b"ab c"] * k
            with self.subTest(prefix=prefix, k=k):
                self.assertEqual(absent.endings_after(text, prefix, k, m, 4 ** k, choices, None),
                                 (every, True))
                limited, complete = absent.endings_after(text, prefix, k, m, 4 ** k,
                                                         choices, 5)
                self.assertEqual(limited, {text[s + len(prefix):s + m] for s in starts[:5]})
                self.assertEqual(complete, len(starts) <= 5 or len(limited) == 4 ** k)

    def test_the_fewest_last_bytes_change(self):
        # Brute force over every pattern that keeps more of the cut one: none of
        # them may be absent.
        rng = random.Random(5)
        for sigma, m in ((2, 3), (2, 6), (3, 4), (4, 3)):
            text = uniform_text("few", 400, sigma)
            symbols = texts.alphabet(sigma)
            for _ in range(5):
                cut = texts.pattern_from_text(rng, text, m, texts.pattern_windows(text, m))
                made = absent.absent_pattern(text, cut, symbols, rng=rng)
                if made is None:
                    continue
                kept = next(j for j in range(m) if made[j] != cut[j])
                for more in range(kept + 1, m + 1):
                    rest = m - more
                    endings = [bytes(e) for e in itertools.product(symbols, repeat=rest)]
                    with self.subTest(sigma=sigma, cut=cut, more=more):
                        self.assertTrue(all(cut[:more] + e in text for e in endings))

    def test_changed_bytes_stay_within_the_symbols(self):
        text = b"abcabcabd" * 20
        rng = random.Random(3)
        for _ in range(50):
            made = absent.absent_pattern(text, b"abc", b"abcd ", b"abcd", rng)
            self.assertNotIn(made, text)
            self.assertTrue(set(made) <= set(b"abcd "))
            self.assertNotEqual(made[-1:], b" ")

    def test_the_same_seed_gives_the_same_pattern_and_no_seed_the_first(self):
        text = uniform_text("seed", 20000, 4)
        cut = text[100:110]
        one, two = random.Random(42), random.Random(42)
        self.assertEqual(absent.absent_pattern(text, cut, b"abcd", rng=one),
                         absent.absent_pattern(text, cut, b"abcd", rng=two))
        self.assertEqual(one.getstate(), two.getstate())
        # Without a random source: the first absent ending in the symbols' order.
        self.assertEqual(absent.absent_pattern(b"abcabc", b"abc", b"abcd"), b"aba")
        self.assertEqual(absent.absent_pattern(b"abcabc", b"abc", b"dcba"), b"abd")

    def test_every_absent_ending_can_be_drawn(self):
        # After "a" the text holds only "b": a, c and d are the absent endings. A
        # short text has them all gathered; a long one has a few tried by search.
        for repeats in (5, 500):
            drawn = [absent.absent_pattern(b"ab" * repeats, b"ab", b"abcd",
                                           rng=random.Random(seed)) for seed in range(300)]
            with self.subTest(repeats=repeats):
                self.assertEqual(set(drawn), {b"aa", b"ac", b"ad"})
                self.assertTrue(all(drawn.count(e) > 60 for e in set(drawn)), drawn)

    def test_when_no_absent_pattern_exists(self):
        every_byte = bytes(range(256))
        every_pair = b"aabbaba"     # aa ab bb ba
        cases = [(every_byte, b"\x05", absent.ALL_BYTES, None),
                 (every_pair, b"ab", b"ab", None),
                 (every_pair, b"ab", b"abc", b"ac"),
                 (every_pair, b"ab", b"", None),
                 (b"xyz", b"xyz", b"xyz", b"xyx"),      # only xyz is a window
                 (b"xyz", b"q", b"xyz", b"q"),          # already absent: unchanged
                 (b"xy", b"xyz", b"xyz", b"xyz")]       # longer than the text
        for text, pattern, symbols, expected in cases:
            with self.subTest(text=text[:8], pattern=pattern, symbols=symbols):
                self.assertEqual(absent.absent_pattern(text, pattern, symbols), expected)
        with self.assertRaises(ValueError):
            absent.absent_pattern(b"abc", b"")

    def test_full_scan_cost_by_hand(self):
        # N_0 = alignments, N_k = alignments whose first k bytes match.
        cases = [(b"aaaa", b"aab", 2 + 2 + 2), (b"abab", b"abc", 2 + 1 + 1),
                 (b"abcd", b"x", 4), (b"ab", b"abc", 0), (b"abc", b"abd", 1 + 1 + 1),
                 (b"", b"a", 0)]
        for text, pattern, expected in cases:
            with self.subTest(text=text, pattern=pattern):
                self.assertEqual(absent.full_scan_comparisons(text, pattern), expected)


class Spread(unittest.TestCase):
    def test_median_absolute_deviation(self):
        cases = [([], None), ([7], 0), ([1, 2, 3, 4, 100], 1), ([10, 10, 10, 13], 0),
                 ([44, 60, 147, 50, 52], 8), ([1.5, 2.5], 0.5)]
        for values, expected in cases:
            with self.subTest(values=values):
                self.assertEqual(stats.median_absolute_deviation(values), expected)

    def test_outliers_lie_beyond_five_deviations(self):
        cases = [([10, 11, 12, 11, 10, 90], [5]),          # deviation 1: reach 5
                 ([10, 11, 12, 11, 16], []),               # 16 - 11 = 5: inside
                 ([10, 11, 12, 11, 17], [4]),
                 ([3, 100, 3, 3], []),                     # too few runs to tell
                 ([20, 20, 20, 20, 21], []),               # deviation 0: one tick is usual
                 ([20, 20, 20, 20, 26, 14], [4, 5]),       # ...but six ticks are not
                 ([0, 0, 0, 0, 0], [])]
        for values, expected in cases:
            with self.subTest(values=values):
                self.assertEqual(stats.outliers(values), expected)
        self.assertEqual(stats.outliers([1.0, 1.0, 1.0, 1.0, 1.2], resolution=0.01), [4])

    def test_spread_of_a_point(self):
        self.assertEqual(stats.spread([10, 11, 12, 11, 10, 90]), {"ms_mad": 1, "outliers": 1})
        self.assertEqual(stats.spread([10, 90]), {"ms_mad": 40, "outliers": None})
        self.assertEqual(stats.spread([]), {"ms_mad": None, "outliers": None})

    def test_the_warning_names_points_and_counts(self):
        self.assertIsNone(stats.outlier_warning([("σ=2 n=1000 m=4", 0, 10)], 9.0, 2))
        said = stats.outlier_warning([("σ=2 n=1000 m=4", 2, 10), ("σ=4 n=1000 m=4", 0, 10),
                                      ("dna.txt n=5000 m=8", 1, 7)])
        self.assertIn("at 2 points", said)
        self.assertIn("σ=2 n=1000 m=4 (2 of 10 runs)", said)
        self.assertIn("dna.txt n=5000 m=8 (1 of 7 runs)", said)
        self.assertNotIn("σ=4", said)
        self.assertNotIn("load", said)
        one = stats.outlier_warning([("a", 1, 5)], 3.5, 2)
        self.assertIn("at 1 point:", one)
        self.assertIn("load average 3.50 exceeds the 2 cores", one)
        self.assertNotIn("load", stats.outlier_warning([("a", 1, 5)], 1.0, 2))
        many = stats.outlier_warning([("p%d" % k, 1, 5) for k in range(9)])
        self.assertIn("and 5 more points", many)
        self.assertTrue(stats.listing(list("abcde")).endswith("and 1 more point"))


def run_row(repeat, count, ms, **changes):
    row = {"mode": "uniform", "series": "σ=2", "n": "1000", "m": "4", "sigma": "2",
           "text": "", "text_sha256": "aa11", "word_count": "", "repeat": str(repeat),
           "pattern": "abab", "pattern_encoding": "text", "count": str(count),
           "milliseconds": str(ms), "match_position": "", "alignments": "997",
           "expected_per_alignment": "1.875", "exit_status": "0", "message": ""}
    row.update(changes)
    return row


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


class Comparison(unittest.TestCase):
    def test_points_match_and_counts_are_checked(self):
        a = [run_row(1, 1870, 10), run_row(2, 1880, 12), run_row(3, 1875, 11),
             run_row(1, 500, 4, m="8"), run_row(1, 99, 1, m="2")]
        b = [run_row(1, 1870, 20), run_row(2, 1880, 24), run_row(3, 1875, 22),
             run_row(1, 501, 9, m="8"), run_row(1, 40, 5, n="2000")]
        result = comparison.compare(a, b)
        self.assertEqual(len(result["points"]), 2)
        first, second = result["points"]
        self.assertEqual((first["m"], first["a"]["ms_median"], first["b"]["ms_median"]),
                         (4, 11, 22))
        self.assertEqual((first["a"]["ms_min"], first["b"]["ms_max"]), (10, 24))
        self.assertAlmostEqual(first["ratio"], 2.0)
        self.assertEqual(first["counts"], {"pairs": 3, "differ": 0, "state": "equal"})
        self.assertEqual(second["counts"], {"pairs": 1, "differ": 1, "state": "differ"})
        self.assertTrue(result["counts_differ"])
        self.assertEqual([(p["n"], p["m"]) for p in result["only_a"]], [(1000, 2)])
        self.assertEqual([(p["n"], p["m"]) for p in result["only_b"]], [(2000, 4)])
        self.assertIn("counts differ at 1 point ", comparison.plain_table(result))
        self.assertIn("DIFFER in 1 of 1 runs", comparison.plain_table(result))

    def test_counts_of_other_inputs_are_not_compared(self):
        cases = [("other text", dict(text_sha256="bb22"), "not comparable"),
                 ("other pattern", dict(pattern="abba"), "not comparable"),
                 ("same bytes in hex", dict(pattern="61626162", pattern_encoding="hex"),
                  "differ"),
                 ("same letters as hex", dict(pattern="abab", pattern_encoding="hex"),
                  "not comparable"),
                 ("pattern unreadable", dict(pattern="zz", pattern_encoding="hex"),
                  "not comparable"),
                 ("failed in B", dict(count="", exit_status="1"), "not comparable"),
                 ("other repeat", dict(repeat="2"), "not comparable"),
                 ("same input", {}, "differ")]
        for name, changes, state in cases:
            with self.subTest(name):
                theirs = dict(run_row(1, 101, 5), **changes)
                result = comparison.compare([run_row(1, 100, 5)], [theirs])
                self.assertEqual(result["points"][0]["counts"]["state"], state)
                self.assertEqual(result["counts_differ"], state == "differ")
                # Not "counts equal in all 0 runs".
                self.assertEqual("no counts compared" in comparison.verdict(result),
                                 state == "not comparable")

    def test_points_are_told_apart_by_sigma_text_and_words(self):
        a = [run_row(1, 10, 5), run_row(1, 10, 5, sigma="4", series="σ=4"),
             run_row(1, 10, 5, mode="text", sigma="", series="dna.txt"),
             run_row(1, 10, 5, mode="words", sigma="", series="dna.txt, words",
                     word_count="7", m="5")]
        b = [run_row(1, 10, 5, mode="text", sigma="", series="protein.txt"),
             run_row(1, 10, 5, mode="words", sigma="", series="dna.txt, words",
                     word_count="7", m="6"),
             run_row(1, 10, 5, sigma="4", series="σ=4")]
        result = comparison.compare(a, b)
        self.assertEqual([p["series"] for p in result["points"]], ["σ=4", "dna.txt, words"])
        self.assertEqual([p["series"] for p in result["only_a"]], ["σ=2", "dna.txt"])
        self.assertEqual([p["series"] for p in result["only_b"]], ["protein.txt"])

    def test_a_median_of_zero_has_no_ratio(self):
        result = comparison.compare([run_row(1, 10, 0)], [run_row(1, 10, 3)])
        self.assertIsNone(result["points"][0]["ratio"])
        self.assertIn("  -  ", comparison.plain_table(result))

    def test_exports_keep_hostile_names_in_their_cell(self):
        name = "a|b\n| x | `y` *z* \\ \udc80"
        rows = [run_row(1, 10, 5, mode="text", sigma="", series=name)]
        result = comparison.compare(rows, rows)
        markdown = as_markdown.comparison_table(result)
        table = [line for line in markdown.splitlines() if line.startswith("|")]
        self.assertEqual(len(table), 3)
        self.assertEqual(len(re.findall(r"(?<!\\)\|", table[2])), len(comparison.HEADINGS) + 1)
        self.assertIn(r"\`y\` \*z\* \\", table[2])
        self.assertIn("counts equal in all 1 runs", markdown)
        text = as_json.json_text(result)
        text.encode("utf-8")
        self.assertEqual(json.loads(text)["points"][0]["series"], name)
        self.assertFalse(json.loads(text)["counts_differ"])


if __name__ == "__main__":
    unittest.main()
