"""The kinds of series a sweep runs. One Mode decides how a series' texts and
patterns are made, what seekmark is asked, and what theory expects; `run` and
`replay` both use it, so a replayed run rebuilds exactly what the sweep ran."""

import enum
import re
from pathlib import Path

from . import markov, stats, texts
from .absent import absent_pattern

PATTERN_FILE = "pattern.txt"
RESULT_FILE = "result.txt"
TEXT_FILE = "text.txt"


class Mode(enum.Enum):
    UNIFORM = "uniform"          # uniform random text over sigma symbols, random patterns
    BINARY = "binary"            # seekmark b: flipbrew makes text and pattern
    WORST_CASE = "worst-case"    # a^n with the pattern a^(m-1)b
    TEXT = "text"                # a user's text, patterns cut from it
    WORDS = "words"              # a user's text, patterns of dictionary words (wordbrew)

    @classmethod
    def named(cls, name):
        """The mode recorded as name, or None."""
        return next((mode for mode in cls if mode.value == name), None)

    @property
    def own_text(self):
        """The text is the user's file, cut to n bytes."""
        return self in (Mode.TEXT, Mode.WORDS)

    @property
    def writes_text(self):
        """The sweep generates the text itself, from the seed."""
        return self in (Mode.UNIFORM, Mode.WORST_CASE)

    @property
    def writes_pattern(self):
        """The sweep makes the pattern (seekmark makes it in binary and words modes)."""
        return self in (Mode.UNIFORM, Mode.WORST_CASE, Mode.TEXT)

    @property
    def has_sigma(self):
        return self in (Mode.UNIFORM, Mode.BINARY)

    def label(self, sigma=None, path=None, patterns=None):
        if self is Mode.UNIFORM:
            return "σ=%d" % sigma
        if self is Mode.BINARY:
            return "binary (flipbrew)"
        if self is Mode.WORST_CASE:
            return "worst case"
        name = Path(path).name
        if name.startswith(texts.FORMULA_STARTS):
            name = "./" + name    # the same file, and no spreadsheet formula
        if self is Mode.WORDS:
            return name + ", words"
        return name + (", absent patterns" if patterns is Patterns.ABSENT else "")

    def text_seed(self, sweep_seed, sigma, n):
        """The seed of a generated text: empty when the text needs none."""
        if self is not Mode.UNIFORM:
            return ""
        return "%s:text:%s:%d:%d" % (sweep_seed, self.value, sigma or 0, n)

    def text_chunks(self, seed, n, sigma):
        """The generated text of length n, as byte strings."""
        if self is Mode.UNIFORM:
            return texts.uniform_chunks(seed, n, sigma)
        return texts.worst_case_chunks(n)

    def pattern(self, rng, sigma, m, text):
        """The pattern of one run, or None when no piece of text can serve; text is
        a TextSample for patterns cut from a text."""
        if self is Mode.UNIFORM:
            return texts.random_pattern(rng, sigma, m)
        if self is Mode.WORST_CASE:
            return texts.worst_case_pattern(m)
        piece = texts.draw_piece(rng, text.content, m, text.forbidden())
        if piece is not None:
            return piece
        return texts.pattern_from_text(rng, text.content, m, text.windows(m))

    def arguments(self, text_argument, n, m, words):
        """seekmark's arguments for one run in the work folder."""
        if self is Mode.BINARY:
            return ["b", str(n), str(m), RESULT_FILE]
        if self is Mode.WORDS:
            return ["s", text_argument, str(words), RESULT_FILE]
        return ["s", text_argument, PATTERN_FILE, RESULT_FILE]

    def expectation(self, sigma, pattern, text):
        """(comparisons per alignment that theory expects for the pattern, the model
        of a given text that said so, the order it used): the model is '' for a
        generated text, whose expectation is exact."""
        if self is Mode.WORST_CASE:
            return float(len(pattern)), "", ""
        if self.has_sigma:
            return stats.uniform_expectation(sigma, len(pattern)), "", ""
        value, order = text.expected(pattern)
        return value, text.model, order


