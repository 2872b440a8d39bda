"""Unit tests of what makes a sweep's results publishable: absent patterns and the
cost of a full scan, spread and outliers, the LaTeX table (compiled by pdflatex
when it is installed), and the comparison of two sweeps.

  python3 publish_test.py <folder holding the seekmark_sweep package>
"""

import itertools
import json
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv.pop(1))

# pylint: disable=wrong-import-position
from seekmark_sweep import absent, comparison, latex, records, stats, texts


def naive_search(text, pattern):
    """The brute-force search as seekmark does it: alignments left to right, bytes
    left to right, one comparison per byte compared, the next alignment at the
    first mismatch. (count, alignments examined, match position or None)."""
    n, m = len(text), len(pattern)
    count = 0
    for start in range(n - m + 1):
        for j in range(m):
            count += 1
            if text[start + j] != pattern[j]:
                break
        else:
            return count, start + 1, start
    return count, max(n - m + 1, 0), None


def uniform_text(seed, n, sigma):
    return b"".join(texts.uniform_chunks(seed, n, sigma))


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
                    count, examined, found = naive_search(text, made)
                    self.assertIsNone(found)
                    self.assertEqual(examined, len(text) - m + 1)
                    self.assertEqual(count, absent.full_scan_comparisons(text, made))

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


def summary_row(series, **changes):
    row = {"mode": "text", "series": series, "n": 1000, "m": 4, "sigma": "",
           "word_count": "", "runs": 5, "failures": 0, "ms_median": 12.5, "ms_min": 10,
           "ms_max": 147, "ms_mad": 1.5, "outliers": 1, "ns_per_comparison": 1.25,
           "alignments": 997,
           "comparisons_per_alignment": 1.0345, "expected_per_alignment": 1.0301,
           "ratio": 1.0043}
    row.update(changes)
    return row


HOSTILE_NAMES = ["& % $ # _ { } ~ ^ \\", "a--b---c ,,x `` '' !` ?` << >> | \"q\"",
                 "\\input{secret}", "\\immediate\\write18{touch pwned}", "tab\there\nline",
                 "not utf-8 \udc80\udcff", "é中 σ=2", "}{", "\\", "{", "^^5c", "~/x", "%\\end",
                 "\\catcode`\\&=11", "\\def\\x{y}\\x", "$x^2$", "\x00\x7f"]


def unescaped(text):
    """The inverse of latex.escaped, to show that nothing is lost."""
    tokens = sorted(((value, key) for key, value in latex.PRINTED.items()),
                    key=lambda pair: -len(pair[0]))
    out, at = [], 0
    while at < len(text):
        boxed = re.match(r"\\fbox\{\\ttfamily (U\+)?([0-9A-F]+)\}", text[at:])
        if boxed:
            code = int(boxed.group(2), 16)
            out.append(chr(code) if boxed.group(1) or code < 0x80 else chr(0xDC00 + code))
            at += boxed.end()
            continue
        for value, key in tokens:
            if text.startswith(value, at):
                out.append(key)
                at += len(value)
                break
        else:
            out.append(text[at])
            at += 1
    return "".join(out)


