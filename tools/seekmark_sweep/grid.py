"""The grid of points a sweep runs: pure, from the parsed axes.

A series is one source of texts: uniform random over sigma symbols, binary mode
(seekmark b with flipbrew), the worst case a^n, or a user's text with patterns
cut from it or made of dictionary words. A group is one series at one text
length n: one text, reused across its points and repeats."""

from dataclasses import dataclass
from pathlib import Path

from .axes import MAX_TEXT
from .errors import UsageError
from .stats import uniform_expectation

MAX_COUNT = 2**31 - 1


@dataclass(frozen=True)
class Series:
    mode: str                 # uniform, binary, worst-case, text or words
    sigma: int | None = None
    path: str | None = None   # a user's text, absolute

    @property
    def label(self):
        if self.mode == "uniform":
            return "σ=%d" % self.sigma
        if self.mode == "binary":
            return "binary (flipbrew)"
        if self.mode == "worst-case":
            return "worst case"
        name = Path(self.path).name
        return name + (", words" if self.mode == "words" else "")


@dataclass(frozen=True)
class Point:
    series: Series
    n: int
    m: int | None = None      # pattern length; None for a word count
    words: int | None = None

    @property
    def label(self):
        length = "m=%d" % self.m if self.m is not None else "%d words" % self.words
        return "%s n=%d %s" % (self.series.label, self.n, length)


@dataclass
class Axes:
    text_lengths: list | None = None
    pattern_lengths: list | None = None
    alphabets: list | None = None
    word_counts: list | None = None
    texts: list | None = None           # absolute paths
    worst_case: bool = False
    binary: bool = False


def series_of(axes):
    """Every series the axes ask for, in a fixed order."""
    generated = [Series("uniform", sigma=s) for s in axes.alphabets or []]
    if axes.binary:
        generated.append(Series("binary", sigma=2))
    if axes.worst_case:
        generated.append(Series("worst-case"))
    if generated and not (axes.text_lengths and axes.pattern_lengths):
        raise UsageError("--alphabets, --binary and --worst-case need --text-lengths and "
                         "--pattern-lengths")
    own = []
    for path in axes.texts or []:
        if axes.pattern_lengths:
            own.append(Series("text", path=path))
        if axes.word_counts:
            own.append(Series("words", path=path))
    if axes.texts and not (axes.pattern_lengths or axes.word_counts):
        raise UsageError("--texts needs --pattern-lengths or --word-counts")
    if axes.word_counts and not axes.texts:
        raise UsageError("--word-counts needs --texts FILE...: the texts to search")
    if not generated and not own:
        raise UsageError("nothing to sweep: give --alphabets, --binary, --worst-case or "
                         "--texts, with --text-lengths and --pattern-lengths or --word-counts")
    return generated + own


def worst_count(series, n, m):
    """An upper estimate of one run's comparison count, to keep it in 32 bits."""
    if series.mode == "worst-case":
        return (n - m + 1) * m
    if series.mode in ("uniform", "binary"):
        return 1.1 * (n - m + 1) * uniform_expectation(series.sigma, m)
    return 0


def groups(axes, text_sizes):
    """[(series, n, points)] in run order; text_sizes maps each user text to its size."""
    result = []
    for series in series_of(axes):
        if series.path is None:
            lengths = axes.text_lengths
        else:
            size = text_sizes[series.path]
            lengths = axes.text_lengths or [size]
            if size < 1:
                raise UsageError("%s is empty" % series.path)
            for n in lengths:
                if n > size:
                    raise UsageError("--text-lengths: %d is longer than %s (%d bytes)"
                                     % (n, series.path, size))
            if size > MAX_TEXT:
                raise UsageError("%s is longer than seekmark's limit of 2^31-1 bytes"
                                 % series.path)
        for n in lengths:
            if series.mode == "words":
                points = [Point(series, n, words=w) for w in axes.word_counts]
            else:
                points = [Point(series, n, m=m) for m in axes.pattern_lengths]
            for point in points:
                if point.m is not None and point.m > n:
                    raise UsageError("%s: the pattern is longer than the text" % point.label)
                if point.m is not None and worst_count(series, n, point.m) > MAX_COUNT:
                    raise UsageError("%s: the comparison count could pass 2^31-1, seekmark's "
                                     "limit; use a shorter text" % point.label)
            result.append((series, n, points))
    return result
