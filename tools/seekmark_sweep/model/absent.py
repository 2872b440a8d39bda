"""Patterns that occur nowhere in their text, so that a search examines every one
of its n - m + 1 alignments; and what such a full scan costs.

absent_pattern() starts from a pattern cut from the text and changes its bytes,
the last one first: it keeps the first m - k bytes and looks for a k-byte ending,
for k = 1, 2, ... m, that no occurrence of those m - k bytes in the text is
followed by. The kept prefix is the cut pattern's, so the comparisons an
alignment costs still follow the text's own statistics up to the changed bytes.

Cost: for each k, the endings that follow the kept prefix are gathered one
occurrence at a time (a Python step each) until all are seen or a limit is
reached; then a few unseen endings are tried by a whole-text search each (C
speed), and the limit grows. A text long enough to hold every m-byte string of
its symbols is checked for that first, so that an impossible search ends at
once. Most patterns in a 10 MB text take well under a second; a text over two
symbols, with m where nearly but not quite every string occurs, takes seconds."""

import itertools
import math
import random
import re

ALL_BYTES = bytes(range(256))
PROBES = 16             # strings tried before every window is gathered
ENUMERATED = 1 << 16    # endings listed in full when there are at most this many
TRIED_FIRST = 8         # endings tried by a plain search before gathering followers
BLOCK = 1 << 16         # windows gathered at a time when every window counts


def absent_pattern(text, pattern, symbols=ALL_BYTES, last_symbols=None, rng=None):
    """A pattern of len(pattern) bytes that occurs nowhere in text: pattern itself
    when it is already absent, else pattern with its last k bytes replaced, k as
    small as possible. Replaced bytes are taken from symbols, and the final byte,
    when replaced, from last_symbols (symbols when None): a caller passes the
    text's alphabet here, less the bytes a pattern may not hold or end with.

    With rng (a random.Random) the ending is drawn uniformly from the absent
    endings of that k; without one it is the first absent ending in the order the
    symbols are given. The same text, pattern, symbols and an rng in the same
    state give the same pattern and leave the rng in the same state.

    None when no absent pattern exists with these symbols, for example a text that
    holds every allowed byte with a one-byte pattern; the caller may then try again
    with wider symbols. ValueError for an empty pattern, which occurs everywhere."""
    if not pattern:
        raise ValueError("an empty pattern occurs in every text")
    if pattern not in text:
        return pattern
    anywhere = distinct(symbols)
    last = distinct(symbols if last_symbols is None else last_symbols)
    m = len(pattern)
    if every_window_taken(text, pattern, anywhere, last):
        return None
    for k in range(1, m + 1):
        choices = [anywhere] * (k - 1) + [last]
        total = math.prod(len(choice) for choice in choices)
        if total == 0:
            return None
        kept = pattern[:m - k]
        # The endings that follow the kept prefix, gathered over a limited number of
        # windows: enough to see them all when they all occur. While some are
        # unseen, a few of those are tried by a whole-text search each, in random
        # (or the given) order, and the limit grows fourfold. The first absent
        # ending in a random order is uniform among the absent ones.
        seeable = min(total, len(text))     # total can exceed any float
        limit = int(seeable * (math.log(seeable + 1) + 5)) + 16
        while True:
            taken, complete = endings_after(text, kept, k, m, total, choices, limit)
            if len(taken) == total:
                break       # every ending occurs: keep fewer bytes
            if complete:
                return kept + pick_ending(choices, total, taken, rng)
            for ending in unseen(choices, total, taken, rng):
                if kept + ending not in text:
                    return kept + ending
            limit *= 4
    return None


def every_window_taken(text, pattern, anywhere, last):
    """Whether the text holds every m-byte string the symbols allow, found within
    the gathering limit. Then no ending of any length is free (when the pattern's
    kept bytes are themselves symbols), and the search for one can stop at once
    instead of proving it for each k in turn: a text over 2 symbols holds all
    2^16 strings of 16 bytes long before 10^7 bytes."""
    m = len(pattern)
    choices = [anywhere] * (m - 1) + [last]
    windows = len(text) - m + 1
    if not set(pattern[:-1]) <= set(anywhere) or len(anywhere) ** (m - 1) * len(last) \
            > windows:
        return False
    if any(bytes([b]) not in text for b in anywhere + last):
        return False    # a symbol that never occurs: cheaper to tell than to gather
    # A few strings of the symbols looked for first (C speed each): when the text
    # does not hold them all, one is very likely missing, and gathering every window
    # is spared. The draws are the function's own, so a caller's rng is untouched.
    probe = random.Random(len(text))
    for _ in range(PROBES):
        if bytes(probe.choice(choice) for choice in choices) not in text:
            return False
    total = len(anywhere) ** (m - 1) * len(last)
    limit = int(total * (math.log(total + 1) + 5)) + 16
    if limit > windows:
        return False    # too few windows to be likely to hold them all
    return len(endings_after(text, b"", m, m, total, choices, limit)[0]) == total


