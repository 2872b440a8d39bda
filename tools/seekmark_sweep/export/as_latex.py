"""The end table and the table of `compare` as LaTeX: a longtable with booktabs
rules, to \\input into a plain article whose preamble loads booktabs and
longtable. It fits the text width and breaks across pages.

The rows are grouped by series: the series heads its group on a line of its own,
and a key column (n, m) that keeps one value within every group is said there
instead of on each row; one that varies is shown on a row only where it differs
from the row above. Figures are aligned on their decimal point, and min-max
ranges on their dash. A name too wide for the table is shortened there, with a
key number, and given in full in a key under the table.

Every cell is text, never markup: each character that LaTeX or its fonts would
read as anything but itself is written as a command or a group that prints it,
so that a [ or * at the start of a row cannot be read as an argument of the \\\\
before it. Control characters, bytes that were not UTF-8 (kept as lone
surrogates) and characters beyond ASCII, other than σ, are shown as framed
hexadecimal codes, so that nothing is lost and the output is plain ASCII that
any pdflatex compiles."""

import collections
import itertools
import re

from ..model import comparison
from .table import COLUMNS, several_hosts

PRINTED = {
    "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#", "_": r"\_", "{": r"\{", "}": r"\}",
    "~": r"\textasciitilde{}", "^": r"\textasciicircum{}", "\\": r"\textbackslash{}",
    "<": r"\textless{}", ">": r"\textgreater{}", "|": r"\textbar{}",
    '"': r"{\ttfamily\char34}", "'": r"\textquotesingle{}", "`": r"\textasciigrave{}",
    # Ligatures: -- and --- become dashes, ,, and << >> quotes, !` and ?` inverted.
    "-": "-{}", ",": ",{}", "!": "!{}", "?": "?{}",
    # After \\ (a row's end) or \item, LaTeX looks for a * or an optional [argument].
    "[": "{[}", "]": "{]}", "*": "{*}",
    # A space at the start or end of a cell, or one of several, would be dropped.
    " ": "\\ ",
    "σ": r"$\sigma$",
}
NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?")
NAME_WIDTH = 44      # widest name in a group's heading line, in characters
TEXT_WIDTH = 14      # widest text cell (a host), in characters


def pieces(text):
    """text as [(LaTeX that prints one character, its width in characters)]."""
    out = []
    for character in text:
        code = ord(character)
        if character in PRINTED:
            out.append((PRINTED[character], 1))
        elif 0xDC80 <= code <= 0xDCFF:      # a byte that was not UTF-8
            out.append((r"\fbox{\ttfamily %02X}" % (code - 0xDC00), 4))
        elif code < 0x20 or code == 0x7F:
            out.append((r"\fbox{\ttfamily %02X}" % code, 4))
        elif code > 0x7E:
            out.append((r"\fbox{\ttfamily U+%04X}" % code, 8))
        else:
            out.append((character, 1))
    return out


def escaped(text):
    """text as LaTeX that prints it, character for character."""
    return "".join(latex for latex, _ in pieces(text))


def breakable(text):
    """text as LaTeX that prints it and may break between any two characters: the
    full text of a long name, in the key."""
    return r"\allowbreak{}".join(latex for latex, _ in pieces(text))


class Key:
    """The names shortened in a table, numbered, for the key under it."""

    def __init__(self):
        self.names = []

    def fitted(self, text, width):
        """text as LaTeX, or, wider than width characters, its start, an ellipsis
        and its number in the key."""
        printed = pieces(text)
        if sum(size for _, size in printed) <= width:
            return "".join(latex for latex, _ in printed)
        if text not in self.names:
            self.names.append(text)
        mark = "[%d]" % (self.names.index(text) + 1)
        kept, used = [], len(mark) + 2
        for latex, size in printed:
            if used + size > width:
                break
            kept.append(latex)
            used += size
        return "".join(kept) + r"\dots\ " + escaped(mark)

    def lines(self):
        """The key: each shortened name in full, breakable anywhere."""
        if not self.names:
            return []
        return ([r"\par\smallskip", r"\begingroup\footnotesize\raggedright"]
                + [r"\noindent %s %s\par" % (escaped("[%d]" % k), breakable(name))
                   for k, name in enumerate(self.names, start=1)]
                + [r"\endgroup"])


# A column of a LaTeX table: its key, its heading's two lines, its kind ("key" for
# n and m, "count", "decimal", "range", "text" for a name, "words" for the tool's
# own words) and, for compare, the sweep (A or B) it belongs to.
Column = collections.namedtuple("Column", "key top bottom kind side", defaults=("",))

