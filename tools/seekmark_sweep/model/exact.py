"""The exact mean, over the patterns the sweep may cut from a text, of the
comparisons a full scan makes, and their standard deviation across patterns.

Text T of n bytes, pattern length m, N = n - m + 1 alignments. A full scan with
P costs X(P) = sum over j < m of N_j(P), N_j(P) = #{i < N : T[i, j) = P[0, j)}.
V_m is the set of starts a pattern may be cut from (cut_starts gives the sweep's).
With a_j(w) = #{i < N : T[i, j) = w} and b_j(w) = #{s in V_m : T[s, j) = w}, the
mean over s in V_m of X(T[s, m)) is sum_j sum_w a_j(w) b_j(w) / |V_m|; the
pattern's own start is one of the alignments it is compared at, as in a real run.

How: the starts 0 .. n - min(m) are sorted once by their first max(m) bytes
(bucket by bucket, one first byte at a time, which bounds the memory of the
sort by the most common byte), with the longest common prefix (LCP) of sorted
neighbours. Starts that share their first j bytes are one run of neighbours
whose LCPs are all >= j; the runs at every depth form a tree (the LCP
intervals), found in one pass with a stack. A node of LCP l whose parent has
LCP l' is the run of its starts at the depths l' < j <= l; a start alone at the
depths above the LCPs with both its neighbours is a leaf. Each node adds
(number of its depths below m) * A * B to the sum, A and B counting its
alignments and its starts in V_m (differences of prefix sums in sorted order).
The same order serves every m <= max(m): only the weights of the starts change.

Spread: X(s) for s in V_m is the sum of c_v = (depths of v below m) * A_v over
the nodes v on its path (the leaf included), so sum over s of X(s)^2 is the
sum over v of c_v^2 B_v + 2 c_v G_v, with G_v the sum of c_u B_u over v's
strict descendants u: a range of the nodes in the order the stack closes them.

The work runs in C where it can (sorting bytes, maps over arrays); one Python
step per start remains, in the stack pass. Every sum is an exact integer."""

import collections
import itertools
import math
import operator
from array import array
from itertools import accumulate, compress, islice, repeat
from typing import NamedTuple

from . import texts

SUFFIX = 4              # bytes of the start appended to each sort key
CHUNK = 1 << 18         # sorted keys turned into numbers at a time
MAX_TEXT = 2**31 - 1
MAX_LENGTH = 511        # the longest pattern seekmark reads

# Bytes a key and its share of the sort cost (measured on CPython 3.11, 64-bit):
# the key object (header plus max(m) + 4 bytes, in 16-byte steps) and its list
# slot, a number made from a key while neighbours are compared, the sort's
# merge buffer; then the arrays kept per start and per LCP interval.
OBJECT_HEADER = 33
LIST_SLOT = 8
INT_BYTES = 100         # an int of 8 * (max(m) + 4) bits, with its list slot, rounded up
PER_START = 4 + 2 + 2 + 1 + 4 + 4 + 8     # positions, LCPs, leaf depths, weights, sums
PER_NODE = 4 * 3 + 2 * 2 + 8 * 4 + 4 * 3  # node bounds, depths, per-m products and sums
FIXED = 64 << 20                          # the interpreter and its modules


class Moments(NamedTuple):
    """The exact full-scan cost for patterns of one length cut from one text."""
    m: int
    alignments: int         # N = n - m + 1
    starts: int             # |V_m|: the starts a pattern may be cut from
    total: int              # sum over s in V_m of X(T[s, m))
    squares: int            # sum over s in V_m of X(T[s, m))^2

    @property
    def mean(self):
        """Mean comparisons of a full scan over the cut patterns, E[X]."""
        return self.total / self.starts

    @property
    def sd(self):
        """Standard deviation of X across the cut patterns (population: every start
        of V_m once)."""
        spread = self.starts * self.squares - self.total * self.total
        return math.sqrt(max(spread, 0)) / self.starts

    @property
    def per_alignment(self):
        """E[X] / N: expected comparisons per alignment of a full scan."""
        return self.mean / self.alignments

    @property
    def sd_per_alignment(self):
        return self.sd / self.alignments


def cut_starts(text, m):
    """V_m as the sweep defines it: the starts s (ascending, in an array) of the
    m-byte pieces of text that hold none of the bytes that end a pattern line
    (texts.PATTERN_FORBIDDEN) and do not end in a blank, which the pattern reader
    would trim, so a cut piece ending in one is drawn again."""
    return array("l", compress(range(len(text)), cut_mask(text, m)))