def unseen(choices, total, taken, rng):
    """Up to TRIED_FIRST endings not in taken, in a uniformly random order with rng,
    else the first ones in the choices' order."""
    if rng is None:
        free = (bytes(ending) for ending in itertools.product(*choices))
        return list(itertools.islice((e for e in free if e not in taken), TRIED_FIRST))
    if total <= ENUMERATED:
        free = [bytes(ending) for ending in itertools.product(*choices)
                if bytes(ending) not in taken]
        return rng.sample(free, min(TRIED_FIRST, len(free)))
    picked = []
    for _ in range(64 * TRIED_FIRST):
        ending = ending_at(choices, rng.randrange(total))
        if ending not in taken and ending not in picked:
            picked.append(ending)
            if len(picked) == TRIED_FIRST:
                break
    return picked


def ending_at(choices, index):
    """The index-th ending in the order of itertools.product(*choices)."""
    ending = []
    for choice in reversed(choices):
        index, digit = divmod(index, len(choice))
        ending.append(choice[digit])
    return bytes(reversed(ending))


def distinct(symbols):
    """The byte values in symbols, once each, in their first order."""
    return bytes(dict.fromkeys(symbols))


def endings_after(text, prefix, k, m, total, choices, limit):
    """(endings, complete): the k-byte endings, made of the allowed choices, that
    follow prefix where prefix starts an m-byte window of text, gathered over at
    most limit windows (None: no limit). complete when nothing was left unseen:
    every window was looked at, or all total endings were seen."""
    last_start = len(text) - m
    stop = last_start + 1 if limit is None else min(last_start + 1, limit)
    if not prefix and k == 1:
        # Every byte of the text is a window: one C-level search per byte value.
        return {bytes([b]) for b in choices[0]
                if text.find(bytes([b]), 0, last_start + 1) >= 0}, True
    if not prefix:
        # Every window: gathered a block at a time by C-level slicing.
        seen = set()
        for block in range(0, stop, BLOCK):
            found = {text[start:start + k]
                     for start in range(block, min(block + BLOCK, stop))}
            seen.update(ending for ending in found - seen if allowed_ending(ending, choices))
            if len(seen) == total:
                return seen, True
        return seen, stop == last_start + 1
    allowed = [set(choice) for choice in choices]
    if not bordered(prefix):
        # Occurrences of a prefix that cannot overlap itself never overlap: one
        # C-level scan gathers each one's ending, in the order of the text.
        found = re.findall(re.escape(prefix) + b"(?=(.{%d}))" % k, text, re.DOTALL)
        complete = limit is None or len(found) <= limit
        window = found if complete else found[:limit]
        seen = {ending for ending in set(window)
                if all(b in allowed[i] for i, b in enumerate(ending))}
        return seen, complete or len(seen) == total
    seen = set()
    start = text.find(prefix, 0, last_start + len(prefix))
    steps = 0
    while 0 <= start <= last_start:
        if limit is not None and steps == limit:
            return seen, False
        steps += 1
        ending = text[start + m - k:start + m]
        if all(b in allowed[i] for i, b in enumerate(ending)):
            seen.add(ending)
            if len(seen) == total:
                break
        start = text.find(prefix, start + 1, last_start + len(prefix))
    return seen, True


def bordered(prefix):
    """Whether two occurrences of prefix can overlap: some proper prefix of it is
    also a suffix."""
    return any(prefix[:size] == prefix[-size:] for size in range(1, len(prefix)))


def allowed_ending(ending, choices):
    return all(b in choice for b, choice in zip(ending, choices))


def pick_ending(choices, total, taken, rng):
    """An ending made of the choices that is not in taken (which holds fewer than
    total of them): uniform with rng, else the first in the choices' order."""
    if rng is None:
        for ending in itertools.product(*choices):
            ending = bytes(ending)
            if ending not in taken:
                return ending
    if total <= ENUMERATED or 2 * len(taken) >= total:
        free = [bytes(ending) for ending in itertools.product(*choices)
                if bytes(ending) not in taken]
        return free[rng.randrange(len(free))]
    # At least half the endings are free, so each draw succeeds with odds >= 1/2.
    while True:
        ending = bytes(choice[rng.randrange(len(choice))] for choice in choices)
        if ending not in taken:
            return ending


def full_scan_comparisons(text, pattern):
    """Sum over k < m of N_k, where N_k is the number of alignments (starts
    0 .. n - m) whose first k bytes equal the pattern's. A search that compares
    left to right and moves on at the first mismatch makes exactly this many byte
    comparisons on a text where pattern does not occur. 0 when m > n.

    Work in proportion to the sum itself: the alignments matching k bytes are
    narrowed to those matching k + 1."""
    n, m = len(text), len(pattern)
    if m == 0 or m > n:
        return 0
    total = n - m + 1     # N_0: every alignment
    if m == 1:
        return total
    matching, start = [], text.find(pattern[:1], 0, n - m + 1)
    while start >= 0:
        matching.append(start)
        start = text.find(pattern[:1], start + 1, n - m + 1)
    for k in range(1, m):
        if not matching:
            break         # N_j = 0 for every j >= k as well
        total += len(matching)
        wanted = pattern[k]
        matching = [start for start in matching if text[start + k] == wanted]
    return total