END_COLUMNS = {
    "series": Column("series", "", "", "series"),
    "n": Column("n", "", "n", "key"),
    "m": Column("m", "", "m", "key"),
    "runs": Column("runs", "", "runs", "count"),
    "failed": Column("failed", "", "failed", "count"),
    "median": Column("median", "median", "ms", "decimal"),
    "min-max": Column("min-max", "min--max", "ms", "range"),
    "mad": Column("mad", "MAD", "ms", "decimal"),
    "outliers": Column("outliers", "out-", "liers", "count"),
    "ns": Column("ns", "ns per", "comparison", "decimal"),
    "per-alignment": Column("per-alignment", "comparisons", "per alignment", "decimal"),
    "expected": Column("expected", "", "expected", "decimal"),
    "ratio": Column("ratio", "", "ratio", "decimal"),
    "host": Column("host", "", "host", "text"),
}
END_DEFAULT = ["series", "n", "m", "runs", "failed", "median", "min-max", "mad",
               "per-alignment", "expected", "ratio"]

COMPARE_COLUMNS = {
    "series": Column("series", "", "", "series"),
    "n": Column("n", "", "n", "key"),
    "m": Column("m", "", "m", "key"),
    "a-median": Column("a-median", "median", "ms", "decimal", "A"),
    "a-min-max": Column("a-min-max", "min--max", "ms", "range", "A"),
    "a-mad": Column("a-mad", "MAD", "ms", "decimal", "A"),
    "b-median": Column("b-median", "median", "ms", "decimal", "B"),
    "b-min-max": Column("b-min-max", "min--max", "ms", "range", "B"),
    "b-mad": Column("b-mad", "MAD", "ms", "decimal", "B"),
    "ratio": Column("ratio", "", "B/A", "decimal"),
    "counts": Column("counts", "", "counts", "words"),
}
COMPARE_DEFAULT = ["series", "n", "m", "a-median", "a-min-max", "b-median", "b-min-max",
                   "ratio", "counts"]


def layout(column):
    """The column's format in the tabular preamble: figures split at the decimal point,
    ranges at their dash, so that both line up."""
    return {"decimal": "r@{}l", "range": "r@{--}l", "text": "l", "words": "l"}.get(column.kind,
                                                                                  "r")


def width(column):
    return 2 if column.kind in ("decimal", "range") else 1


def figure(cell, column, key):
    """One cell of the column as LaTeX, one tabular cell or two."""
    if column.kind == "decimal":
        if NUMBER.fullmatch(cell):
            whole, point, fraction = cell.partition(".")
            return "%s & %s" % (whole, point + fraction)
        return r"\multicolumn{2}{c}{%s}" % ("--" if cell == "-" else escaped(cell))
    if column.kind == "range":
        low, dash, high = cell.partition("-")
        if dash and NUMBER.fullmatch(low) and NUMBER.fullmatch(high):
            return "%s & %s" % (low, high)
        return r"\multicolumn{2}{c}{%s}" % ("--" if cell == "-" else escaped(cell))
    if cell == "-":
        return "--"
    if column.kind == "text":
        return key.fitted(cell, TEXT_WIDTH)
    return escaped(cell)


def table(records, columns, comment):
    """records ([{column key: cell text}]) as a longtable of columns, grouped by
    series when the series is a column."""
    key = Key()
    grouped = columns[0].kind == "series" if columns else False
    shown = [column for column in columns if column.kind != "series"]
    groups = []
    for record in records:
        if not groups or (grouped and groups[-1][0] != record["series"]):
            groups.append((record["series"] if grouped else None, []))
        groups[-1][1].append(record)
    # A key column with one value in every group is said in the group's heading.
    said = [column for column in shown if column.kind == "key"
            and all(len({record[column.key] for record in members}) == 1
                    for _, members in groups)]
    shown = [column for column in shown if column not in said] or shown[:1]
    span = sum(width(column) for column in shown)
    lines = ["%% seekmark-sweep %s; needs \\usepackage{booktabs} and "
             "\\usepackage{longtable}" % comment,
             r"\begingroup%s" % font_size(shown, records),
             r"\begin{longtable}{%s}" % "".join(layout(column) for column in shown)]
    head = [r"\toprule"] + heading_lines(shown) + [r"\midrule"]
    lines += head + [r"\endfirsthead"] + head + [r"\endhead",
                                                r"\midrule",
                                                r"\multicolumn{%d}{r}{\footnotesize continued "
                                                r"on the next page}\\" % span,
                                                r"\endfoot", r"\bottomrule", r"\endlastfoot"]
    for number, (series, members) in enumerate(groups):
        facts = ([key.fitted(series, NAME_WIDTH)] if series is not None else []) + [
            "%s~=~%s" % (column.bottom, key.fitted(members[0][column.key], TEXT_WIDTH))
            for column in said]
        if number:
            lines.append(r"\addlinespace")
        if facts:
            # The heading stays with the group's first row on one page.
            lines.append(r"\multicolumn{%d}{@{}l}{\itshape %s}\\*" % (span, ", ".join(facts)))
        above = None
        for record in members:
            cells, same = [], above is not None
            for column in shown:
                cell = record[column.key]
                if column.kind == "key":
                    same = same and above[column.key] == cell
                    if same:
                        cells.append("")
                        continue
                cells.append(figure(cell, column, key))
            lines.append(" & ".join(cells) + r" \\")
            above = record
    lines += [r"\end{longtable}"] + key.lines() + [r"\endgroup"]
    return "\n".join(lines) + "\n"


