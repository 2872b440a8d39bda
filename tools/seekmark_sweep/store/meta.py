"""meta.json, how a sweep was made: the schema of every key the tool reads back,
the checked reader, and the bytes written."""

import json
import math

from ..errors import UsageError
from ..export.as_latex import END_COLUMNS
from ..export.registry import EXPORTS
from ..model.modes import Patterns, model_order
from .checks import (BadField, FILE_NAME, FLAG, MODE, NUMBER, POSITIVE, SHA256, STRING,
                     json_type,
                     WHOLE, list_of, nullable, object_of)
from .layout import ENCODING
from .manifest import read_json_text

TEXT_ENTRY = object_of({"mode": MODE, "series": STRING, "n": POSITIVE,
                        "sigma": nullable(POSITIVE), "seed": STRING, "sha256": STRING,
                        "seconds": NUMBER, "mb_per_second": nullable(NUMBER),
                        "kept": STRING}, required=("mode", "n", "sigma", "seed"))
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
    "plan_sha256": nullable(SHA256), "study": nullable(SHA256),
    "model": nullable(json_type(lambda value: isinstance(value, str)
                                and model_order(value) is not None, "zero or markov:K")),
    "exact": FLAG,
    "shard": nullable(object_of({"k": POSITIVE, "n": POSITIVE, "points": list_of(
        WHOLE, "point numbers")}, required=("k", "n"))),
    "resumed": list_of(object_of({"host": STRING, "cpu_model": STRING,
                                  "started_utc": STRING, "kept_runs": WHOLE},
                                 required=("host",)), "resumes"),
    "shards": list_of(SHARD_ENTRY, "shards"), "times_comparable": FLAG,
    "exports": object_of({kind: FILE_NAME for kind in EXPORTS}),
    "latex_columns": nullable(json_type(
        lambda value: isinstance(value, list) and value and all(
            isinstance(name, str) and name in END_COLUMNS for name in value),
        "a list of the LaTeX table's columns")),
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



def meta_bytes(meta):
    return (json.dumps(meta, indent=2, ensure_ascii=False) + "\n").encode(**ENCODING)
