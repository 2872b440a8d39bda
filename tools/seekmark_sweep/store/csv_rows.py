"""CSV files a spreadsheet can open safely: no cell is ever run as a formula."""

import csv
import io

from ..model.texts import FORMULA_STARTS
from .layout import ENCODING


def safe_cell(value):
    """A CSV cell that a spreadsheet shows as text, never runs as a formula."""
    if isinstance(value, str) and value.startswith(FORMULA_STARTS):
        return "'" + value
    return value


def write_rows(writer, rows):
    for row in rows:
        writer.writerow({key: safe_cell(value) for key, value in row.items()})


def csv_bytes(columns, rows):
    """rows as a CSV file whose cells a spreadsheet never runs as formulas."""
    out = io.StringIO(newline="")
    writer = csv.DictWriter(out, fieldnames=columns, extrasaction="ignore")
    writer.writeheader()
    write_rows(writer, rows)
    return out.getvalue().encode(**ENCODING)
