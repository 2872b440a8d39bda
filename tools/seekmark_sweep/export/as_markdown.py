"""Markdown: the end table, and the table of `compare`. Every name is escaped so
that it stays text in its cell."""

from ..messages import visible_text
from ..model.comparison import HEADINGS, cells, verdict
from .table import TABLE_HEADINGS, table_cells, table_headings


def end_table(rows):
    headings = table_headings(rows)
    lines = ["| " + " | ".join(headings) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(TABLE_HEADINGS) - 1)
                            + ["---"] * (len(headings) - len(TABLE_HEADINGS))) + "|"]
    lines += ["| " + " | ".join(markdown_cell(cell) for cell in line) + " |"
              for line in table_cells(rows)]
    return "\n".join(lines) + "\n"


def markdown_cell(cell):
    """A cell that cannot end the row, start a new one or become markup: characters
    the terminal shows as escapes are shown so here too."""
    cell = visible_text(cell)
    for special in "\\`*_[]<>|#!~&$":
        cell = cell.replace(special, "\\" + special)
    return cell


def comparison_table(comparison):
    """The table of `compare`, with its verdict."""
    lines = ["| " + " | ".join(HEADINGS) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(HEADINGS) - 2) + ["---"]) + "|"]
    lines += ["| " + " | ".join(markdown_cell(cell) for cell in line) + " |"
              for line in cells(comparison)]
    return "\n".join(lines) + "\n\n" + verdict(comparison) + "\n"
