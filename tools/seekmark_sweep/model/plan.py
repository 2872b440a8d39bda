"""The plan of a sweep: the grid of points it runs, and what that will cost.
Pure, from the parsed axes.

A series is one source of texts: uniform random over sigma symbols, binary mode
(seekmark b with flipbrew), the worst case a^n, or a user's text with patterns
cut from it or made of dictionary words. A group is one series at one text
length n: one text, reused across its points and repeats."""

import hashlib
import json
from dataclasses import dataclass, field

from .axes import MAX_PATTERN, MAX_TEXT
from ..errors import UsageError
from .modes import Mode, Patterns
from .stats import uniform_expectation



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
    """An upper estimate of one run's comparison count, for the plan's time."""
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


# --- choosing points: a shard of the plan, the runs a resumed sweep still owes ---

MAX_SHARDS = 10000


def parse_shard(text):
    """'K/N' -> (K, N), 1 <= K <= N <= MAX_SHARDS."""
    parts = text.split("/")
    if len(parts) != 2 or not all(part.isascii() and part.isdigit() and len(part) <= 6
                                  for part in parts):
        raise UsageError("--shard: '%s' is not K/N, such as 2/8" % text)
    k, n = int(parts[0]), int(parts[1])
    if not 1 <= n <= MAX_SHARDS or not 1 <= k <= n:
        raise UsageError("--shard: '%s' needs 1 <= K <= N <= %d" % (text, MAX_SHARDS))
    return k, n


def deal(plan, shards):
    """The plan's point indices dealt to shards whose expected durations are as close
    as the points allow: the longest point first, each to the shard with the least
    time so far (the lowest-numbered on a tie). Depends only on the plan, so every
    machine deals the same way. Gives one sorted list of indices per shard."""
    points = plan.points
    order = sorted(range(len(points)), key=lambda index: (-run_seconds(points[index]), index))
    loads, dealt = [0.0] * shards, [[] for _ in range(shards)]
    for index in order:
        target = min(range(shards), key=lambda shard: (loads[shard], shard))
        loads[target] += run_seconds(points[index])
        dealt[target].append(index)
    return [sorted(indices) for indices in dealt]


def select(plan, indices):
    """The plan restricted to the points at indices, in the plan's own order."""
    points = plan.points      # made anew at each reading: read once
    chosen = {points[index] for index in indices}
    kept = [(series, n, [point for point in points if point in chosen])
            for series, n, points in plan.groups]
    return Plan([group for group in kept if group[2]], plan.repeat, plan.keep_texts,
                plan.text_sizes)


def shard_of(plan, k, n):
    """(the points of shard k of n, their indices in the plan)."""
    if n > len(plan.points):
        raise UsageError("--shard %d/%d: the plan has %d point%s, so at most %d shards"
                         % (k, n, len(plan.points), "" if len(plan.points) == 1 else "s",
                            len(plan.points)))
    indices = deal(plan, n)[k - 1]
    return select(plan, indices), indices


def plan_hash(data):
    """SHA-256 of what decides a plan's runs: its points and repeats (as_data form)."""
    essence = {"repeat": data["repeat"], "points": data["points"]}
    text = json.dumps(essence, sort_keys=True, ensure_ascii=True, separators=(",", ":"))
    return hashlib.sha256(text.encode("ascii")).hexdigest()


def study_of(plan_data, seed, text_files, dictionary_sha256):
    """The identity of a study: SHA-256 of everything that decides its runs, the
    plan (as_data form), the seed and the contents of the files it reads (meta.json's
    text_files and dictionary_sha256). Every shard of a study has the same one."""
    essence = {"plan": plan_hash(plan_data), "seed": seed,
               "texts": sorted((entry["path"], entry["sha256"]) for entry in text_files or []),
               "dictionary": dictionary_sha256}
    text = json.dumps(essence, sort_keys=True, ensure_ascii=True, separators=(",", ":"))
    return hashlib.sha256(text.encode("ascii")).hexdigest()


def point_identity(mode, series, text, n, length, words):
    """What tells a point's runs apart from every other point's (a binary-mode run
    records as n the length of the text flipbrew made, which is the point's n)."""
    return (mode.value, series, text if mode.own_text else "", n,
            ("words", words) if words else ("m", length))


