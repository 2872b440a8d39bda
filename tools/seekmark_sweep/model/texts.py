"""Texts and patterns the sweep makes.

Alphabets: the alphabet of size sigma is the first sigma bytes of SYMBOL_ORDER,
letters first, then digits, punctuation, high bytes and control bytes; the
blank, line feed, carriage return and NUL come last. seekmark reads a pattern
file's first line only (it stops at LF or CR, NUL ends it, trailing blanks are
trimmed), so patterns use only the alphabet's symbols that survive that: all of
them for sigma up to 252.

Uniform texts: every byte is one of the sigma symbols with probability exactly
1/sigma, from SHAKE-128 output under a seed string; bytes at or above the largest
multiple of sigma are dropped, not folded, so there is no modulo bias. The same
seed, length and sigma always give the same text."""

import bisect
import hashlib
import random
import re
import string

PRINTABLE = (string.ascii_lowercase + string.ascii_uppercase + string.digits
             + string.punctuation).encode("ascii")
LAST = b"\x20\x0a\x0d\x00"
SYMBOL_ORDER = (PRINTABLE + bytes(range(0x80, 0x100))
                + bytes(b for b in range(0x01, 0x20) if b not in LAST) + b"\x7f" + LAST)
PATTERN_FORBIDDEN = b"\x00\x0a\x0d"   # end a pattern line when seekmark reads it
CHUNK = 1 << 20                       # bytes of a generated text made at a time


def alphabet(sigma):
    """The sigma text symbols, in SYMBOL_ORDER."""
    return SYMBOL_ORDER[:sigma]


def pattern_symbols(sigma):
    """The symbols a pattern may use anywhere, and those it may end with."""
    anywhere = bytes(b for b in alphabet(sigma) if b not in PATTERN_FORBIDDEN)
    return anywhere, anywhere.replace(b" ", b"")


def random_pattern(rng, sigma, m):
    """m symbols drawn uniformly (the last one never a blank) with random.Random rng."""
    anywhere, last = pattern_symbols(sigma)
    body = bytes(rng.choice(anywhere) for _ in range(m - 1))
    return body + bytes([rng.choice(last)])


def worst_case_pattern(m):
    """a^(m-1) b: against the text a^n every alignment costs exactly m comparisons."""
    return b"a" * (m - 1) + b"b"


def translation(sigma):
    """(table, deleted bytes) that turn uniform random bytes into uniform symbols."""
    symbols = alphabet(sigma)
    keep = 256 - 256 % sigma
    table = bytes(symbols[b % sigma] for b in range(256))
    return table, bytes(range(keep, 256))


def uniform_chunks(seed, n, sigma):
    """The uniform text of length n, as a sequence of byte strings."""
    table, deleted = translation(sigma)
    made, block = 0, 0
    keep = 256 - len(deleted)
    while made < n:
        # Enough raw bytes for what is left, allowing for the dropped ones.
        size = min(CHUNK, (n - made) * 256 // keep + 4096)
        raw = hashlib.shake_128(as_bytes("%s:%d" % (seed, block))).digest(size)
        block += 1
        piece = raw.translate(table, deleted)[: n - made]
        made += len(piece)
        yield piece


def worst_case_chunks(n):
    full, rest = divmod(n, CHUNK)
    for _ in range(full):
        yield b"a" * CHUNK
    if rest:
        yield b"a" * rest


def pattern_windows(text, m):
    """Where an m-byte pattern can be cut from text so that seekmark reads it back
    whole: (cumulative counts, segment starts) over the runs free of NUL, LF, CR."""
    counts, starts, total = [], [], 0
    for segment in re.finditer(rb"[^\x00\x0a\x0d]{%d,}" % m, text):
        total += segment.end() - segment.start() - m + 1
        counts.append(total)
        starts.append(segment.start())
    return counts, starts


def longest_piece(text):
    """The length of the longest piece of text that a pattern can be cut as: free of
    NUL, LF and CR, and not ending in a blank. One pass, whatever m is asked."""
    return max((piece.end() - piece.start() for piece in
                re.finditer(rb"[^\x00\x0a\x0d]*[^\x00\x0a\x0d ]", text)), default=0)


def has_pattern_window(text, m):
    """Whether text holds m bytes free of NUL, LF and CR that do not end in a blank."""
    return longest_piece(text) >= m


def forbidden_positions(text):
    """The positions, in order, of the bytes a pattern may not hold (NUL, LF, CR)."""
    return [found.start() for found in re.finditer(rb"[\x00\x0a\x0d]", text)]


def draw_piece(rng, text, m, forbidden, tries=64):
    """An m-byte piece of text drawn uniformly among those free of NUL, LF and CR
    that do not end in a blank, by drawing starts until one is such a piece (no
    pass over the text per m); None after tries starts that were not, when the
    caller counts the windows instead (pattern_from_text): uniform either way."""
    last = len(text) - m
    if m < 1 or last < 0:
        return None
    for _ in range(tries):
        start = rng.randrange(last + 1)
        after = bisect.bisect_left(forbidden, start)
        if after < len(forbidden) and forbidden[after] < start + m:
            continue
        if text[start + m - 1] != 0x20:
            return text[start:start + m]
    return None


def pattern_from_text(rng, text, m, windows, attempts=10000):
    """An m-byte piece of text at a uniformly drawn window; None if every draw ended
    in a blank (which seekmark would trim)."""
    counts, starts = windows
    if not counts:
        return None
    for _ in range(attempts):
        k = rng.randrange(counts[-1])
        segment = bisect.bisect_right(counts, k)
        before = counts[segment - 1] if segment else 0
        start = starts[segment] + (k - before)
        piece = text[start:start + m]
        if piece[-1:] != b" ":
            return piece
    return None


def frequencies(text, symbols):
    """The share of text bytes equal to each given byte value."""
    n = len(text)
    return {b: text.count(bytes([b])) / n for b in set(symbols)} if n else {}


# A spreadsheet reads a cell that begins with one of these as a formula.
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def as_bytes(text):
    """A seed or name as bytes; names that were not UTF-8 keep their own bytes."""
    return text.encode("utf-8", "surrogateescape")


def encode_pattern(pattern):
    """(text, 'text') when the pattern is printable ASCII that a spreadsheet cannot
    take for a formula, else (hex, 'hex')."""
    if pattern and all(0x20 <= b < 0x7f for b in pattern) \
            and not pattern.decode("ascii").startswith(FORMULA_STARTS):
        return pattern.decode("ascii"), "text"
    return pattern.hex(), "hex"


def decode_pattern(value, encoding):
    """The pattern bytes of a record; ValueError when the record cannot be one."""
    if encoding == "hex":
        return bytes.fromhex(value)
    if not all(" " <= c < "\x7f" for c in value):
        raise ValueError("a pattern recorded as text holds printable ASCII only")
    return value.encode("ascii")


def pattern_rng(seed, *key):
    """The random source for one run's pattern, fixed by the sweep seed and the run."""
    return random.Random(as_bytes(":".join(str(part) for part in (seed, "pattern") + key)))
