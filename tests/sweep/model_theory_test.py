"""Tests of the theory for given texts: the exact mean and spread of a full
scan's cost over the patterns cut from a text, and the order-k Markov model,
each against a brute-force computation written here from the definitions.

  python3 tests/sweep/model_theory_test.py [Class ...]
"""

import math
import random
import statistics
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
sys.dont_write_bytecode = True

# pylint: disable=wrong-import-position
from seekmark_sweep.model import exact, markov, stats, texts

FORBIDDEN = b"\x00\x0a\x0d"


def scan_cost(text, pattern):
    """Byte comparisons of a left-to-right search that visits every alignment and
    stops at the first mismatch (or after m bytes)."""
    m = len(pattern)
    total = 0
    for i in range(len(text) - m + 1):
        j = 0
        while True:
            total += 1
            if text[i + j] != pattern[j] or j == m - 1:
                break
            j += 1
    return total


def sweep_starts(text, m):
    """The starts a pattern may be cut from, by the definition: m bytes without
    NUL, LF or CR that do not end in a blank."""
    return [s for s in range(len(text) - m + 1)
            if not any(b in FORBIDDEN for b in text[s:s + m]) and text[s + m - 1] != 0x20]


def brute_moments(text, m, starts):
    """(mean, population sd) of the cost over the patterns cut at starts, per
    alignment."""
    costs = [scan_cost(text, text[s:s + m]) for s in starts]
    alignments = len(text) - m + 1
    return statistics.fmean(costs) / alignments, statistics.pstdev(costs) / alignments


def random_text(seed, n, alphabet):
    rng = random.Random(seed)
    return bytes(rng.choice(alphabet) for _ in range(n))


EXACT_CASES = [
    # (name, text, lengths)
    ("word with repeats", b"abracadabra", range(1, 12)),
    ("one letter", b"a" * 40, [1, 2, 7, 40]),
    ("period three", b"abcabcabcabcabd", [1, 3, 4, 6, 9]),
    ("two letters", random_text(1, 90, b"ab"), [1, 2, 5, 8, 13]),
    ("blanks end pieces", b"a b a b aa b a  bb a b", [1, 2, 3, 5]),
    ("forbidden bytes", b"ab\nab\x00aba\rb ab abab\r\nabba\x00", [1, 2, 3, 4, 6]),
    ("many symbols", random_text(2, 200, b"abc \n\x00\r\xff"), [1, 2, 3, 5, 9]),
    ("high bytes", random_text(3, 150, bytes(range(200, 256))), [1, 2, 4]),
]


