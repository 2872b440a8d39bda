"""The order-k Markov model of a given text: the comparisons per alignment that a
full scan is expected to make for a pattern, from the text's own (k+1)-grams.

Text T of n bytes, order k, L = k + 1. From the L-gram counts c(x) of T,
pi(x) = c(x) / (n - k), and for a k-byte context u, q(b | u) = c(ub) / sum c(ub').
A word w of more than L bytes has pi(w) = pi(w[0, L)) times the product over
t >= L of q(w_t | w[t - k, t)); a word of at most L bytes has the marginal of pi,
that is the share of the n - k L-gram positions that begin with it. The expected
comparisons per alignment of a full scan are the sum over j < m of pi(P[0, j)).

Back-off: where a k-byte context was never followed by a byte in T, the factor is
q at order k - 1 with the context's last k - 1 bytes, and so on down to order 0,
q(b) = (count of b) / n. The order j model counts the (j+1)-grams of the whole
text. Order 0 is the zero-order model: it gives exactly what the product of byte
frequencies gives.

One table serves every order: the distinct L-grams in sorted order with their
cumulative counts. The L-grams that begin with a word w of at most L bytes are
one range of that table (found by bisection), which gives the marginal of pi; the
occurrences of a shorter word are those, plus the few that start in the text's
last k bytes, where no L-gram starts. Building counts every L-gram once (C speed:
collections.Counter over integer windows of the text); a query costs a few
bisections per pattern byte."""

import bisect
import collections
import itertools
import operator
import sys
from array import array
from typing import NamedTuple

# Order 5: on an XML text of 2.4 MB, patterns of 48 bytes cut from it cost 2.3%
# more than this order predicts (3.3% at order 3, 2.2% at 6 and 7); its table of
# 10 MiB of C headers takes about 5 s and 240 MiB to build.
DEFAULT_ORDER = 5


class Expectation(NamedTuple):
    """A model's prediction for one pattern."""
    per_alignment: float    # expected comparisons per alignment of a full scan
    order: int              # the lowest order any factor used (the model's order
    #                         when no context had to back off)


def gram_counts(text, length):
    """collections.Counter of the length-byte substrings of text (bytes keys), at
    every start 0 .. len(text) - length."""
    n = len(text)
    if length < 1 or n < length:
        return collections.Counter()
    if length == 1:
        return collections.Counter({bytes([b]): c for b, c in collections.Counter(text).items()})
    if length > 8:
        return collections.Counter(map(text.__getitem__,
                                       map(slice, range(n - length + 1), range(length, n + 1))))
    # Windows of `width` bytes read as native integers, one stride of `width` per
    # offset, cut down to their first `length` bytes: the counting runs in C.
    width = 2 if length == 2 else 4 if length <= 4 else 8
    code = {2: "H", 4: "I", 8: "Q"}[width]
    order = sys.byteorder
    if order == "little":
        cut, keep = operator.and_, (1 << 8 * length) - 1
    else:
        cut, keep = operator.rshift, 8 * (width - length)
    counts = collections.Counter()
    with memoryview(text) as view:
        for offset in range(width):
            whole = (n - offset) // width
            with view[offset:offset + whole * width].cast(code) as windows:
                if length == width:
                    counts.update(windows)
                else:
                    counts.update(map(cut, windows, itertools.repeat(keep)))
    grams = collections.Counter({value.to_bytes(length, order): c
                                 for value, c in counts.items()})
    # Starts whose window ran past the end of the text were not read above.
    for start in range(max(n - width + 1, 0), n - length + 1):
        grams[text[start:start + length]] += 1
    return grams


class MarkovModel:
    """The order-k model of one text, built once from its bytes and asked for any
    number of patterns. A text shorter than k + 1 bytes gets the highest order it
    has grams for (table_order); an empty text predicts 1 comparison per alignment
    (the first byte of every alignment) for any pattern."""

    def __init__(self, text, order=DEFAULT_ORDER):
        if order < 0:
            raise ValueError("the order of a Markov model is 0 or more")
        text = bytes(text)
        self.order = order
        self.n = n = len(text)
        self.table_order = k = min(order, max(n - 1, 0))
        self.length = k + 1
        counts = gram_counts(text, self.length)
        self.keys = sorted(counts)
        self.cumulative = array("q", itertools.accumulate(map(counts.__getitem__, self.keys),
                                                          initial=0))
        del counts
        self.tail = text[n - k:] if k else b""     # where no L-gram starts
        self.positions = n - k                      # L-gram starts: the sum of c

    def prefixed(self, word):
        """How many L-gram starts begin with word (at most L bytes)."""
        lo = bisect.bisect_left(self.keys, word)
        hi = bisect.bisect_right(self.keys, word + b"\xff" * (self.length - len(word)), lo)
        return self.cumulative[hi] - self.cumulative[lo]

    def occurrences(self, word):
        """Starts i <= n - len(word) where word (at most L bytes) occurs."""
        tail, size = self.tail, len(word)
        extra = sum(1 for start in range(len(tail) - size + 1) if tail.startswith(word, start))
        return self.prefixed(word) + extra

    def factor(self, context, byte):
        """(q(byte | context), the order used): context is the k bytes before byte,
        cut from the left while the text never has it followed by a byte."""
        follower = bytes([byte])
        for start in range(len(context)):
            suffix = context[start:]
            followed = self.occurrences(suffix) - self.tail.endswith(suffix)
            if followed:
                return self.occurrences(suffix + follower) / followed, len(suffix)
        return self.occurrences(follower) / self.n, 0

    def expectation(self, pattern):
        """Expectation(per_alignment, order) for a full scan with pattern: the sum
        over j < m of pi(pattern[0, j)), and the lowest order a factor used (k
        when none backed off; factors after the probability reached 0 are not
        asked for)."""
        pattern = bytes(pattern)
        m, k = len(pattern), self.table_order
        if m == 0:
            return Expectation(0.0, k)
        if self.n == 0:
            return Expectation(1.0, k)
        total, used, prefix = 0.0, k, 1.0
        for j in range(m):
            # prefix becomes pi(pattern[0, j)): the marginal up to L bytes, then
            # one factor per byte.
            if 0 < j <= self.length:
                prefix = self.prefixed(pattern[:j]) / self.positions
            elif j:
                q, level = self.factor(pattern[j - 1 - k:j - 1], pattern[j - 1])
                used = min(used, level)
                prefix *= q
            total += prefix
            if prefix == 0.0:
                break       # every longer prefix has probability 0 as well
        return Expectation(total, used)
