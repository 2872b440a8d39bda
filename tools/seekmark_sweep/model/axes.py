"""Axis values as typed on the command line, and the limits each axis must keep.

A list is items separated by commas; an item is a number (1000, 1e6), an
arithmetic range A..B (step 1) or A..B+S (step S), the older form A-B, or a
geometric range A..BxF (A, A*F, A*F^2 ... up to B, each rounded to a whole
number). Duplicates are dropped, the first occurrence keeping its place."""

import decimal
import re

from ..errors import UsageError

MAX_PATTERN = 511          # seekmark reads at most 511 pattern bytes
MAX_TEXT = 2**31 - 1       # text lengths and counts are signed 32-bit in seekmark
MAX_VALUES = 10000         # a list longer than this is surely a typing slip
LARGEST = 10**15           # far beyond every axis' limit; larger numbers are refused as typed

NUMBER = r"(\d+(?:\.\d+)?(?:[eE]\d+)?)"
RANGE = re.compile(NUMBER + r"\.\." + NUMBER + r"(?:([+x])" + NUMBER + r")?\Z")
DASH_RANGE = re.compile(r"(\d+)-(\d+)\Z")


def whole_number(text, option):
    """'1000', '1e6', '2.5e3' -> int; refuses fractions."""
    if not re.fullmatch(NUMBER, text):
        raise UsageError("%s: '%s' is not a number" % (option, text))
    value = decimal.Decimal(text)     # exact: 1e400 is a number, not infinity
    if value > LARGEST:
        raise UsageError("%s: '%s' is far too large" % (option, text))
    if value != value.to_integral_value():
        raise UsageError("%s: '%s' is not a whole number" % (option, text))
    return int(value)


def parse_item(item, option):
    """One comma-separated item -> its values in order."""
    dash = DASH_RANGE.match(item)
    if dash:
        low, high, kind, step = dash.group(1), dash.group(2), "+", "1"
    else:
        found = RANGE.match(item)
        if not found:
            return [whole_number(item, option)]
        low, high, kind, step = found.group(1), found.group(2), found.group(3), found.group(4)
        kind, step = kind or "+", step or "1"
    first, last = whole_number(low, option), whole_number(high, option)
    if first > last:
        raise UsageError("%s: the range '%s' is reversed" % (option, item))
    if kind == "+":
        size = whole_number(step, option)
        if size < 1:
            raise UsageError("%s: the step in '%s' must be at least 1" % (option, item))
        if (last - first) // size >= MAX_VALUES:
            raise UsageError("%s: '%s' gives more than %d values" % (option, item, MAX_VALUES))
        return list(range(first, last + 1, size))
    factor = decimal.Decimal(step)
    if factor <= 1 or factor > LARGEST or first < 1:
        raise UsageError("%s: a geometric range needs a start of 1 or more and a factor "
                         "above 1: '%s'" % (option, item))
    factor = float(factor)
    values, value = [], float(first)
    while value <= last * (1 + 1e-9):
        values.append(int(round(value)))
        value *= factor
        if len(values) > MAX_VALUES:
            raise UsageError("%s: '%s' gives more than %d values" % (option, item, MAX_VALUES))
    return values


def parse_values(text, option):
    """A whole list -> values, in order and without duplicates."""
    values = []
    for item in text.split(","):
        item = item.strip()
        if not item:
            raise UsageError("%s: empty item in '%s'" % (option, text))
        for value in parse_item(item, option):
            if value not in values:
                values.append(value)
    return values


def check_limits(values, option, low, high, what):
    """Refuses the first value outside low..high, naming what the limit protects."""
    for value in values:
        if not low <= value <= high:
            raise UsageError("%s: %d is outside %d..%d (%s)" % (option, value, low, high, what))
    return values


def text_lengths(text):
    return check_limits(parse_values(text, "--text-lengths"), "--text-lengths", 1, MAX_TEXT,
                        "seekmark handles texts of 1 to 2^31-1 bytes")


def pattern_lengths(text):
    return check_limits(parse_values(text, "--pattern-lengths"), "--pattern-lengths", 1,
                        MAX_PATTERN, "seekmark reads patterns of at most 511 bytes")


def alphabets(text):
    return check_limits(parse_values(text, "--alphabets"), "--alphabets", 2, 256,
                        "a byte alphabet has 2 to 256 symbols")


def word_counts(text):
    return check_limits(parse_values(text, "--word-counts"), "--word-counts", 1, MAX_PATTERN,
                        "a pattern holds at most 511 bytes")
