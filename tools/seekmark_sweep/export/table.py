"""The end table, one line per point: its headings and cells, shared by every
format, and the plain text printed at the end of a sweep."""

from ..messages import visible_text


def shown(value, digits):
    if value in ("", None):
        return "-"
    if isinstance(value, float):
        return "%.*f" % (digits, value)
    return str(value)


TABLE_HEADINGS = ["series", "n", "m", "runs", "failed", "median ms", "min-max ms", "MAD ms",
                  "cmp/alignment", "expected", "ratio"]


def table_headings(rows):
    """The end table's headings: a host column when the points ran on several."""
    several = len({row.get("host", "") for row in rows}) > 1
    return TABLE_HEADINGS + (["host"] if several else [])


def table_cells(rows):
    """The end table as lists of strings, one per point."""
    several = len(table_headings(rows)) > len(TABLE_HEADINGS)
    cells = []
    for row in rows:
        length = row["m"] if row["m"] != "" else "%s words" % row["word_count"]
        span = "-" if row["ms_min"] == "" else "%s-%s" % (shown(row["ms_min"], 0),
                                                          shown(row["ms_max"], 0))
        cells.append([row["series"], str(row["n"]), str(length), str(row["runs"]),
                      str(row["failures"]), shown(row["ms_median"], 1), span,
                      shown(row.get("ms_mad", ""), 1),
                      shown(row["comparisons_per_alignment"], 4),
                      shown(row["expected_per_alignment"], 4), shown(row["ratio"], 4)]
                     + ([row["host"]] if several else []))
    return cells


def plain_table(rows):
    headings = table_headings(rows)
    cells = [headings] + [[visible_text(cell) for cell in line] for line in table_cells(rows)]
    widths = [max(len(line[k]) for line in cells) for k in range(len(headings))]
    lines = ["  ".join(cell.rjust(width) if k else cell.ljust(width)
                       for k, (cell, width) in enumerate(zip(line, widths))).rstrip()
             for line in cells]
    return "\n".join(lines) + "\n"

