"""A sweep folder, the one format every command reads and writes.

Writing: every file and folder the tool makes in a sweep folder is listed in its
manifest, MANIFEST, before it is made, so `run --force` removes exactly those and
nothing a user put there. Files are created fresh (never over an existing file,
never through a symbolic link) or replaced whole by a rename.

Reading: `read_sweep` checks every field of runs.csv and every key of meta.json
that it reads and names the file, line and column of the first that is wrong."""

import csv
import enum
import json
import math
import os
import re
import tempfile
from pathlib import Path, PurePosixPath

from .axes import MAX_PATTERN, MAX_TEXT
from .errors import UsageError
from .modes import Mode, Patterns
from .plan import identity_of_row
from .texts import FORMULA_STARTS, decode_pattern

MANIFEST = "manifest.json"
RUNS, SUMMARY, META, REPLAY = "runs.csv", "summary.csv", "meta.json", "replay.csv"
WORK, TEXTS = "work", "texts"
# What seekmark, its generators and the sweep leave in WORK.
SCRATCH = ("text.txt", "pattern.txt", "result.txt", "temp_file_text", "temp_file_pattern",
           "dictionary.txt")
ENCODING = {"encoding": "utf-8", "errors": "surrogateescape"}   # names stay byte for byte
# Far more than the tool writes: a larger meta.json or manifest, or a longer line of
# runs.csv, is refused rather than read whole into memory.
MAX_JSON, MAX_LINE = 1 << 26, 1 << 22


class Folder:
    """An output folder and the manifest of what the tool wrote there."""

    def __init__(self, path, files=(), made=False):
        self.path = Path(path)
        self.files = list(files)
        self.made = made          # whether the tool made the folder itself

    def record(self, name):
        """Lists name (a file, or a folder ending in '/') before it is written."""
        if name not in self.files:
            self.files.append(name)
            self.write_manifest()

    def write_manifest(self):
        text = json.dumps({"files": self.files}, indent=1, ensure_ascii=False) + "\n"
        replace_file(self.path / MANIFEST, text.encode("utf-8", "surrogateescape"))

    def create(self, name, mode="w"):
        """A new file in the folder, opened for writing: refuses to write over
        anything, a link included."""
        path = member(self.path, name)
        if path is None:
            raise OSError("%s: a folder on the way is a symbolic link" % (self.path / name))
        self.record(name)
        flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0)
        descriptor = os.open(path, flags, 0o666)
        if "b" in mode:
            return os.fdopen(descriptor, mode)
        return os.fdopen(descriptor, mode, newline="", **ENCODING)

    def append(self, name):
        """A file of the folder that the manifest lists, opened to add to its end;
        never through a symbolic link."""
        if name not in self.files:
            raise OSError("%s is not one of the files this tool wrote" % name)
        flags = os.O_WRONLY | os.O_APPEND | getattr(os, "O_NOFOLLOW", 0)
        return os.fdopen(os.open(self.path / name, flags), "w", newline="", **ENCODING)

    def replace(self, name, data):
        """Writes the bytes data as the file name, replacing what was there whole."""
        self.record(name)
        replace_file(self.path / name, data)

    def discard(self):
        """Removes what the tool wrote here, and the folder when the tool made it
        and nothing else is in it."""
        remove_listed(self.path)
        if self.made:
            try:
                self.path.rmdir()
            except OSError:
                pass          # it holds files the tool did not write: kept

    def make_folder(self, name):
        """A new folder for the tool's own files; an existing one is refused."""
        self.record(name + "/")
        os.mkdir(self.path / name)
        return self.path / name


def replace_file(path, data):
    """Writes data beside path and renames it over path: a link at path is replaced,
    never followed, and a reader never sees half a file."""
    path = Path(path)
    descriptor, temporary = tempfile.mkstemp(prefix=".%s." % path.name, dir=path.parent)
    try:
        with os.fdopen(descriptor, "wb") as out:
            out.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def inside(name, folder):
    """Whether the file name names lies in folder itself (its name, not what a link
    there points to)."""
    return Path(name).parent.resolve() == Path(folder).resolve()


def member(folder, name):
    """folder/name for a name read from a manifest, or None when the name could reach
    outside the folder: absolute, with '..', or through a symbolic link."""
    relative = PurePosixPath(name.rstrip("/"))
    if not name or relative.is_absolute() or any(part in ("..", ".", "") for part in
                                                 relative.parts) or "\\" in name:
        return None
    path = Path(folder)
    for part in relative.parts[:-1]:
        path = path / part
        if path.is_symlink() or not path.is_dir():
            return None
    return path / relative.parts[-1]