def identity_of_point(point):
    return point_identity(point.series.mode, point.series.label, point.series.path,
                          point.n, point.m, point.words)


def identity_of_row(row):
    """The identity of a row read back from runs.csv (checked values)."""
    return point_identity(row["mode"], row["series"], row["text"], row["n"],
                          row["m"] if row["m"] != "" else None, row["word_count"] or None)


def from_data(data, where):
    """The Plan that meta.json recorded as data (see as_data); where names the file for
    messages. The points' fields are checked by the folder reader; this checks that
    they make a plan."""
    seen, groups = set(), []
    for number, entry in enumerate(data["points"], start=1):
        mode = Mode.named(entry.get("mode"))
        sigma, path, n = entry.get("sigma"), entry.get("text"), entry.get("n")
        m, words = entry.get("m"), entry.get("word_count")
        # Plans recorded before the kind of pattern was chosen cut them from the text.
        patterns = Patterns.named(entry.get("patterns", "cut" if mode is Mode.TEXT else None))
        problem = None
        if mode is None or not isinstance(n, int):
            problem = "needs a mode and n"
        elif mode.has_sigma != (sigma is not None) or mode.own_text != (path is not None):
            problem = "a %s point needs %s" % (mode.value, "a sigma" if mode.has_sigma
                                              else "a text" if mode.own_text
                                              else "neither sigma nor text")
        elif (mode is Mode.WORDS) != (words is not None) or (m is None) == (words is None):
            problem = "needs either m or a word count, as its mode asks"
        elif sigma is not None and not 2 <= sigma <= 256 or n > MAX_TEXT \
                or max(m or 0, words or 0) > MAX_PATTERN or m is not None and m > n:
            problem = "has sigma outside 2..256, n, m or a word count out of range, or m > n"
        elif (mode is Mode.TEXT) != (patterns is not None):
            problem = "needs patterns (cut or absent) if, and only if, its mode is text"
        if problem is None:
            point = Point(Series(mode, sigma=sigma if mode.has_sigma else None, path=path,
                                 patterns=patterns), n, m=m, words=words)
            if point.series.label != entry.get("series", point.series.label):
                problem = "names the series '%s', not '%s'" % (entry.get("series"),
                                                               point.series.label)
            elif point in seen:
                problem = "is there twice"
        if problem:
            raise UsageError("%s: plan point %d %s" % (where, number, problem))
        seen.add(point)
        if groups and groups[-1][0] == point.series and groups[-1][1] == point.n:
            groups[-1][2].append(point)
        else:
            groups.append((point.series, point.n, [point]))
    return Plan(groups, data["repeat"])


def run_order(plan):
    """The position of each run (point index, repeat from 1) in the order a whole
    sweep runs them: text by text, each repeat over all the text's points."""
    group_of = {}
    index = 0
    for group, (_, _, points) in enumerate(plan.groups):
        for _ in points:
            group_of[index] = group
            index += 1
    return lambda run: (group_of[run[0]], run[1], run[0])


def recorded_runs(plan, rows, where, chosen=None):
    """Matches rows read back from runs.csv with the runs of plan. Gives
    ({(point index, repeat): row} of the runs that have a count, {(point index,
    repeat): row} of those that failed and never succeeded). Refuses a row that is
    no run of the plan (or of its points at the indices chosen) and a run recorded
    twice."""
    index = {identity_of_point(point): k for k, point in enumerate(plan.points)}
    done, failed = {}, {}
    for number, row in enumerate(rows, start=1):
        at = index.get(identity_of_row(row))
        if at is None or chosen is not None and at not in chosen \
                or row["repeat"] > plan.repeat:
            raise UsageError("%s row %d (%s n=%s, repeat %s): not a run of the recorded plan"
                             % (where, number, row["series"], row["n"], row["repeat"]))
        run = (at, row["repeat"])
        if row["count"] == "":
            failed[run] = row
        elif run in done:
            raise UsageError("%s row %d (%s n=%s, repeat %s): that run is recorded twice"
                             % (where, number, row["series"], row["n"], row["repeat"]))
        else:
            done[run] = row
    return done, {run: row for run, row in failed.items() if run not in done}
