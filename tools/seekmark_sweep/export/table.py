"""The end table, one line per point: its columns (heading and cell of each),
shared by every format, and the plain text printed at the end of a sweep."""

from ..messages import visible_text


def shown(value, digits):
    """A figure with a fixed number of decimals, so that a column lines up; "-"
    for a missing one."""
    if value in ("", None):
        return "-"
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return "%.*f" % (digits, value)
    return str(value)


def length_cell(row):
    return str(row["m"]) if row["m"] != "" else "%s words" % row["word_count"]


def span_cell(row):
    if row["ms_min"] in ("", None):
        return "-"
    return "%s-%s" % (shown(row["ms_min"], 0), shown(row["ms_max"], 0))


# Every column a format may show: its key (as --latex-columns names it), its
# heading and its cell of a summary row.
COLUMNS = {
    "series": ("series", lambda row: row["series"]),
    "n": ("n", lambda row: str(row["n"])),
    "m": ("m", length_cell),
    "runs": ("runs", lambda row: str(row["runs"])),
    "failed": ("failed", lambda row: str(row["failures"])),
    "median": ("median ms", lambda row: shown(row["ms_median"], 1)),
    "min-max": ("min-max ms", span_cell),
    "mad": ("MAD ms", lambda row: shown(row.get("ms_mad", ""), 1)),
    "outliers": ("outliers", lambda row: shown(row.get("outliers", ""), 0)),
    "ns": ("ns/comparison", lambda row: shown(row.get("ns_per_comparison", ""), 3)),
    "per-alignment": ("cmp/alignment", lambda row: shown(row["comparisons_per_alignment"], 4)),
    "expected": ("expected", lambda row: shown(row["expected_per_alignment"], 4)),
    "ratio": ("ratio", lambda row: shown(row["ratio"], 4)),
    "host": ("host", lambda row: row.get("host", "")),
}
TABLE_KEYS = ["series", "n", "m", "runs", "failed", "median", "min-max", "mad",
              "per-alignment", "expected", "ratio"]
TABLE_HEADINGS = [COLUMNS[key][0] for key in TABLE_KEYS]


def several_hosts(rows):
    return len({row.get("host", "") for row in rows}) > 1


def table_keys(rows):
    """The end table's columns: a host column when the points ran on several."""
    return TABLE_KEYS + (["host"] if several_hosts(rows) else [])


def table_headings(rows):
    return [COLUMNS[key][0] for key in table_keys(rows)]


def table_cells(rows, keys=None):
    """The end table as lists of strings, one per point, of the columns keys (by
    default those of table_keys)."""
    keys = keys or table_keys(rows)
    return [[COLUMNS[key][1](row) for key in keys] for row in rows]


def plain_table(rows):
    headings = table_headings(rows)
    cells = [headings] + [[visible_text(cell) for cell in line] for line in table_cells(rows)]
    widths = [max(len(line[k]) for line in cells) for k in range(len(headings))]
    lines = ["  ".join(cell.rjust(width) if k else cell.ljust(width)
                       for k, (cell, width) in enumerate(zip(line, widths))).rstrip()
             for line in cells]
    return "\n".join(lines) + "\n"


def model_note(rows):
    """What the expectation of the given texts among rows (run or summary rows) comes
    from, to be said under the table and the charts; None when no row has a text
    of the user's."""
    models = sorted({row.get("model") for row in rows if row.get("model")})
    if not models:
        return None
    said = []
    for model in models:
        order = model.partition(":")[2]
        said.append("the byte frequencies of each text (zero)" if model == "zero" or
                    order == "0" else "the order-%s Markov model of each text (%s)"
                    % (order, model))
    return ("expected for given texts: %s; summary.csv gives the order each point used"
            % " and ".join(said))