class Patterns(enum.Enum):
    """How the patterns of a user's text are made (--patterns)."""
    CUT = "cut"          # a piece of the text: the search stops at an occurrence
    ABSENT = "absent"    # a cut piece changed, last byte first, until it occurs nowhere

    @classmethod
    def named(cls, name):
        """The kind recorded as name, or None."""
        return next((kind for kind in cls if kind.value == name), None)


NO_ABSENT = "no absent pattern exists: the text holds every ending it could take"


def absent_from(text, cut, rng):
    """The absent pattern made from the cut pattern, with the text's own symbols
    first and then any byte a pattern may hold; None when neither has one. rng is
    the run's own random source, so a replay makes the same pattern."""
    anywhere, last = text.symbols()
    found = absent_pattern(text.content, cut, anywhere, last, rng=rng)
    if found is None:
        found = absent_pattern(text.content, cut, *texts.pattern_symbols(256), rng=rng)
    return found


DEFAULT_MODEL = "markov"
MODEL = re.compile(r"zero|markov(?::([0-9]{1,2}))?")
# 'markov' alone: the order the text's size allows within the sweep's budget. The
# table is built once per text, counting each of its (K+1)-grams: order 5 is the
# closest of the orders measured (2.3% at m = 48 on an XML text, 3.3% at order 3)
# but takes about 1 s per MB; order 3 about 0.2 s per MB.
ADAPTIVE_ORDERS = ((8 << 20, 5), (None, 3))


def model_order(name, size=None):
    """The order of the Markov model a name stands for ('zero' is order 0, the
    text's byte frequencies alone; 'markov' the order for a text of size bytes), or
    None for no model's name."""
    found = MODEL.fullmatch(name or "")
    if found is None:
        return None
    if found.group(0) == "zero":
        return 0
    if found.group(1) is not None:
        return int(found.group(1))
    return next(order for most, order in ADAPTIVE_ORDERS
                if most is None or size is None or size <= most)


def model_named(name, size):
    """The model a name stands for, as runs.csv records it: 'zero' or 'markov:K'."""
    order = model_order(name, size)
    return "zero" if name == "zero" else "markov:%d" % order


class TextSample:
    """The bytes of a user's text cut to n, with what patterns and theory need:
    model names the expectation of a given text (see model_order), built once."""

    def __init__(self, content, model=DEFAULT_MODEL):
        self.content = content
        self.model = model_named(model, len(content))
        self.markov = None
        self.exact = {}           # {m: exact.Moments} when the exact mean is asked for
        self.frequency = {}
        self.cut = {}
        self.own = None
        self.breaks = None

    def symbols(self):
        """The bytes the text holds that a pattern may hold, and those it may end with."""
        if self.own is None:
            held = bytes(sorted(set(self.content))).translate(None, texts.PATTERN_FORBIDDEN)
            self.own = (held, held.replace(b" ", b""))
        return self.own

    def forbidden(self):
        """Where the text holds a byte no pattern may hold, found once."""
        if self.breaks is None:
            self.breaks = texts.forbidden_positions(self.content)
        return self.breaks

    def windows(self, m):
        if m not in self.cut:
            self.cut[m] = texts.pattern_windows(self.content, m)
        return self.cut[m]

    def expected(self, pattern):
        """(comparisons per alignment the model expects, the order it used)."""
        order = model_order(self.model, len(self.content))
        if order:
            if self.markov is None:
                self.markov = markov.MarkovModel(self.content, order)
            return tuple(self.markov.expectation(pattern))
        missing = set(pattern) - set(self.frequency)
        if missing:
            self.frequency.update(texts.frequencies(self.content, missing))
        return stats.zero_order_expectation(self.frequency, pattern), 0
