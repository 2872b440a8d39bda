"""Unit tests of what a sweep is exported as: the end table in text, Markdown,
JSON and LaTeX (compiled by pdflatex when it is installed), and the charts.

  python3 export_test.py [Class ...]
"""

import json
import random
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import support  # noqa: F401  pylint: disable=unused-import  (puts the package on the path)

# pylint: disable=wrong-import-position
from seekmark_sweep.export import as_html, as_json, as_latex, as_markdown, charts
from seekmark_sweep.export.table import plain_table
from seekmark_sweep.model import comparison, points
from seekmark_sweep.process import seekmark
from seekmark_sweep.store.summary import summary_rows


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
                self.assertEqual(seekmark.parse_report(output), expected)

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
        table = summary_rows([(f, p) for f, p, _ in summary])
        self.assertEqual(table[0]["failures"], 1)
        plain = plain_table(table).splitlines()
        self.assertEqual(len(plain), 3)
        self.assertIn("1.5000", plain[1])
        self.assertIn("2 words", plain[2])
        markdown = as_markdown.end_table(table).splitlines()
        self.assertEqual(len(markdown), 4)
        self.assertTrue(all(line.count("|") == 12 for line in markdown))

    def test_markdown_keeps_a_hostile_name_in_its_cell_as_plain_text(self):
        name = "we\nird|`$x` *b* <i>\u202e\x1b[31m"
        row = {"series": name, "n": 10, "m": 3, "runs": 1, "failures": 0, "ms_median": 1,
               "ms_min": 1, "ms_max": 1, "ms_mad": 0, "comparisons_per_alignment": 1.5,
               "expected_per_alignment": 1.5, "ratio": 1.0}
        # The end table, and the note of a merge that names hosts and CPU models.
        for text, lines, bars in [(as_markdown.end_table([row]), 3, 12),
                                  (as_markdown.markdown_cell("Note: " + name), 1, 0)]:
            with self.subTest(text=text):
                self.assertEqual(len(text.splitlines()), lines)
                body = text.splitlines()[-1]
                self.assertEqual(len(re.findall(r"(?<!\\)\|", body)), bars)
                self.assertNotRegex(body, r"(?<!\\)[`*<$]|[\x00-\x1f\u202e]")
                self.assertIn(r"we\\x0aird", body)

    def test_the_json_table_is_utf8_that_gives_back_a_name_that_is_not(self):
        name = "bad\udcff.txt"     # the byte 0xff of a file name, as read back
        text = as_json.end_table([{"series": name, "n": 10, "ratio": ""}])
        self.assertEqual(json.loads(text.encode("utf-8").decode("utf-8")),
                         [{"series": name, "n": 10, "ratio": None}])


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
    """The inverse of as_latex.escaped, to show that nothing is lost."""
    tokens = sorted(((value, key) for key, value in as_latex.PRINTED.items()),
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


def readme_rows(sigmas=(2, 4, 16), ns=(1000000,), lengths=range(1, 17), **changes):
    """Summary rows of the README's example: σ = 2, 4 and 16, n = 10^6, m = 1..16."""
    rows = []
    for sigma in sigmas:
        for n in ns:
            for m in lengths:
                expected = (1 - sigma ** -m) / (1 - 1 / sigma)
                rows.append(summary_row("σ=%d" % sigma, mode="uniform", sigma=sigma, n=n, m=m,
                                        ms_median=1234.5, ms_min=1001, ms_max=12345,
                                        ms_mad=101.5, expected_per_alignment=expected,
                                        comparisons_per_alignment=expected * 1.0123,
                                        **changes))
    return rows


def compiled(test, tables, options=""):
    """Compiles a paper that inputs each LaTeX text of tables with pdflatex (as
    often as longtable asks) and gives its log; skips without pdflatex."""
    pdflatex = shutil.which("pdflatex")
    if not pdflatex:
        test.skipTest("pdflatex is not installed (Debian: texlive-latex-recommended)")
    place = Path(tempfile.mkdtemp(prefix="seekmark-sweep-latex-"))
    test.addCleanup(shutil.rmtree, place)
    for k, text in enumerate(tables):
        (place / ("table%d.tex" % k)).write_text(text, encoding="ascii")
    # If a name became \input{secret}, this would stop the compilation.
    (place / "secret.tex").write_text("\\errmessage{a name was run}\n")
    (place / "paper.tex").write_text(
        "\\documentclass%s{article}\n\\usepackage{booktabs}\n\\usepackage{longtable}\n"
        "\\tracinglostchars=2\n\\begin{document}\nSome text before the table.\n\n%s\n"
        "\\end{document}\n" % (options, "\n\n".join("\\input{table%d}" % k
                                                     for k in range(len(tables)))))
    for _ in range(4):
        # Shell escape on, so that a \write18 that got through would run.
        done = subprocess.run([pdflatex, "-shell-escape", "-interaction=nonstopmode",
                               "-halt-on-error", "paper.tex"], cwd=place,
                              capture_output=True, check=False, timeout=120)
        log = (place / "paper.log").read_text(encoding="latin-1")
        test.assertEqual(done.returncode, 0, log[-3000:])
        if "Rerun LaTeX" not in log:
            break
    test.assertNotIn("Rerun LaTeX", log)
    test.assertFalse((place / "pwned").exists())
    return log


class Latex(unittest.TestCase):
    def test_names_are_printed_as_they_are_and_never_run(self):
        commands = {r"\&", r"\%", r"\$", r"\#", r"\_", r"\{", r"\}", r"\textasciitilde",
                    r"\textasciicircum", r"\textbackslash", r"\textless", r"\textgreater",
                    r"\textbar", r"\textquotesingle", r"\textasciigrave", r"\sigma",
                    r"\fbox", r"\ttfamily", r"\char", "\\ "}
        rng = random.Random(8)
        alphabet = "&%$#_{}~^\\<>|\"'`-,!?σé\n\t\x00\udc80 azAZ09=/.[]*"
        names = HOSTILE_NAMES + ["".join(rng.choice(alphabet) for _ in range(12))
                                 for _ in range(300)]
        for name in names:
            with self.subTest(name=name):
                text = as_latex.escaped(name)
                self.assertEqual(unescaped(text), name)
                self.assertTrue(all(0x20 <= ord(c) < 0x7f for c in text), text)
                self.assertTrue(set(re.findall(r"\\[A-Za-z]+|\\.", text)) <= commands, text)
                bare = re.sub(r"\\[{}]", "", text)
                self.assertEqual(bare.count("{"), bare.count("}"), text)
                self.assertNotIn("--", text)
                # Nothing that \\ before it, or an \item, would take as its argument.
                self.assertNotRegex(text, r"^\s*[\[*]")
                # Not even those that OT1 fonts print as other glyphs (< as ¡).
                self.assertNotRegex(re.sub(r"\\.|\$\\sigma\$|\{[\[\]*]\}", "", text),
                                    r"[&%#_^~$<>|\"'`\[\]*]")

    def test_the_readme_table_says_n_once_per_group_and_aligns_figures(self):
        table = as_latex.end_table(readme_rows())
        lines = table.splitlines()
        # n and the series head each group, not every row.
        self.assertEqual(table.count("1000000"), 3)
        self.assertEqual(len([line for line in lines if line.startswith(r"\multicolumn{")
                              and r"\itshape" in line]), 3)
        self.assertIn(r"\itshape $\sigma$=16, n~=~1000000}\\*", table)
        # Figures split at the point, ranges at the dash: m, runs, failed, then pairs.
        self.assertIn(r"\begin{longtable}{rrrr@{}lr@{--}lr@{}lr@{}lr@{}lr@{}l}", table)
        self.assertIn(r"16 & 5 & 0 & 1234 & .5 & 1001 & 12345 & 101 & .5 & ", table)
        self.assertEqual(len([line for line in lines if re.match(r"\d+ & 5 & 0 ", line)]), 48)
        # Where n varies within a group it is a column, shown where it changes.
        varied = as_latex.end_table(readme_rows(sigmas=(2,), ns=(1000, 10000), lengths=(1, 2)))
        rows = [line for line in varied.splitlines() if re.match(r"(\d+)? & \d+ & 5 ", line)]
        self.assertEqual([row.split(" & ")[:2] for row in rows],
                         [["1000", "1"], ["", "2"], ["10000", "1"], ["", "2"]])

    def test_columns_are_chosen_and_long_names_go_to_a_key(self):
        name = "[" + "x" * 200 + "*"
        rows = [summary_row(name, host="*" + "h" * 30), summary_row("b", host="[h")]
        table = as_latex.end_table(rows, ["host", "m", "ratio", "series"])
        body = table.split(r"\endlastfoot")[1]
        # The series heads its groups, with m, which is one in each; the rest in order.
        self.assertIn(r"\begin{longtable}{lr@{}l}", table)
        self.assertIn(r"\itshape b, m~=~4}\\*", table)
        first = [line for line in body.splitlines() if line.startswith("{*}")]
        self.assertEqual(len(first), 1, body)
        self.assertIn(r"{[}h & 1 & .0043 \\", body)
        # Shortened in the table, in full in the key, each with its number.
        key = [line for line in table.splitlines() if line.startswith(r"\noindent {[}")]
        self.assertEqual([unescaped(line.split(" ", 2)[2][:-len(r"\par")]
                                    .replace(r"\allowbreak{}", "")) for line in key],
                         [name, "*" + "h" * 30])
        self.assertIn(r"\itshape {[}xxxx", table)
        self.assertIn(r"\dots\ {[}1{]}, m~=~4}\\*", table)
        self.assertNotIn("x" * 60, table)

    def test_papers_compile_the_tables_within_the_page(self):
        hostile = [summary_row(name, host=name) for name in HOSTILE_NAMES]
        hostile.append(summary_row("dictionary.txt, words", mode="words", m="", word_count=7,
                                   failures=5, ms_median="", ms_min="", ms_max="",
                                   comparisons_per_alignment="", ratio=""))
        # Every special character first, last, after a blank and after a backslash,
        # in a name that heads a group and in a host that begins a row.
        specials = "[]*&%$#_{}~^\\<>|\"'`-,!? "
        placed = ["%s%s" % (c, "x") for c in specials] + ["x" + c for c in specials] + [
            "\\\\" + c for c in specials] + ["a " + c for c in specials]
        edges = [summary_row(name, host=name, n=10 ** (k % 3 + 3)) for k, name in
                 enumerate(placed)]
        big = readme_rows(ns=(1000, 1000000), lengths=range(1, 21))
        self.assertGreater(len(big), 100)
        a = [{"mode": "uniform", "series": "σ=%d" % sigma, "n": str(n), "m": str(m),
              "sigma": str(sigma), "word_count": "", "repeat": str(repeat),
              "count": str(2 * n + (m == 3 and repeat == 2)), "alignments": str(n),
              "milliseconds": str(100 + repeat), "expected_per_alignment": "2",
              "exit_status": "0", "text_sha256": "ab" * 32, "pattern": "0101",
              "pattern_encoding": "text"}
             for sigma in (2, 16) for n in (10 ** 6, 10 ** 7) for m in range(1, 31)
             for repeat in (1, 2, 3)]
        b = [dict(row, count=str(2 * int(row["n"])), milliseconds="87") for row in a]
        result = comparison.compare(a, b)
        self.assertGreater(len(result["points"]), 100)
        cases = [("the README's example", [as_latex.end_table(readme_rows())]),
                 ("120 rows over pages", [as_latex.end_table(big)]),
                 ("compare", [as_latex.comparison_table(result, None,
                                                        ["/tmp/" + "a" * 150, "[b*"]),
                              as_latex.comparison_table(result, list(as_latex.COMPARE_COLUMNS))]),
                 ("hostile names", [as_latex.end_table(hostile),
                                    as_latex.end_table(edges, ["host"] + as_latex.END_DEFAULT),
                                    as_latex.end_table([summary_row("y" * 204)])]),
                 ("every column", [as_latex.end_table(big, list(as_latex.END_COLUMNS))])]
        for what, tables in cases:
            for options in ("", "[11pt]"):
                with self.subTest(what=what, options=options):
                    log = compiled(self, tables, options)
                    self.assertFalse(re.findall(r"Missing character.*|Overfull.*|Float too "
                                                r"large.*", log))
                    if what == "120 rows over pages":
                        self.assertRegex(log, r"Output written on paper\.pdf \([2-9] pages")


class Html(unittest.TestCase):
    def test_a_chart_is_inlined_without_anything_that_runs_or_fetches(self):
        svg = (b'<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" '
               b'xmlns:xlink="http://www.w3.org/1999/xlink" width="600" height="400" '
               b'viewBox="0 0 600 400" onload="alert(1)"><title>Gnuplot</title>'
               b'<script>alert(2)</script><style>body{display:none}</style>'
               b'<foreignObject><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject>'
               b'<defs><path id="gpPt1" d="M0,0"/></defs><use xlink:href="#gpPt1"/>'
               b'<a xlink:href="javascript:alert(3)"><text>link</text></a>'
               b'<image href="http://example.com/x.png"/>'
               b'<g onclick="alert(4)"><text>&lt;/script&gt;&lt;img src=x onerror=alert(5)&gt;'
               b'</text></g></svg>')
        inline = as_html.safe_svg(svg, "c1-", "a <chart>")
        for bad in ("<script", "<style", "foreignObject", "onload", "onclick", "javascript:",
                    "<image", "example.com", "<a ", "width=", "<img", "</script>"):
            self.assertNotIn(bad, inline)
        self.assertIn("&lt;/script&gt;&lt;img src=x onerror=alert(5)&gt;", inline)
        self.assertIn('id="c1-gpPt1"', inline)
        self.assertIn('xlink:href="#c1-gpPt1"', inline)
        self.assertIn('aria-label="a &lt;chart&gt;"', inline)
        self.assertIsNone(as_html.safe_svg(b"<svg><unclosed></svg>", "c", "x"))
        self.assertIsNone(as_html.safe_svg(b"<html/>", "c", "x"))

    def test_fields_are_text_in_every_place_they_stand(self):
        name = "<b x=\"1\" y='2'>&amp;\x1b[31m\u202e\udcff"
        page = as_html.page(name, [as_html.facts([(name, [name, name])]),
                                   as_html.table([name], [[name]], name, numeric=(0,)),
                                   as_html.warnings([name]), as_html.paragraph(name, name),
                                   as_html.heading(2, name, name)])
        self.assertNotRegex(page, r"<b |='2'|\x1b|\u202e|\udcff")
        self.assertEqual(page.count("&lt;b x=&quot;1&quot; y=&#x27;2&#x27;&gt;&amp;amp;"
                                    "\\x1b[31m\\u202e\\xff"), 13)
        page.encode("utf-8")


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

    def test_growth_chart_draws_at_most_a_dozen_series_and_says_what_it_left_out(self):
        # 3 alphabets of 10 lengths: 30 series, of which the first and last are drawn.
        summary = self.summary([1000, 10000], sigmas=(2, 4, 16), lengths=range(1, 11))
        script = charts.chart_script("n", "growth", summary, 3, "2026-01-01")
        self.assertEqual(len(set(re.findall(r"\$count(\d+) ", script))), charts.MAX_SERIES)
        self.assertIn("title 'σ=2, m=1'", script)
        self.assertIn("title 'σ=16, m=10'", script)
        self.assertIn("more series than one chart shows", script)
        self.assertIn("and 15 more", script)
        # Up to the limit, every series is drawn and nothing is said.
        few = charts.chart_script("n", "growth", self.summary([1000, 10000], sigmas=(2, 4),
                                                              lengths=range(1, 7)), 3, "d")
        self.assertNotIn("more series", few)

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
        title = growth.split("multiplot layout 2,1 title ", 1)[1].splitlines()[0]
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


if __name__ == "__main__":
    unittest.main()