def cut_mask(text, m):
    """V_m as bytes of 0 and 1, one per start of text (1: a pattern may be cut
    there)."""
    n = len(text)
    mask = bytearray(n)
    if m < 1 or m > n:
        return bytes(mask)
    counts, starts = texts.pattern_windows(text, m)
    before = 0
    for total, start in zip(counts, starts):
        mask[start:start + total - before] = b"\x01" * (total - before)
        before = total
    # A window whose last byte is a blank: clear its start, m - 1 bytes back.
    ends_blank = text.translate(_BLANK)[m - 1:]
    keep = int.from_bytes(mask, "little") & ~int.from_bytes(ends_blank, "little")
    return keep.to_bytes(n, "little")


_BLANK = bytes(1 if b == 0x20 else 0 for b in range(256))


def mask_from_starts(starts, n, m):
    """The 0/1 bytes of the given starts (in any order; a start given twice counts
    once); ValueError for a start where no m-byte piece of the text fits."""
    mask = bytearray(n)
    starts = starts if isinstance(starts, (list, array, range)) else list(starts)
    if len(starts) and (min(starts) < 0 or max(starts) > n - m):
        raise ValueError("a start for patterns of %d bytes lies outside 0 .. %d" % (m, n - m))
    collections.deque(map(mask.__setitem__, starts, repeat(1)), maxlen=0)
    return bytes(mask)