class ExactMoments(unittest.TestCase):
    """moments() against the mean and spread over every window, brute force."""

    def check(self, text, lengths, found, starts_of=sweep_starts):
        for m in lengths:
            with self.subTest(m=m):
                starts = starts_of(text, m)
                if not starts:
                    self.assertIsNone(found[m])
                    continue
                mean, sd = brute_moments(text, m, starts)
                self.assertEqual(found[m].starts, len(starts))
                self.assertEqual(found[m].alignments, len(text) - m + 1)
                self.assertAlmostEqual(found[m].per_alignment, mean, delta=1e-9)
                self.assertAlmostEqual(found[m].sd_per_alignment, sd, delta=1e-9)

    def test_against_every_window(self):
        for name, text, lengths in EXACT_CASES:
            with self.subTest(name):
                self.check(text, lengths, exact.moments(text, lengths))

    def test_one_length_at_a_time_agrees(self):
        # Lengths share one sort: each alone must give the same sums.
        text = random_text(4, 300, b"ab \ncd")
        together = exact.moments(text, [2, 5, 11, 17])
        for m in (2, 5, 11, 17):
            self.assertEqual(exact.moments(text, [m])[m], together[m])

    def test_given_starts(self):
        text = random_text(5, 120, b"ab\n ")
        cases = [
            ("every alignment", lambda m: range(len(text) - m + 1)),
            ("every third", lambda m: list(range(0, len(text) - m + 1, 3))),
            ("the last only", lambda m: [len(text) - m]),
            ("none", lambda m: []),
        ]
        for name, rule in cases:
            with self.subTest(name):
                lengths = [1, 4, 9]
                found = exact.moments(text, lengths, starts=rule)
                self.check(text, lengths, found, lambda text, m, rule=rule: list(rule(m)))

    def test_long_patterns(self):
        # Depths past one byte (LCPs over 255) are stored differently.
        text = b"ab" * 140 + b"abb" + b"ab" * 10
        lengths = [3, 255, 256, 270]
        self.check(text, lengths, exact.moments(text, lengths))

    def test_lengths_past_the_text(self):
        found = exact.moments(b"abc", [3, 4, 10])
        self.assertIsNone(found[4])
        self.assertIsNone(found[10])
        self.assertEqual(found[3].starts, 1)
        self.assertEqual(exact.moments(b"", [1]), {1: None})
        self.assertEqual(exact.moments(b"\n\n\n\n", [1, 2]), {1: None, 2: None})

    def test_refusals(self):
        for lengths in ([0], [1, 512], [-3]):
            with self.subTest(lengths=lengths), self.assertRaises(ValueError):
                exact.moments(b"abc", lengths)
        with self.assertRaises(ValueError):
            exact.moments(b"abcdef", [2], starts=lambda m: [5])   # no 2 bytes fit there

    def test_progress(self):
        seen = []
        exact.moments(random_text(6, 5000, b"abcd"), [2, 8], progress=seen.append)
        self.assertEqual(seen[0], 0.0)
        self.assertEqual(seen[-1], 1.0)
        self.assertEqual(seen, sorted(seen))

    def test_peak_memory_estimate(self):
        small, large = exact.peak_memory(10**6, 8), exact.peak_memory(10**7, 8)
        self.assertGreater(large, small)
        self.assertGreater(exact.peak_memory(10**7, 48), large)
        # Knowing the most common byte can only lower the estimate of the sort.
        self.assertLessEqual(exact.peak_memory(10**7, 48, most_common=10**6),
                             exact.peak_memory(10**7, 48))


class CutStarts(unittest.TestCase):
    """V_m: what the sweep may cut a pattern from."""

    def test_definition(self):
        for name, text, lengths in EXACT_CASES:
            for m in lengths:
                with self.subTest(name, m=m):
                    self.assertEqual(list(exact.cut_starts(text, m)), sweep_starts(text, m))

    def test_the_sweep_cuts_only_there_and_everywhere_there(self):
        text = b"ab cd\nefg h\x00ij kl\rmnop q"
        for m in (1, 2, 3, 4):
            with self.subTest(m=m):
                allowed = {text[s:s + m] for s in exact.cut_starts(text, m)}
                rng, windows = random.Random(m), texts.pattern_windows(text, m)
                drawn = {texts.pattern_from_text(rng, text, m, windows) for _ in range(3000)}
                self.assertEqual(drawn, allowed)


def brute_markov(text, k, pattern):
    """(sum over j < m of pi(pattern[0, j)), lowest order used), from the model's
    definition with plain counting over lists of substrings."""
    n, size = len(text), k + 1
    grams = [text[i:i + size] for i in range(n - size + 1)]

    def pi_short(word):
        return sum(1 for g in grams if g.startswith(word)) / len(grams)

    def q(context, byte):
        for order in range(len(context), -1, -1):
            u = context[len(context) - order:]
            longer = [text[i:i + order + 1] for i in range(n - order)]
            followed = sum(1 for g in longer if g[:order] == u)
            if followed:
                return sum(1 for g in longer if g == u + bytes([byte])) / followed, order
        raise AssertionError("order 0 always has a context")

    total, lowest = 0.0, k
    for j in range(len(pattern)):
        word = pattern[:j]
        if j <= size:
            value = pi_short(word)
        else:
            value = pi_short(word[:size])
            for t in range(size, j):
                factor, order = q(word[t - k:t], word[t])
                if value:
                    lowest = min(lowest, order)
                value *= factor
        total += value
    return total, lowest


MARKOV_TEXT = b"the cat sat on the mat; the hat sat on the cat. that is that."