def ems(text):
    """A guess of the width of text in ems, on the wide side: figures and most
    lower-case letters are half an em, capitals more."""
    return sum(0.75 if character.isupper() or character in "mw" else 0.5
               for character in text)


def estimated_width(column, records):
    """A column's width in ems, from its longest heading line and cell."""
    cells = [record[column.key] for record in records]
    if column.kind == "text":
        cells = [cell if sum(size for _, size in pieces(cell)) <= TEXT_WIDTH
                 else "x" * TEXT_WIDTH for cell in cells]
    return max([ems(cell) for cell in cells] + [ems(column.top), ems(column.bottom), 1.0])


# Font sizes, widest first, with the column gap of each and the table width (in
# ems of that size) each fits in the text width of an article of 10, 11 or 12 pt,
# with a margin for the guess.
SIZES = ((r"\small", "4pt", 34.0), (r"\footnotesize", "3.5pt", 38.5),
         (r"\scriptsize", "3pt", 43.0), (r"\tiny", "2pt", 56.0))


def font_size(shown, records):
    """The largest font size (and its column gap) at which the table fits the
    text width, by estimate; the smallest when none does."""
    needed = sum(estimated_width(column, records) for column in shown)
    for size, gap, room in SIZES:
        # A gap on each side of each column (none inside a split figure).
        if needed + 2 * len(shown) * float(gap[:-2]) / 9 <= room:
            break
    return r"%s\setlength{\tabcolsep}{%s}" % (size, gap)


def heading_lines(shown):
    """Two lines of headings (a word and its unit, say); for compare, a line above
    naming the sweep of each column, with a rule under it."""
    lines = []
    if any(column.side for column in shown):
        top, rules, at = [], [], 1
        for side, run in itertools.groupby(shown, key=lambda column: column.side):
            cols = sum(width(column) for column in run)
            top.append(r"\multicolumn{%d}{c}{%s}" % (cols, side))
            if side:
                rules.append(r"\cmidrule(lr){%d-%d}" % (at, at + cols - 1))
            at += cols
        lines += [" & ".join(top) + r" \\", "".join(rules)]
    for part in ("top", "bottom"):
        words = [getattr(column, part) for column in shown]
        if part == "top" and not any(words):
            continue
        lines.append(" & ".join(r"\multicolumn{%d}{%s}{%s}" % (
            width(column), "l" if column.kind in ("text", "words") else
            "c" if width(column) > 1 else "r", word) for column, word in zip(shown, words))
                     + r" \\")
    return lines


def chosen(keys, catalogue, default):
    """The columns named by keys (--latex-columns), or the default ones; the series
    is always the first, since it heads the groups."""
    keys = list(keys or default)
    if "series" in keys:
        keys = ["series"] + [key for key in keys if key != "series"]
    return [catalogue[key] for key in keys]


def end_table(rows, columns=None):
    """Summary rows (as store.summary.summary_rows gives them) -> the end table,
    of the columns named (keys of END_COLUMNS; by default END_DEFAULT, and the
    host when the points ran on several)."""
    default = END_DEFAULT + (["host"] if several_hosts(rows) else [])
    picked = chosen(columns, END_COLUMNS, default)
    records = [{column.key: COLUMNS[column.key][1](row) for column in picked}
               | {"series": row["series"]} for row in rows]
    return table(records, picked, "end table")


def comparison_table(result, columns=None, folders=("A", "B")):
    """The table of `compare` (model.comparison.compare's result), under a line
    naming the folders of sweeps A and B, with its verdict under it."""
    picked = chosen(columns, COMPARE_COLUMNS, COMPARE_DEFAULT)
    records = [dict(zip(COMPARE_COLUMNS, line)) for line in comparison.cells(result)]
    named = "; ".join("%s: %s" % (side, breakable(folder)) for side, folder in zip("AB", folders))
    text = ("%% seekmark-sweep compare\n{\\raggedright\\noindent %s\\par}\n" % named
            + table(records, picked, "comparison of two sweeps"))
    return text + "\\par\\smallskip\\noindent %s\\par\n" % escaped(comparison.verdict(result))