def peak_memory(n, longest, most_common=None):
    """Bytes of memory the computation is expected to need at its peak for a text
    of n bytes and a longest pattern of `longest` bytes. The sort holds the keys
    of one first byte at a time: most_common is the count of the text's most
    common byte when the caller knows it (collections.Counter(text)), else every
    start is assumed to share one first byte, as in a text of one letter."""
    if n <= 0 or longest < 1:
        return FIXED
    bucket = n if most_common is None else min(max(most_common, 0), n)
    key = (OBJECT_HEADER + longest + SUFFIX + 15) // 16 * 16 + LIST_SLOT
    sort = bucket * (key + LIST_SLOT // 2) + min(bucket, CHUNK) * INT_BYTES
    kept = n * PER_START + n * PER_NODE
    text_copies = 4 * (n + longest)
    return FIXED + text_copies + max(sort + n * PER_START, kept)


def moments(text, lengths, starts=None, progress=None):
    """{m: Moments} for each pattern length m in lengths (None for an m longer
    than the text or with no start to cut a pattern from). starts is V_m: None
    for the sweep's (cut_starts), or a function of m giving the starts (an array,
    a list, a range; each counts once). progress, when given, is called now and
    then with the fraction done, from 0.0 up to 1.0. ValueError for a length
    outside 1 .. 511, a text over 2^31 - 1 bytes or a start past n - m."""
    text = bytes(text)
    n = len(text)
    lengths = sorted(set(lengths))
    if not lengths:
        return {}
    if lengths[0] < 1 or lengths[-1] > MAX_LENGTH:
        raise ValueError("pattern lengths run from 1 to %d" % MAX_LENGTH)
    if n > MAX_TEXT:
        raise ValueError("a text of more than %d bytes" % MAX_TEXT)
    report = progress or (lambda fraction: None)
    found = {m: None for m in lengths}
    usable = [m for m in lengths if m <= n]
    if not usable:
        report(1.0)
        return found
    report(0.0)
    longest, shortest = usable[-1], usable[0]
    order = _sort(text, shortest, longest, lambda done: report(0.55 * done))
    tree = _intervals(order.lcp, longest, lambda done: report(0.55 + 0.2 * done))
    order.lcp = None
    # The starts V_m in sorted order: one gather for up to 8 lengths, each
    # length a bit of one byte per start.
    positions, done = order.positions, 0
    limit = n - longest     # sorted starts past it are not alignments for some m
    late = [] if longest == shortest else \
        [(rank, positions[rank]) for rank in
         compress(range(len(positions)), map(operator.gt, positions, repeat(limit)))]
    for group in range(0, len(usable), 8):
        chosen = usable[group:group + 8]
        code = 0
        for bit, m in enumerate(chosen):
            mask = cut_mask(text, m) if starts is None else mask_from_starts(starts(m), n, m)
            code |= int.from_bytes(mask, "little") << bit
        del mask
        codes = code.to_bytes(n, "little")
        del code
        gathered = bytes(map(codes.__getitem__, positions))
        del codes
        for bit, m in enumerate(chosen):
            cut = gathered.translate(bytes(value >> bit & 1 for value in range(256)))
            outside = [rank for rank, start in late if start > n - m]
            found[m] = _moments_of(m, n, order, tree, cut, outside)
            done += 1
            report(0.75 + 0.25 * done / len(usable))
    return found


class _Order:
    """Starts 0 .. n - min(m) sorted by their first max(m) bytes (ties by start),
    with each one's LCP with the one before (0 for the first) and the deeper of
    its two LCPs (the depth above which it is alone)."""

    def __init__(self, positions, lcp, alone):
        self.positions, self.lcp, self.alone = positions, lcp, alone


def _depths(values, width):
    """Small non-negative integers stored compactly: bytes up to 255, else 'H'."""
    return bytes(values) if width <= 255 else array("H", values)


def _sort(text, shortest, longest, report):
    n = len(text)
    count = n - shortest + 1
    head = text[:count]
    padded = text + bytes(longest)      # NUL: never inside a cut pattern
    size = longest + SUFFIX
    # The first differing byte of two keys from the bit length of their XOR.
    common = [min(longest, size - (bits + 7) // 8) for bits in range(8 * size + 1)]
    positions = array("i")
    lcp = bytearray() if longest <= 255 else array("H")
    # Starts grouped by their first byte (a stable sort on one byte each), then
    # each group sorted on its own: at most one group's keys are held at a time.
    grouped = array("i", sorted(range(count), key=head.__getitem__))
    sizes = collections.Counter(head)
    done = 0
    for first in sorted(sizes):
        places = grouped[done:done + sizes[first]]
        keys = list(map(operator.add,
                        map(padded.__getitem__,
                            map(slice, places, map(operator.add, places, repeat(longest)))),
                        map(int.to_bytes, places, repeat(SUFFIX), repeat("big"))))
        del places
        keys.sort()
        previous = []           # the last number of the chunk before
        for begin in range(0, len(keys), CHUNK):
            numbers = list(map(int.from_bytes, keys[begin:begin + CHUNK], repeat("big")))
            positions.extend(map(operator.and_, numbers, repeat((1 << 8 * SUFFIX) - 1)))
            if not previous:
                lcp.append(0)   # the first of its first byte
            before = previous + numbers
            lcp.extend(map(common.__getitem__,
                           map(int.bit_length, map(operator.xor, before, islice(before, 1, None)))))
            previous = numbers[-1:]
        del keys
        done += sizes[first]
        report(done / count)
    del grouped
    lcp = bytes(lcp) if longest <= 255 else lcp
    after = itertools.chain(islice(lcp, 1, None), (0,))
    alone = _depths(map(max, lcp, after), longest)
    return _Order(positions, lcp, alone)


class _Tree:
    """The LCP intervals in the order the stack closes them (children before
    their parent): [low, high) in sorted order, the interval's LCP, its parent's
    LCP plus one (0 for the root), and the index of its first descendant."""

    def __init__(self, low, high, depth, above, first):
        self.low, self.high, self.depth, self.above, self.first = low, high, depth, above, first


def _intervals(lcp, longest, report):
    total = len(lcp)
    low, high, first = array("i"), array("i"), array("i")
    depth, above = (bytearray(), bytearray()) if longest < 255 else (array("H"), array("H"))
    lows, depths, firsts = [0], [0], [0]
    step = max(total // 20, 1 << 16)
    for begin in range(0, total, step):
        for k, h in enumerate(islice(lcp, begin, begin + step), begin):
            if h > depths[-1]:
                depths.append(h)
                lows.append(k - 1)
                firsts.append(len(low))
            elif h < depths[-1]:
                while h < depths[-1]:
                    d = depths.pop()
                    lb = lows.pop()
                    f = firsts.pop()
                    up = depths[-1]
                    low.append(lb)
                    high.append(k)
                    depth.append(d)
                    above.append((h if h > up else up) + 1)
                    first.append(f)
                if h > depths[-1]:
                    depths.append(h)
                    lows.append(lb)
                    firsts.append(f)
        report(min(begin + step, total) / total)
    while depths:
        d = depths.pop()
        lb = lows.pop()
        f = firsts.pop()
        low.append(lb)
        high.append(total)
        depth.append(d)
        above.append(depths[-1] + 1 if depths else 0)
        first.append(f)
    if longest < 255:
        depth, above = bytes(depth), bytes(above)
    return _Tree(low, high, depth, above, first)


def _table(values, rule):
    """rule applied to each depth in values (bytes or an array of depths); bytes
    again when values are bytes and every result fits in one."""
    if isinstance(values, bytes):
        table = [rule(d) for d in range(256)]
        if max(table) <= 255:
            return values.translate(bytes(table))
    else:
        table = [rule(d) for d in range(max(values, default=0) + 1)]
    return array("q", map(table.__getitem__, values))


def _numbers(values, bound):
    """An array of integers when each of them stays below bound, else a list."""
    return array("q", values) if bound < 2**63 else list(values)


def _moments_of(m, n, order, tree, cut, outside):
    """Moments for length m: cut holds 1 for each sorted start in V_m, outside the
    sorted ranks (ascending) of the starts that are not alignments (past n - m)."""
    alignments = n - m + 1
    starts = cut.count(1)
    if not starts:
        return None
    in_b = array("i", accumulate(cut, initial=0))
    in_a = _prefix_without(len(cut), outside)
    bound = (alignments + 1) * (starts + 1) * (m + 1)
    # Leaves: a start of V_m alone at the depths above its deeper LCP, below m.
    lone = _table(order.alone, lambda d: max(m - 1 - d, 0))
    leaf = bytes(map(operator.mul, cut, lone)) if isinstance(lone, bytes) else \
        array("q", map(operator.mul, cut, lone))
    in_leaf = _numbers(accumulate(leaf, initial=0), bound)
    total = in_leaf[-1]
    squares = sum(map(operator.mul, leaf, lone))
    # Internal nodes that add anything: a depth below m (their parent's LCP is
    # below m - 1) and a start of V_m among their leaves. Both hold for every
    # ancestor of such a node as well.
    nodes = len(tree.low)
    useful = _table(tree.above, lambda d: 1 if d < m else 0)
    if 2 * useful.count(1) >= nodes:
        maybe, low, high = range(nodes), tree.low, tree.high
    else:
        maybe = array("i", compress(range(nodes), useful))
        low = map(tree.low.__getitem__, maybe)
        high = map(tree.high.__getitem__, maybe)
    hits = array("i", map(operator.sub, map(in_b.__getitem__, high), map(in_b.__getitem__, low)))
    chosen = array("i", compress(maybe, hits))
    hits = array("i", filter(None, hits))
    low = array("i", map(tree.low.__getitem__, chosen))
    high = array("i", map(tree.high.__getitem__, chosen))
    top = _table(tree.depth, lambda d: min(d + 1, m))
    bottom = _table(tree.above, lambda d: min(d, m))
    layers = map(operator.sub, map(top.__getitem__, chosen), map(bottom.__getitem__, chosen))
    aligned = map(operator.sub, high, low) if isinstance(in_a, range) else \
        map(operator.sub, map(in_a.__getitem__, high), map(in_a.__getitem__, low))
    cost = _numbers(map(operator.mul, layers, aligned), bound)
    weighted = _numbers(map(operator.mul, cost, hits), bound)
    before = _numbers(accumulate(weighted, initial=0), bound)
    total += before[-1]
    # G_v: v's descendants come just before it in the order the stack closed
    # them, from its first descendant on; among the chosen nodes they are those
    # from the number of chosen nodes closed before that one, up to v.
    taken = bytearray(nodes)
    collections.deque(map(taken.__setitem__, chosen, repeat(1)), maxlen=0)
    earlier = array("i", accumulate(taken, initial=0))
    del taken
    descendants = map(before.__getitem__, map(earlier.__getitem__,
                                              map(tree.first.__getitem__, chosen)))
    inner = map(operator.sub, islice(before, 0, len(chosen)), descendants)
    leaves = map(operator.sub, map(in_leaf.__getitem__, high), map(in_leaf.__getitem__, low))
    below = map(operator.add, inner, leaves)
    squares += sum(map(operator.mul, cost,
                       map(operator.add, weighted, map(operator.lshift, below, repeat(1)))))
    return Moments(m, alignments, starts, total, squares)


def _prefix_without(count, skipped):
    """Prefix sums (count + 1 of them) of count ones with the ranks in skipped
    (ascending) set to zero."""
    if not skipped:
        return range(count + 1)
    sums, begin = array("i"), 0
    for minus, rank in enumerate(skipped):
        sums.extend(range(begin - minus, rank + 1 - minus))
        begin = rank + 1
    sums.extend(range(begin - len(skipped), count + 1 - len(skipped)))
    return sums
