"""runs.csv, one row per run: its columns, the check of every field when it is
read back, and the writer that keeps every finished run."""

import csv
import enum

from ..errors import UsageError
from ..model.axes import MAX_PATTERN, MAX_TEXT
from ..model.modes import Mode
from ..model.plan import identity_of_row
from ..model.texts import decode_pattern
from .checks import (BadField, check_any, check_digest, check_encoding, check_label,
                     check_mode, check_moment, check_pattern_kind, check_real, check_whole)
from .csv_rows import csv_bytes, write_rows
from .layout import ENCODING, MAX_LINE, RUNS

MAX_COUNT = 2**31 - 1
RUN_FIELDS = {
    "mode": check_mode, "series": check_label, "n": check_whole(1, MAX_TEXT, optional=False),
    "m": check_whole(1, MAX_PATTERN), "sigma": check_whole(2, 256), "text": check_any,
    "text_sha256": check_digest, "word_count": check_whole(1, MAX_PATTERN),
    "repeat": check_whole(1, MAX_COUNT, optional=False), "pattern": check_any,
    "pattern_encoding": check_encoding, "pattern_kind": check_pattern_kind, "count": check_whole(0, MAX_COUNT),
    "milliseconds": check_whole(0, MAX_COUNT), "match_position": check_whole(0, MAX_TEXT),
    "alignments": check_whole(0, MAX_TEXT), "expected_per_alignment": check_real,
    "exit_status": check_whole(-255, 255), "message": check_any, "utc_start": check_moment,
    "utc_end": check_moment,
}
RUN_COLUMNS = list(RUN_FIELDS)
# Columns that sweeps of earlier versions did not write: read as empty.
LATER_COLUMNS = ("pattern_kind",)
# A run with a count carries everything replay and the statistics need.
MEASURED = ("m", "pattern_encoding", "milliseconds", "match_position", "alignments",
            "expected_per_alignment", "exit_status")


def read_runs(path):
    """runs.csv as rows of checked values ('' for an empty field); a run with a count
    appears once, or its runs would weigh twice in every median and verdict."""
    try:
        # A byte order mark, which a spreadsheet may put first, is not part of the header.
        with open(path, newline="", **dict(ENCODING, encoding="utf-8-sig")) as source:
            reader = csv.reader(lines_of(source, path))
            header = next(reader, None)
            if header is None:
                raise UsageError("%s is empty: it needs a header line" % path)
            missing = [name for name in RUN_COLUMNS
                       if name not in header and name not in LATER_COLUMNS]
            if missing:
                raise UsageError("%s line 1: no column %s" % (path, ", ".join(missing)))
            doubled = sorted({name for name in header if header.count(name) > 1})
            if doubled:
                raise UsageError("%s line 1: the column %s appears twice" % (path, doubled[0]))
            rows, seen = [], set()
            for cells in reader:
                row = check_run(path, reader.line_num, header, cells)
                run = (identity_of_row(row), row["repeat"])
                if row["count"] != "" and run in seen:
                    raise UsageError("%s line %d (%s n=%s, repeat %s): that run is recorded "
                                     "twice" % (path, reader.line_num, row["series"], row["n"],
                                                row["repeat"]))
                seen.add(run)
                rows.append(row)
            return rows
    except csv.Error as error:
        raise UsageError("%s: not a readable CSV file: %s" % (path, error)) from None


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
        write_rows(self.writer, [row])
        self.file.flush()

    def close(self):
        self.file.close()
