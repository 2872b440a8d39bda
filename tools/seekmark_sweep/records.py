"""What a sweep leaves behind: runs.csv (one row per run), summary.csv and the
end table (one row per point, also as Markdown or JSON), and meta.json."""

import csv
import io
import json
import os
import platform
import sys
from pathlib import Path

from .folder import (MANIFEST, RUN_COLUMNS, RUNS, ENCODING, Folder, read_manifest, replace_file,
                     write_rows)
from .messages import visible_text
SUMMARY_COLUMNS = ["mode", "series", "n", "m", "sigma", "word_count", "runs", "failures",
                   "ms_median", "ms_min", "ms_max", "ms_mad", "outliers",
                   "ns_per_comparison", "alignments",
                   "comparisons_per_alignment", "expected_per_alignment", "ratio", "host"]


class RunWriter:
    """runs.csv, written and flushed row by row so that an interrupted sweep keeps
    every finished run. A resumed sweep gives the rows it keeps: runs.csv is
    replaced by them, and new rows follow."""

    def __init__(self, folder, kept=None):
        if kept is not None:
            folder.replace(RUNS, csv_bytes(RUN_COLUMNS, kept))
            self.file = folder.append(RUNS)
            self.writer = csv.DictWriter(self.file, fieldnames=RUN_COLUMNS,
                                         extrasaction="ignore")
            return
        self.file = folder.create(RUNS)   # closed in close()
        self.writer = csv.DictWriter(self.file, fieldnames=RUN_COLUMNS, extrasaction="ignore")
        self.writer.writeheader()
        self.file.flush()

    def write(self, row):
        write_rows(self.writer, [row])
        self.file.flush()

    def close(self):
        self.file.close()


def number(value):
    """A CSV field back to int or float; None for an empty field."""
    if value in ("", None):
        return None
    if isinstance(value, (int, float)):
        return value
    try:
        return int(value)
    except ValueError:
        return float(value)


def summary_rows(points):
    """[(point fields, pooled statistics)] -> rows with SUMMARY_COLUMNS."""
    rows = []
    for fields, pooled in points:
        row = {column: "" for column in SUMMARY_COLUMNS}
        row.update(fields, mode=getattr(fields["mode"], "value", fields["mode"]))
        for column in SUMMARY_COLUMNS:
            value = pooled.get(column)
            if value is not None:
                row[column] = round(value, 6) if isinstance(value, float) else value
        rows.append(row)
    return rows


def csv_bytes(columns, rows):
    """rows as a CSV file whose cells a spreadsheet never runs as formulas."""
    out = io.StringIO(newline="")
    writer = csv.DictWriter(out, fieldnames=columns, extrasaction="ignore")
    writer.writeheader()
    write_rows(writer, rows)
    return out.getvalue().encode(**ENCODING)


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


def markdown_table(rows):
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


def json_table(rows):
    return json_text([{key: (None if value == "" else value) for key, value in row.items()}
                      for row in rows])


def json_text(data):
    """JSON, in UTF-8 text; a name's bytes that were not UTF-8 (lone surrogates)
    are written as \\u escapes, which JSON readers take back as they were."""
    text = json.dumps(data, indent=2, ensure_ascii=False)
    return "".join("\\u%04x" % ord(character) if 0xD800 <= ord(character) <= 0xDFFF
                   else character for character in text) + "\n"


def write_text(path, text):
    """An export file, replaced whole."""
    replace_file(path, text.encode(**ENCODING))


def sweep_folder(path):
    """The sweep folder that holds path itself (a link there, not what it points
    to), or None."""
    if path is None:
        return None
    folder = Path(path).parent.resolve()
    return folder if (folder / MANIFEST).exists() else None


def write_export(path, text):
    """An export file; one inside a sweep folder joins that folder's manifest, so
    that the folder's next `run --force` may replace it."""
    path = Path(path)
    folder = sweep_folder(path)
    if folder:
        Folder(folder, read_manifest(folder)).record(path.name)
    write_text(path, text)


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8", errors="replace") as info:
            for line in info:
                if line.lower().startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def load_average():
    try:
        return round(os.getloadavg()[0], 2)
    except OSError:
        return None


def host_facts():
    return {"host": platform.node(), "cpu_model": cpu_model(), "cores": os.cpu_count(),
            "os": platform.platform(), "python": sys.version.split()[0]}


def meta_bytes(meta):
    return (json.dumps(meta, indent=2, ensure_ascii=False) + "\n").encode(**ENCODING)
