"""The plan of a sweep: the grid of points it runs, and what that will cost.
Pure, from the parsed axes.

A series is one source of texts: uniform random over sigma symbols, binary mode
(seekmark b with flipbrew), the worst case a^n, or a user's text with patterns
cut from it or made of dictionary words. A group is one series at one text
length n: one text, reused across its points and repeats."""

from dataclasses import dataclass, field

from .axes import MAX_TEXT
from .errors import UsageError
from .modes import Mode, Patterns
from .stats import uniform_expectation

MAX_COUNT = 2**31 - 1


@dataclass(frozen=True)
class Series:
    mode: Mode
    sigma: int | None = None
    path: str | None = None   # a user's text, absolute
    patterns: Patterns | None = None   # how patterns are made from a user's text

    @property
    def label(self):
        return self.mode.label(self.sigma, self.path, self.patterns)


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
    patterns: Patterns = Patterns.CUT   # for texts


def series_of(axes):
    """Every series the axes ask for, in a fixed order."""
    generated = [Series(Mode.UNIFORM, sigma=s) for s in axes.alphabets or []]
    if axes.binary:
        generated.append(Series(Mode.BINARY, sigma=2))
    if axes.worst_case:
        generated.append(Series(Mode.WORST_CASE))
    if generated and not (axes.text_lengths and axes.pattern_lengths):
        raise UsageError("--alphabets, --binary and --worst-case need --text-lengths and "
                         "--pattern-lengths")
    own = []
    for path in axes.texts or []:
        if axes.pattern_lengths:
            own.append(Series(Mode.TEXT, path=path, patterns=axes.patterns))
        if axes.word_counts:
            own.append(Series(Mode.WORDS, path=path))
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
    if series.mode is Mode.WORST_CASE:
        return (n - m + 1) * m
    if series.mode.has_sigma:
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
            if series.mode is Mode.WORDS:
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


# What a run costs, for the plan's estimate: seekmark waits for the next calendar
# second before it searches, then makes about NS_PER_COMPARISON per comparison;
# the generators write about NS_PER_BYTE per byte of text.
SECONDS_PER_RUN = 1.0
NS_PER_COMPARISON = 2.0
NS_PER_BYTE = 20.0
MAX_SECONDS = 24 * 3600       # longer plans need --yes
TIMEOUT_FACTOR = 10           # the default time limit, against the longest run expected
MIN_TIMEOUT = 60.0


def run_seconds(point):
    """The expected duration of one run of the point."""
    series, n = point.series, point.n
    if point.m is not None and series.mode in (Mode.WORST_CASE, Mode.UNIFORM, Mode.BINARY):
        comparisons = worst_count(series, n, point.m)
    else:
        comparisons = 2 * n   # a natural text costs little more than one per alignment
    made = n if series.mode in (Mode.BINARY, Mode.WORDS) else 0
    return SECONDS_PER_RUN + (comparisons * NS_PER_COMPARISON + made * NS_PER_BYTE) / 1e9


@dataclass
class Plan:
    """The points of a sweep in run order, grouped by text, and what they cost."""
    groups: list                    # [(series, n, [Point])]
    repeat: int
    keep_texts: bool = False
    text_sizes: dict = field(default_factory=dict)   # user texts: path -> size

    @property
    def points(self):
        return [point for _, _, points in self.groups for point in points]

    @property
    def runs(self):
        return len(self.points) * self.repeat

    def seconds(self):
        """The expected duration of the whole sweep."""
        generating = sum(n for series, n, _ in self.groups if series.mode.writes_text)
        return (sum(run_seconds(point) for point in self.points) * self.repeat
                + generating * NS_PER_BYTE / 1e9)

    def longest_run(self):
        return max((run_seconds(point) for point in self.points), default=SECONDS_PER_RUN)

    def default_timeout(self):
        return max(MIN_TIMEOUT, TIMEOUT_FACTOR * self.longest_run())

    def disk_bytes(self):
        """Disk space for the texts: the largest scratch text at a time, plus the copies
        --keep-texts keeps."""
        scratch = 0
        for series, n, _ in self.groups:
            cut = series.mode.own_text and n < self.text_sizes.get(series.path, n)
            if series.mode.writes_text or cut or series.mode is Mode.BINARY:
                scratch = max(scratch, n)
        return scratch + (self.kept_bytes() if self.keep_texts else 0)

    def kept_bytes(self, modes=(Mode.UNIFORM, Mode.WORST_CASE, Mode.BINARY)):
        """What --keep-texts keeps of the given modes' texts: one text per generated
        group, one per run in binary mode (flipbrew draws a new text every run)."""
        kept = 0
        for series, n, points in self.groups:
            if series.mode in modes and series.mode.writes_text:
                kept += n
            elif series.mode in modes and series.mode is Mode.BINARY:
                kept += n * len(points) * self.repeat
        return kept

    def unreplayable(self):
        """Why some runs cannot be replayed, with what keeping them would cost, or
        None: binary-mode texts come from flipbrew and exist only while the run
        does, unless --keep-texts keeps them."""
        if self.keep_texts or not any(series.mode is Mode.BINARY for series, _, _ in
                                      self.groups):
            return None
        return ("the binary-mode runs cannot be replayed: their texts are drawn by flipbrew "
                "and not kept; --keep-texts would keep them, %s of disk"
                % amount(self.kept_bytes(modes=(Mode.BINARY,))))

    def as_data(self):
        """The plan as meta.json records it."""
        return {"repeat": self.repeat, "runs": self.runs,
                "estimated_seconds": round(self.seconds(), 1),
                "disk_bytes": self.disk_bytes(),
                "points": [{"mode": point.series.mode.value, "series": point.series.label,
                            "patterns": getattr(point.series.patterns, "value", None),
                            "sigma": point.series.sigma, "text": point.series.path,
                            "n": point.n, "m": point.m, "word_count": point.words}
                           for point in self.points]}


def duration(seconds):
    """'2 h 05 min' (rounded up to whole minutes)."""
    minutes = -(-int(seconds) // 60)
    return "%d h %02d min" % divmod(minutes, 60)


def amount(count):
    for unit, scale in (("GB", 1e9), ("MB", 1e6), ("kB", 1e3)):
        if count >= scale:
            return "%.1f %s" % (count / scale, unit)
    return "%d bytes" % count


def describe(plan, free, timeout):
    """The plan as the sweep prints it before the first run."""
    said = ("plan: %d points x %d repeats = %d runs, about %s; disk for texts %s of %s "
            "free; time limit per run %s"
            % (len(plan.points), plan.repeat, plan.runs, duration(plan.seconds()),
               amount(plan.disk_bytes()), amount(free) if free is not None else "(unknown)",
               "%g s" % timeout if timeout else "none"))
    unreplayable = plan.unreplayable()
    return said + ("\nplan: " + unreplayable if unreplayable else "")


def refusal(plan, free):
    """Why a plan is too big to start without --yes, or None."""
    if plan.seconds() > MAX_SECONDS:
        return ("the plan takes about %s, more than 24 h: add --yes to run it anyway, or "
                "use fewer points" % duration(plan.seconds()))
    if free is not None and plan.disk_bytes() > free:
        return ("the plan needs %s of disk for texts and %s is free: add --yes to run it "
                "anyway, or use shorter texts" % (amount(plan.disk_bytes()), amount(free)))
    return None