class Markov(unittest.TestCase):
    """The order-k model against the brute-force computation above."""

    def test_against_brute_force(self):
        rng = random.Random(7)
        cut = [MARKOV_TEXT[s:s + m] for s, m in ((0, 12), (5, 20), (30, 25), (40, 3))]
        made = [bytes(rng.choice(b"the act") for _ in range(15)) for _ in range(6)]
        cases = [
            ("cut", cut),
            ("made of the text's letters", made),
            ("unseen letter", [b"the dog sat", b"zzz", b"thez cat"]),
            ("context seen only at the end", [b"at.that", b"t.the cat"]),
            ("short", [b"", b"t", b"th"]),
        ]
        for order in range(6):
            model = markov.MarkovModel(MARKOV_TEXT, order)
            for name, patterns in cases:
                for pattern in patterns:
                    with self.subTest(name, order=order, pattern=pattern):
                        value, lowest = brute_markov(MARKOV_TEXT, order, pattern)
                        found = model.expectation(pattern)
                        self.assertAlmostEqual(found.per_alignment, value, delta=1e-12)
                        if value and pattern:
                            self.assertEqual(found.order, lowest)

    def test_back_off_orders(self):
        # "abcabcxyz", order 2: the context "yz" ends the text, so nothing ever
        # follows it, nor "z": the factor after "xyz" comes from byte counts.
        cases = [
            (b"abcabcxyz", 2, b"xyzab", 0),
            (b"abcabcxyz", 2, b"abcab", 2),
            (b"abcabcxyz", 2, b"abc", 2),     # no factor: the marginal only
            (b"abxab", 2, b"abxab", 2),       # "bx" was followed: no back-off
            (b"aab", 3, b"aab", 2),          # a text shorter than 4: order 2 at most
            (b"aab", 3, b"aabaa", 0),        # "ab" ends the text, so does "b"
        ]
        for text, order, pattern, lowest in cases:
            with self.subTest(text=text, order=order, pattern=pattern):
                found = markov.MarkovModel(text, order).expectation(pattern)
                self.assertEqual(found.order, lowest)
                self.assertAlmostEqual(found.per_alignment,
                                       brute_markov(text, min(order, len(text) - 1), pattern)[0],
                                       delta=1e-12)

    def test_order_zero_is_the_zero_order_model(self):
        rng = random.Random(8)
        text = random_text(9, 3000, b"abcde \n\x00\xff")
        model = markov.MarkovModel(text, 0)
        frequency = texts.frequencies(text, range(256))
        patterns = [bytes(rng.choice(b"abcdefz \xff") for _ in range(rng.randrange(40)))
                    for _ in range(200)]
        for pattern in patterns:
            self.assertAlmostEqual(model.expectation(pattern).per_alignment,
                                   stats.zero_order_expectation(frequency, pattern), delta=1e-12)

    def test_edges(self):
        self.assertEqual(markov.MarkovModel(b"", 3).expectation(b"abc").per_alignment, 1.0)
        self.assertEqual(markov.MarkovModel(b"abc", 3).expectation(b"").per_alignment, 0.0)
        self.assertEqual(markov.MarkovModel(b"abc", 5).table_order, 2)
        with self.assertRaises(ValueError):
            markov.MarkovModel(b"abc", -1)

    def test_a_text_the_model_describes_exactly(self):
        # Each byte of a cycle follows from the one before: the order-1 model
        # predicts what a full scan of the cycle costs, up to the text's ends.
        text = b"abcdefgh" * 500
        model = markov.MarkovModel(text, 1)
        for m in (2, 5, 8):
            pattern = text[3:3 + m]
            measured = scan_cost(text, pattern) / (len(text) - m + 1)
            self.assertAlmostEqual(model.expectation(pattern).per_alignment, measured, delta=1e-3)

    def test_gram_counts(self):
        text = random_text(10, 500, b"ab\x00\xff")
        for length in range(1, 11):
            with self.subTest(length=length):
                expected = {}
                for i in range(len(text) - length + 1):
                    expected[text[i:i + length]] = expected.get(text[i:i + length], 0) + 1
                self.assertEqual(dict(markov.gram_counts(text, length)), expected)


if __name__ == "__main__":
    unittest.main()