class Latex(unittest.TestCase):
    def test_names_are_printed_as_they_are_and_never_run(self):
        commands = {r"\&", r"\%", r"\$", r"\#", r"\_", r"\{", r"\}", r"\textasciitilde",
                    r"\textasciicircum", r"\textbackslash", r"\textless", r"\textgreater",
                    r"\textbar", r"\textquotesingle", r"\textasciigrave", r"\sigma",
                    r"\fbox", r"\ttfamily", r"\char"}
        rng = random.Random(8)
        alphabet = "&%$#_{}~^\\<>|\"'`-,!?σé\n\t\x00\udc80 azAZ09=/."
        names = HOSTILE_NAMES + ["".join(rng.choice(alphabet) for _ in range(12))
                                 for _ in range(300)]
        for name in names:
            with self.subTest(name=name):
                text = latex.escaped(name)
                self.assertEqual(unescaped(text), name)
                self.assertTrue(all(0x20 <= ord(c) < 0x7f for c in text), text)
                self.assertTrue(set(re.findall(r"\\[A-Za-z]+|\\.", text)) <= commands, text)
                bare = re.sub(r"\\[{}]", "", text)
                self.assertEqual(bare.count("{"), bare.count("}"), text)
                self.assertNotIn("--", text)
                # Not even those that OT1 fonts print as other glyphs (< as ¡).
                self.assertNotRegex(re.sub(r"\\.|\$\\sigma\$", "", text),
                                    r"[&%#_^~$<>|\"'`]")

    def test_numbers_are_aligned_right_and_ranges_get_dashes(self):
        cases = [("12.5", "12.5"), ("-", "--"), ("10-147", "10--147"),
                 ("0.9876", "0.9876"), ("7 words", "7 words"), ("1e+06", "1e+06")]
        for cell, expected in cases:
            with self.subTest(cell=cell):
                self.assertEqual(latex.number_cell(cell), expected)
        table = latex.latex_table([summary_row("σ=2", mode="uniform", sigma=2),
                                   summary_row("x, words", m="", word_count=7,
                                               ms_median="", ms_min="", ms_max="",
                                               ms_mad="")])
        lines = table.splitlines()
        self.assertIn(r"\begin{tabular}{lrrrrrrrrrr}", lines)
        self.assertEqual([line for line in lines if line.endswith("rule")],
                         [r"\toprule", r"\midrule", r"\bottomrule"])
        self.assertIn(r"$\sigma$=2 & 1000 & 4 & 5 & 0 & 12.5 & 10--147 & 1.5 & 1.0345 & 1.0301 "
                      r"& 1.0043 \\", lines)
        self.assertIn(r"x,{} words & 1000 & 7 words & 5 & 0 & -- & -- & -- & 1.0345", table)

    def test_a_paper_compiles_the_table(self):
        pdflatex = shutil.which("pdflatex")
        if not pdflatex:
            self.skipTest("pdflatex is not installed (Debian: texlive-latex-recommended)")
        rows = [summary_row(name) for name in HOSTILE_NAMES]
        rows.append(summary_row("dictionary.txt, words", mode="words", m="", word_count=7,
                                failures=5, ms_median="", ms_min="", ms_max="",
                                comparisons_per_alignment="", ratio=""))
        with tempfile.TemporaryDirectory() as folder:
            place = Path(folder)
            (place / "table.tex").write_text(latex.latex_table(rows), encoding="ascii")
            # If a name became \input{secret}, this would stop the compilation.
            (place / "secret.tex").write_text("\\errmessage{a name was run}\n")
            (place / "paper.tex").write_text(
                "\\documentclass{article}\n\\usepackage{booktabs}\n\\tracinglostchars=2\n"
                "\\begin{document}\n\\input{table}\n\\end{document}\n")
            # Shell escape on, so that a \write18 that got through would run.
            done = subprocess.run([pdflatex, "-shell-escape", "-interaction=nonstopmode",
                                   "-halt-on-error", "paper.tex"], cwd=place,
                                  capture_output=True, check=False, timeout=120)
            log = (place / "paper.log").read_text(encoding="latin-1")
            self.assertEqual(done.returncode, 0, log[-3000:])
            self.assertTrue((place / "paper.pdf").is_file())
            self.assertNotIn("Missing character", log)
            self.assertFalse((place / "pwned").exists())


def run_row(repeat, count, ms, **changes):
    row = {"mode": "uniform", "series": "σ=2", "n": "1000", "m": "4", "sigma": "2",
           "text": "", "text_sha256": "aa11", "word_count": "", "repeat": str(repeat),
           "pattern": "abab", "pattern_encoding": "text", "count": str(count),
           "milliseconds": str(ms), "match_position": "", "alignments": "997",
           "expected_per_alignment": "1.875", "exit_status": "0", "message": ""}
    row.update(changes)
    return row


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
        markdown = comparison.markdown_table(result)
        table = [line for line in markdown.splitlines() if line.startswith("|")]
        self.assertEqual(len(table), 3)
        self.assertEqual(len(re.findall(r"(?<!\\)\|", table[2])), len(comparison.HEADINGS) + 1)
        self.assertIn(r"\`y\` \*z\* \\", table[2])
        self.assertIn("counts equal in all 1 runs", markdown)
        text = records.json_text(result)
        text.encode("utf-8")
        self.assertEqual(json.loads(text)["points"][0]["series"], name)
        self.assertFalse(json.loads(text)["counts_differ"])


if __name__ == "__main__":
    unittest.main()
