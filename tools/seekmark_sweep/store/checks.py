"""Checks of the fields read back from a sweep folder: each takes a field and gives
its value, or raises BadField saying what is wrong with it. Those of runs.csv take
the text of a CSV field; those of meta.json take a value JSON gave."""

import json
import math
import re

from ..model.modes import Mode, Patterns, model_order


class BadField(ValueError):
    """One field that does not hold what the column promises."""


def check_whole(low, high, optional=True):
    def check(value):
        if value == "" and optional:
            return ""
        if not re.fullmatch(r"-?[0-9]{1,19}", value):
            raise BadField("'%s' is not a whole number" % value)
        number = int(value)
        if not low <= number <= high:
            raise BadField("%d is outside %d..%d" % (number, low, high))
        return number
    return check


def check_real(value):
    if value == "":
        return ""
    try:
        number = float(value)
    except ValueError:
        raise BadField("'%s' is not a number" % value) from None
    if not math.isfinite(number) or number < 0:
        raise BadField("'%s' is not a finite number of 0 or more" % value)
    return number


def check_mode(value):
    mode = Mode.named(value)
    if mode is None:
        raise BadField("'%s' is not a mode (%s)" % (value, ", ".join(m.value for m in Mode)))
    return mode


def check_any(value):
    return value


def check_label(value):
    if not value:
        raise BadField("it is empty")
    return value


def check_digest(value):
    if value and not re.fullmatch(r"[0-9a-f]{64}", value):
        raise BadField("'%s' is not a SHA-256 in hex" % value)
    return value


def check_encoding(value):
    if value not in ("", "text", "hex"):
        raise BadField("'%s' is neither text nor hex" % value)
    return value


def check_pattern_kind(value):
    if value and Patterns.named(value) is None:
        raise BadField("'%s' is not a kind of pattern (%s)"
                       % (value, ", ".join(kind.value for kind in Patterns)))
    return Patterns.named(value)


def check_model(value):
    if value and model_order(value) is None:
        raise BadField("'%s' is not a model (zero or markov:K)" % value)
    return value


def check_moment(value):
    if value and not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z", value):
        raise BadField("'%s' is not a UTC time such as 2026-01-31T12:00:00.000000Z" % value)
    return value

def is_whole(value):
    return isinstance(value, int) and not isinstance(value, bool)


def json_type(check, what):
    def test(value):
        if not check(value):
            raise BadField("must be %s, not %s" % (what, json.dumps(value)[:60]))
    return test


def nullable(test):
    def check(value):
        if value is not None:
            test(value)
    return check


def list_of(test, what):
    def check(value):
        if not isinstance(value, list):
            raise BadField("must be a list of %s" % what)
        for index, item in enumerate(value):
            try:
                test(item)
            except BadField as error:
                raise BadField("item %d %s" % (index + 1, error)) from None
    return check


def object_of(fields, required=()):
    def check(value):
        if not isinstance(value, dict):
            raise BadField("must be an object")
        for key in required:
            if key not in value:
                raise BadField("has no key '%s'" % key)
        for key, test in fields.items():
            if key in value:
                try:
                    test(value[key])
                except BadField as error:
                    raise BadField("key '%s' %s" % (key, error)) from None
    return check


STRING = json_type(lambda value: isinstance(value, str), "a string")
FILE_NAME = json_type(lambda value: isinstance(value, str) and value and "\0" not in value,
                      "a file name")
WHOLE = json_type(lambda value: is_whole(value) and value >= 0, "a whole number of 0 or more")
POSITIVE = json_type(lambda value: is_whole(value) and value >= 1,
                     "a whole number of 1 or more")
NUMBER = json_type(lambda value: (is_whole(value) or isinstance(value, float))
                   and math.isfinite(value) and value >= 0, "a number of 0 or more")
FLAG = json_type(lambda value: isinstance(value, bool), "true or false")
MODE = json_type(lambda value: Mode.named(value) is not None,
                 "a mode (%s)" % ", ".join(mode.value for mode in Mode))
SHA256 = json_type(lambda value: isinstance(value, str)
                   and re.fullmatch(r"[0-9a-f]{64}", value) is not None, "a SHA-256 in hex")
