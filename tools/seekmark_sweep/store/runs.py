"""runs.csv, one row per run: its columns, the check of every field when it is
read back, and the writer that keeps every finished run."""

import csv
import enum
import os

from ..errors import UsageError
from ..model.axes import MAX_PATTERN, MAX_TEXT
from ..model.modes import Mode
from ..model.plan import identity_of_row
from ..model.texts import decode_pattern
from .checks import (BadField, check_any, check_digest, check_encoding, check_label,
                     check_mode, check_model, check_moment, check_pattern_kind, check_real,
                     check_whole)
from .csv_rows import csv_bytes, write_rows
from .layout import ENCODING, MAX_LINE, RUNS

MAX_COUNT = 2**31 - 1      # repeats and milliseconds: seekmark's milliseconds are 32-bit
MAX_COMPARISONS = 2**63 - 1    # seekmark counts comparisons in 64 bits
RUN_FIELDS = {
    "mode": check_mode, "series": check_label, "n": check_whole(1, MAX_TEXT, optional=False),
    "m": check_whole(1, MAX_PATTERN), "sigma": check_whole(2, 256), "text": check_any,
    "text_sha256": check_digest, "word_count": check_whole(1, MAX_PATTERN),
    "repeat": check_whole(1, MAX_COUNT, optional=False), "pattern": check_any,
    "pattern_encoding": check_encoding, "pattern_kind": check_pattern_kind, "count": check_whole(0, MAX_COMPARISONS),
    "milliseconds": check_whole(0, MAX_COUNT), "match_position": check_whole(0, MAX_TEXT),
    "alignments": check_whole(0, MAX_TEXT), "expected_per_alignment": check_real,
    "exit_status": check_whole(-255, 255), "message": check_any, "utc_start": check_moment,
    "utc_end": check_moment, "model": check_model, "model_order": check_whole(0, 99),
    "exact_per_alignment": check_real, "exact_sd": check_real,
}
RUN_COLUMNS = list(RUN_FIELDS)
# Columns that sweeps of earlier versions did not write: read as empty.
LATER_COLUMNS = ("pattern_kind", "model", "model_order", "exact_per_alignment", "exact_sd")
# A run with a count carries everything replay and the statistics need.
MEASURED = ("m", "pattern_encoding", "milliseconds", "match_position", "alignments",
            "expected_per_alignment", "exit_status")


def read_runs(path, note=None, begun=False):
    """runs.csv as rows of checked values ('' for an empty field); a run with a count
    appears once, or its runs would weigh twice in every median and verdict.

    A row is written whole or not at all, so a last line cut short (by a power cut
    or a kill in the middle of a write: no line feed at its end, or fewer fields
    than the header) is an interrupted write: it is dropped, and note(message) says
    so; a resume runs that run again. Any other row that does not check is refused.
    begun takes a file without a whole header line (a sweep killed as it made the
    file) as holding no run; otherwise it is refused."""
    with open(path, "rb") as raw:
        size = raw.seek(0, 2)
        ends_whole = size == 0 or raw.seek(size - 1) >= 0 and raw.read(1) == b"\n"
    try:
        # A byte order mark, which a spreadsheet may put first, is not part of the header.
        with open(path, newline="", **dict(ENCODING, encoding="utf-8-sig")) as source:
            reader = csv.reader(lines_of(source, path))
            header = next(reader, None)
            if header is None and not begun:
                raise UsageError("%s is empty: it needs a header line" % path)
            if header is None or begun and not ends_whole and next(reader, None) is None:
                if note:
                    note("%s holds no whole line yet: it was cut short as it began, and "
                         "is taken as holding no run" % path)
                return []
        with open(path, newline="", **dict(ENCODING, encoding="utf-8-sig")) as source:
            reader = csv.reader(lines_of(source, path))
            header = next(reader)
            missing = [name for name in RUN_COLUMNS
                       if name not in header and name not in LATER_COLUMNS]
            if missing:
                raise UsageError("%s line 1: no column %s" % (path, ", ".join(missing)))
            doubled = sorted({name for name in header if header.count(name) > 1})
            if doubled:
                raise UsageError("%s line 1: the column %s appears twice" % (path, doubled[0]))
            rows, seen = [], set()
            # Each record is checked once the next is read: the last one may be torn.
            pending = None
            for cells in reader:
                if pending is not None:
                    check_record(path, header, *pending, rows, seen)
                pending = (reader.line_num, cells)
            if pending is not None:
                line, cells = pending
                if not ends_whole or len(cells) < len(header):
                    if note:
                        note("%s line %d: cut short by an interrupted write; dropped, and "
                             "its run is owed again" % (path, line))
                else:
                    check_record(path, header, line, cells, rows, seen)
            return rows
    except csv.Error as error:
        raise UsageError("%s: not a readable CSV file: %s" % (path, error)) from None


def check_record(path, header, line, cells, rows, seen):
    """Checks one record and adds it to rows."""
    row = check_run(path, line, header, cells)
    run = (identity_of_row(row), row["repeat"])
    if row["count"] != "" and run in seen:
        raise UsageError("%s line %d (%s n=%s, repeat %s): that run is recorded "
                         "twice" % (path, line, row["series"], row["n"], row["repeat"]))
    seen.add(run)
    rows.append(row)


def check_run(path, line, header, cells):
    if len(cells) != len(header):
        raise UsageError("%s line %d: %d fields where the header has %d"
                         % (path, line, len(cells), len(header)))
    row = {}
    for column, (name, value) in enumerate(zip(header, cells), start=1):
        check = RUN_FIELDS.get(name)
        if check is None:
            continue
        try:
            row[name] = check(value)
        except BadField as error:
            raise UsageError("%s line %d column %d (%s): %s"
                             % (path, line, column, name, error)) from None
    for name in LATER_COLUMNS:
        row.setdefault(name, RUN_FIELDS[name](""))

    def wrong(name, why):
        return UsageError("%s line %d column %d (%s): %s"
                          % (path, line, header.index(name) + 1, name, why))
    if row["mode"].has_sigma and row["sigma"] == "":
        raise wrong("sigma", "a %s run needs its alphabet size" % row["mode"].value)
    if row["pattern_kind"] is not None and row["mode"] is not Mode.TEXT:
        raise wrong("pattern_kind", "only patterns made from a text have a kind, not those "
                    "of a %s run" % row["mode"].value)
    if row["count"] != "":
        for name in MEASURED:
            if row[name] == "":
                raise wrong(name, "empty in a run that has a count")
        try:
            decode_pattern(row["pattern"], row["pattern_encoding"])
        except ValueError as error:
            raise wrong("pattern", "not a pattern recorded as %s: %s"
                        % (row["pattern_encoding"], error)) from None
    return row


def lines_of(source, path):
    """The lines of runs.csv, for the CSV reader; UsageError at one too long."""
    for number, line in enumerate(iter(lambda: source.readline(MAX_LINE), ""), start=1):
        if len(line) == MAX_LINE:
            raise UsageError("%s line %d: longer than %d characters: not a file this tool "
                             "wrote" % (path, number, MAX_LINE))
        yield line



def as_written(row):
    """A row read back from runs.csv in the form a running sweep holds its rows: the
    mode and the kind of pattern as the names runs.csv records."""
    return {key: value.value if isinstance(value, enum.Enum) else value
            for key, value in row.items()}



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
        """Adds a row, on disk before it returns: a finished run survives a power cut."""
        write_rows(self.writer, [row])
        self.file.flush()
        os.fsync(self.file.fileno())

    def close(self):
        self.file.close()
