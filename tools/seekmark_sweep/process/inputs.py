"""The inputs a sweep reads besides its plan: the user's texts, the dictionary for
word-count patterns, and whether a text has a line long enough to cut a pattern
from. Checked before anything runs."""

from pathlib import Path

from ..errors import UsageError
from ..model import exact, texts
from ..store.host import memory_available
from ..model.modes import Mode


def readable_texts(paths):
    """Absolute paths and sizes; refuses a text that cannot be read."""
    sizes = {}
    for name in paths or []:
        path = Path(name)
        if path.exists() and not path.is_file():
            # A device or a pipe has no size, and may never end.
            raise UsageError("the text %s is not a regular file" % name)
        try:
            with open(path, "rb") as text:
                text.read(1)
            sizes[str(path.resolve())] = path.stat().st_size
        except OSError as error:
            raise UsageError("cannot read the text %s: %s" % (name, error.strerror or error))
    return sizes



def find_dictionary(given, program):
    """dictionary.txt for word counts: --dictionary, beside seekmark, in the current
    folder, installed beside this package, or in the source tree's data folder."""
    if given:
        if not Path(given).is_file():
            raise UsageError("--dictionary %s: no such file" % given)
        return Path(given).resolve()
    package = Path(__file__).resolve().parents[1]
    for candidate in (Path(program).parent / "dictionary.txt", Path("dictionary.txt"),
                      package.parents[1] / "dictionary.txt",
                      package.parents[1] / "data" / "dictionary.txt"):
        if candidate.is_file():
            return candidate.resolve()
    raise UsageError("no dictionary.txt found for --word-counts: run `seekmark-setup DIR` to "
                     "copy it into a folder, or give --dictionary FILE")


def check_exact_memory(plan):
    """Refuses a text whose exact expectation would need more memory than is free."""
    free = memory_available()
    for series, n, points in plan.groups:
        if not series.mode.own_text or free is None:
            continue
        with open(series.path, "rb") as source:
            content = source.read(n)
        need = exact.peak_memory(len(content), max(point.m or 1 for point in points),
                                 most_common_count(content))
        if need > free:
            raise UsageError("%s: the exact expectation of its first %d bytes needs about "
                             "%d MiB, and %d MiB is free; use a shorter text or leave out "
                             "--exact" % (series.path, n, need >> 20, free >> 20))


def most_common_count(content):
    """How often the text's most common byte occurs."""
    return max((content.count(bytes([byte])) for byte in set(content)), default=0)


def check_pattern_windows(plan):
    """Patterns cut from a text must fit in one of its lines."""
    for series, n, points in plan.groups:
        if series.mode is not Mode.TEXT:
            continue
        with open(series.path, "rb") as source:
            content = source.read(n)
        longest = texts.longest_piece(content)
        for point in points:
            if point.m > longest:
                raise UsageError("%s: no line of %s has %d bytes to cut a pattern from; use "
                                 "shorter --pattern-lengths" % (point.label, series.path, point.m))