def read_manifest(folder):
    """The names a manifest lists; [] without one."""
    path = Path(folder) / MANIFEST
    if not path.exists() and not path.is_symlink():
        return []
    if path.exists() and not path.is_file():
        raise UsageError("%s is not a regular file" % path)
    try:
        data = json.loads(read_json_text(path))
    except (OSError, ValueError, RecursionError) as error:
        raise UsageError("%s: not a manifest this tool wrote: %s" % (path, error)) from None
    files = data.get("files") if isinstance(data, dict) else None
    if not isinstance(files, list) or not all(isinstance(name, str) for name in files):
        raise UsageError("%s: not a manifest this tool wrote: it must be an object whose "
                         "\"files\" is a list of names" % path)
    return files


def read_json_text(path):
    """The text of a JSON file of the folder; UsageError when it is too large."""
    with open(path, "rb") as source:
        data = source.read(MAX_JSON + 1)
    if len(data) > MAX_JSON:
        raise UsageError("%s is larger than %d MiB: not a file this tool wrote"
                         % (path, MAX_JSON >> 20))
    return data.decode("utf-8", "surrogateescape")


def lines_of(source, path):
    """The lines of runs.csv, for the CSV reader; UsageError at one too long."""
    for number, line in enumerate(iter(lambda: source.readline(MAX_LINE), ""), start=1):
        if len(line) == MAX_LINE:
            raise UsageError("%s line %d: longer than %d characters: not a file this tool "
                             "wrote" % (path, number, MAX_LINE))
        yield line


def remove_scratch(work):
    """Removes what runs leave in a work folder, then the folder when nothing else is
    in it; gives whether it is gone."""
    for name in SCRATCH:
        target = Path(work) / name
        if target.is_file() or target.is_symlink():
            target.unlink()
    try:
        Path(work).rmdir()
        return True
    except FileNotFoundError:
        return True
    except OSError:
        return False


def remove_listed(folder):
    """Removes what the folder's manifest lists, and the manifest: the files that an
    earlier sweep wrote. Folders go only when nothing else is left in them."""
    names = read_manifest(folder)
    folders = []
    for name in names:
        target = member(folder, name)
        if target is None:
            continue
        if name.endswith("/"):
            folders.append(target)
        elif target.is_symlink() or target.is_file():
            target.unlink()
    for target in sorted(folders, key=lambda path: len(path.parts), reverse=True):
        if target.is_dir() and not target.is_symlink():
            if target.name == WORK:
                remove_scratch(target)
            else:
                try:
                    target.rmdir()
                except OSError:
                    pass          # it holds files the tool did not write: kept
    manifest = Path(folder) / MANIFEST
    if manifest.is_file() or manifest.is_symlink():
        manifest.unlink()


# --- reading a sweep back --------------------------------------------------------

class BadField(ValueError):
    """One field that does not hold what the column promises."""


def whole(low, high, optional=True):
    def check(value):
        if value == "" and optional:
            return ""
        if not re.fullmatch(r"-?[0-9]{1,12}", value):
            raise BadField("'%s' is not a whole number" % value)
        number = int(value)
        if not low <= number <= high:
            raise BadField("%d is outside %d..%d" % (number, low, high))
        return number
    return check


def real(value):
    if value == "":
        return ""
    try:
        number = float(value)
    except ValueError:
        raise BadField("'%s' is not a number" % value) from None
    if not math.isfinite(number) or number < 0:
        raise BadField("'%s' is not a finite number of 0 or more" % value)
    return number


def mode_name(value):
    mode = Mode.named(value)
    if mode is None:
        raise BadField("'%s' is not a mode (%s)" % (value, ", ".join(m.value for m in Mode)))
    return mode


def any_text(value):
    return value


def label(value):
    if not value:
        raise BadField("it is empty")
    return value


def digest(value):
    if value and not re.fullmatch(r"[0-9a-f]{64}", value):
        raise BadField("'%s' is not a SHA-256 in hex" % value)
    return value


def encoding(value):
    if value not in ("", "text", "hex"):
        raise BadField("'%s' is neither text nor hex" % value)
    return value


