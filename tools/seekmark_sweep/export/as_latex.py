"""The end table as a LaTeX tabular with booktabs rules, to \\input into a paper
whose preamble loads booktabs.

Every cell is text, never markup: each character that LaTeX or its fonts would
read as anything but itself is written as a command that prints it. Control
characters, bytes that were not UTF-8 (kept as lone surrogates) and characters
beyond ASCII, other than σ, are shown as framed hexadecimal codes, so that
nothing is lost and the output is plain ASCII that any pdflatex compiles."""

import re

from .table import TABLE_HEADINGS, table_cells, table_headings

PRINTED = {
    "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#", "_": r"\_", "{": r"\{", "}": r"\}",
    "~": r"\textasciitilde{}", "^": r"\textasciicircum{}", "\\": r"\textbackslash{}",
    "<": r"\textless{}", ">": r"\textgreater{}", "|": r"\textbar{}",
    '"': r"{\ttfamily\char34}", "'": r"\textquotesingle{}", "`": r"\textasciigrave{}",
    # Ligatures: -- and --- become dashes, ,, and << >> quotes, !` and ?` inverted.
    "-": "-{}", ",": ",{}", "!": "!{}", "?": "?{}",
    "σ": r"$\sigma$",
}
NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?")


def escaped(text):
    """text as LaTeX that prints it, character for character."""
    out = []
    for character in text:
        code = ord(character)
        if character in PRINTED:
            out.append(PRINTED[character])
        elif 0xDC80 <= code <= 0xDCFF:      # a byte that was not UTF-8
            out.append(r"\fbox{\ttfamily %02X}" % (code - 0xDC00))
        elif code < 0x20 or code == 0x7F:
            out.append(r"\fbox{\ttfamily %02X}" % code)
        elif code > 0x7E:
            out.append(r"\fbox{\ttfamily U+%04X}" % code)
        else:
            out.append(character)
    return "".join(out)


def number_cell(cell):
    """A numeric cell as LaTeX: a min-max range gets an en dash, a missing value
    ("-") an en dash alone; anything else is escaped as text."""
    if cell == "-":
        return "--"
    if NUMBER.fullmatch(cell):
        return cell
    low, dash, high = cell.partition("-")
    if dash and NUMBER.fullmatch(low) and NUMBER.fullmatch(high):
        return low + "--" + high
    return escaped(cell)


def end_table(rows):
    """Summary rows (as records.summary_rows gives them) -> the end table as a
    tabular: the series name left-aligned, every number right-aligned (each column
    prints a fixed number of decimals, so the points line up), \\toprule,
    \\midrule and \\bottomrule from booktabs. A host column, when the points ran on
    several hosts, is text and left-aligned."""
    headings = table_headings(rows)
    numbers = len(TABLE_HEADINGS) - 1
    lines = ["% seekmark-sweep end table; needs \\usepackage{booktabs}",
             "\\begin{tabular}{l%s%s}" % ("r" * numbers, "l" * (len(headings) - numbers - 1)),
             "\\toprule",
             " & ".join(escaped(heading) for heading in headings) + " \\\\",
             "\\midrule"]
    for cells in table_cells(rows):
        lines.append(" & ".join([escaped(cells[0])]
                                + [number_cell(cell) for cell in cells[1:numbers + 1]]
                                + [escaped(cell) for cell in cells[numbers + 1:]]) + " \\\\")
    lines += ["\\bottomrule", "\\end{tabular}"]
    return "\n".join(lines) + "\n"