def as_written(row):
    """A row read back from runs.csv in the form a running sweep holds its rows: the
    mode and the kind of pattern as the names runs.csv records."""
    return {key: value.value if isinstance(value, enum.Enum) else value
            for key, value in row.items()}


def pattern_kind(value):
    if value and Patterns.named(value) is None:
        raise BadField("'%s' is not a kind of pattern (%s)"
                       % (value, ", ".join(kind.value for kind in Patterns)))
    return Patterns.named(value)


def moment(value):
    if value and not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z", value):
        raise BadField("'%s' is not a UTC time such as 2026-01-31T12:00:00.000000Z" % value)
    return value


MAX_COUNT = 2**31 - 1
RUN_FIELDS = {
    "mode": mode_name, "series": label, "n": whole(1, MAX_TEXT, optional=False),
    "m": whole(1, MAX_PATTERN), "sigma": whole(2, 256), "text": any_text,
    "text_sha256": digest, "word_count": whole(1, MAX_PATTERN),
    "repeat": whole(1, MAX_COUNT, optional=False), "pattern": any_text,
    "pattern_encoding": encoding, "pattern_kind": pattern_kind, "count": whole(0, MAX_COUNT),
    "milliseconds": whole(0, MAX_COUNT), "match_position": whole(0, MAX_TEXT),
    "alignments": whole(0, MAX_TEXT), "expected_per_alignment": real,
    "exit_status": whole(-255, 255), "message": any_text, "utc_start": moment,
    "utc_end": moment,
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


def is_whole(value):
    return isinstance(value, int) and not isinstance(value, bool)


def json_type(check, what):
    def test(value):
        if not check(value):
            raise BadField("must be %s, not %s" % (what, json.dumps(value)[:60]))
    return test


def nullable(test):
    def check(value):
        if value is not None:
            test(value)
    return check


def list_of(test, what):
    def check(value):
        if not isinstance(value, list):
            raise BadField("must be a list of %s" % what)
        for index, item in enumerate(value):
            try:
                test(item)
            except BadField as error:
                raise BadField("item %d %s" % (index + 1, error)) from None
    return check


def object_of(fields, required=()):
    def check(value):
        if not isinstance(value, dict):
            raise BadField("must be an object")
        for key in required:
            if key not in value:
                raise BadField("has no key '%s'" % key)
        for key, test in fields.items():
            if key in value:
                try:
                    test(value[key])
                except BadField as error:
                    raise BadField("key '%s' %s" % (key, error)) from None
    return check


STRING = json_type(lambda value: isinstance(value, str), "a string")
FILE_NAME = json_type(lambda value: isinstance(value, str) and value and "\0" not in value,
                      "a file name")
WHOLE = json_type(lambda value: is_whole(value) and value >= 0, "a whole number of 0 or more")
POSITIVE = json_type(lambda value: is_whole(value) and value >= 1,
                     "a whole number of 1 or more")
NUMBER = json_type(lambda value: (is_whole(value) or isinstance(value, float))
                   and math.isfinite(value) and value >= 0, "a number of 0 or more")
FLAG = json_type(lambda value: isinstance(value, bool), "true or false")
MODE = json_type(lambda value: Mode.named(value) is not None,
                 "a mode (%s)" % ", ".join(mode.value for mode in Mode))
TEXT_ENTRY = object_of({"mode": MODE, "series": STRING, "n": POSITIVE,
                        "sigma": nullable(POSITIVE), "seed": STRING, "sha256": STRING,
                        "seconds": NUMBER, "mb_per_second": nullable(NUMBER),
                        "kept": STRING}, required=("mode", "n", "sigma", "seed"))
SHA256 = json_type(lambda value: isinstance(value, str)
                   and re.fullmatch(r"[0-9a-f]{64}", value) is not None, "a SHA-256 in hex")
PLAN_POINT = object_of({"mode": MODE, "series": STRING, "sigma": nullable(POSITIVE),
                        "text": nullable(STRING), "n": POSITIVE, "m": nullable(POSITIVE),
                        "word_count": nullable(POSITIVE),
                        "patterns": nullable(json_type(lambda value: Patterns.named(value)
                                                       is not None, "cut or absent"))},
                        required=("mode", "series", "n"))
SHARD_ENTRY = object_of({"k": POSITIVE, "folder": STRING, "host": STRING, "cpu_model": STRING,
                         "runs": WHOLE, "failed_runs": WHOLE}, required=("k", "host"))
META_FIELDS = {
    "tool": STRING, "version": STRING, "command_line": list_of(STRING, "strings"),
    "command": STRING, "seekmark": STRING, "seekmark_sha256": nullable(STRING),
    "seekmark_version": nullable(STRING), "host": STRING, "cpu_model": STRING,
    "cores": nullable(POSITIVE), "os": STRING, "python": STRING,
    "load_average_start": nullable(NUMBER), "load_average_end": nullable(NUMBER),
    "started_utc": STRING, "finished_utc": STRING,
    "seeds": object_of({"sweep": STRING, "texts": STRING, "patterns": STRING},
                       required=("sweep",)),
    "repeat": POSITIVE, "keep_texts": FLAG, "dictionary": nullable(STRING),
    "text_files": list_of(object_of({"path": STRING, "sha256": SHA256},
                                    required=("path", "sha256")), "texts"),
    "dictionary_sha256": nullable(SHA256),
    "interrupted": FLAG, "stopped_by": nullable(STRING), "runs": WHOLE, "failed_runs": WHOLE,
    "texts": list_of(TEXT_ENTRY, "texts"), "timeout": nullable(NUMBER),
    "plan": object_of({"repeat": POSITIVE, "runs": WHOLE, "estimated_seconds": NUMBER,
                       "disk_bytes": WHOLE, "points": list_of(PLAN_POINT, "points")},
                      required=("repeat", "points")),
    "plan_sha256": nullable(SHA256),
    "shard": nullable(object_of({"k": POSITIVE, "n": POSITIVE, "points": list_of(
        WHOLE, "point numbers")}, required=("k", "n"))),
    "resumed": list_of(object_of({"host": STRING, "cpu_model": STRING,
                                  "started_utc": STRING, "kept_runs": WHOLE},
                                 required=("host",)), "resumes"),
    "shards": list_of(SHARD_ENTRY, "shards"), "times_comparable": FLAG,
    "exports": object_of({kind: FILE_NAME for kind in ("markdown", "json", "latex")}),
}
META_REQUIRED = ("tool", "seekmark", "seeds", "repeat")


def refuse_constant(name):
    raise ValueError("%s is not a number JSON allows" % name)


def finite(text):
    """A JSON number that is a float, refused when too large for one: written back,
    it would be Infinity, which JSON does not allow."""
    number = float(text)
    if not math.isfinite(number):
        raise ValueError("%s is too large a number" % text)
    return number


def read_meta(path):
    """meta.json as a checked dict."""
    try:
        text = read_json_text(path)
        meta = json.loads(text, parse_constant=refuse_constant, parse_float=finite)
    except json.JSONDecodeError as error:
        raise UsageError("%s line %d column %d: not JSON: %s"
                         % (path, error.lineno, error.colno, error.msg)) from None
    except (ValueError, RecursionError) as error:
        raise UsageError("%s: not readable JSON: %s" % (path, error)) from None
    try:
        object_of(META_FIELDS, META_REQUIRED)(meta)
    except BadField as error:
        raise UsageError("%s: %s" % (path, error)) from None
    try:
        # Written back, as resume and merge do, it must make the same bytes.
        json.dumps(meta, ensure_ascii=False).encode("utf-8", "surrogateescape")
    except UnicodeEncodeError:
        raise UsageError("%s: a \\u escape stands for half a character (a lone surrogate), "
                         "which no name or text holds" % path) from None
    return meta


def read_sweep(folder, need_meta):
    """(meta or None, rows) of a sweep folder; meta.json is optional unless need_meta."""
    folder = Path(folder)
    if not folder.is_dir():
        raise UsageError("%s is not a folder" % folder)
    meta = None
    for name in (META, RUNS):
        if (folder / name).exists() and not (folder / name).is_file():
            # A pipe or a device may never end.
            raise UsageError("%s is not a regular file" % (folder / name))
    try:
        if need_meta or (folder / META).exists():
            meta = read_meta(folder / META)
        rows = read_runs(folder / RUNS)
    except OSError as error:
        raise UsageError("%s is not a readable sweep folder (meta.json, runs.csv): %s"
                         % (folder, error.strerror or error)) from None
    return meta, rows


def safe_cell(value):
    """A CSV cell that a spreadsheet shows as text, never runs as a formula."""
    if isinstance(value, str) and value.startswith(FORMULA_STARTS):
        return "'" + value
    return value


def write_rows(writer, rows):
    for row in rows:
        writer.writerow({key: safe_cell(value) for key, value in row.items()})
