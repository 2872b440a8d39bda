"""`seekmark-sweep expect TEXT --pattern-lengths LIST`: for each m, the exact
expected comparisons per alignment of a search over the whole of TEXT with a
pattern cut from it, their standard deviation across those patterns, and beside
them what the order-K Markov model and the byte frequencies alone predict (each
the mean of its prediction over a fixed sample of the same patterns). Refuses a
text whose exact computation would need more memory than is free."""

import argparse
import random
from pathlib import Path

from ..errors import UsageError
from ..export.as_json import json_text
from ..messages import show, visible_text
from ..model import axes, exact, markov
from ..model.modes import DEFAULT_MODEL, model_named, model_order
from ..options import value_list
from ..process.inputs import most_common_count
from ..store.host import memory_available

NAME = "expect"
SAMPLE = 2000       # patterns drawn per m for the models' mean prediction
MAX_TEXT = exact.MAX_TEXT


def declare(commands):
    expect = commands.add_parser(NAME, help="the exact expectation of a text, and the "
                                 "models' beside it")
    expect.add_argument("text", metavar="TEXT", help="a text to cut patterns from")
    expect.add_argument("--pattern-lengths", metavar="LIST", required=True,
                        type=value_list(axes.pattern_lengths), help="pattern lengths m")
    expect.add_argument("--model", metavar="MODEL", default=DEFAULT_MODEL,
                        type=markov_model,
                        help="the Markov model set beside the exact mean: markov:K with "
                             "K of 1 or more, or markov (default), order 5 for a text of "
                             "up to 8 MiB and 3 beyond")
    expect.add_argument("--json", action="store_true",
                        help="a JSON list, one object per m: m, exact, sd, markov, zero_order")
    expect.add_argument("--quiet", action="store_true", help="print only warnings and errors")


def markov_model(text):
    """An argparse type: markov, or markov:K with K of 1 or more."""
    if text == "zero" or not model_order(text):
        raise argparse.ArgumentTypeError("'%s' is neither markov nor markov:K with K of 1 "
                                         "or more" % text)
    return text


def handles(options):
    return options.command == NAME


def read_text(name):
    path = Path(name)
    if path.exists() and not path.is_file():
        raise UsageError("the text %s is not a regular file" % visible_text(name))
    try:
        with open(path, "rb") as source:
            content = source.read(MAX_TEXT + 1)
    except OSError as error:
        raise UsageError("cannot read the text %s: %s" % (visible_text(name),
                                                         error.strerror or error)) from None
    if len(content) > MAX_TEXT:
        raise UsageError("the text %s is longer than 2^31-1 bytes" % visible_text(name))
    if not content:
        raise UsageError("the text %s is empty" % visible_text(name))
    return content


def mean_prediction(model, text, starts, m):
    """The model's prediction per alignment, averaged over SAMPLE patterns drawn
    (with a fixed seed) from the starts a pattern of m bytes may be cut at."""
    rng = random.Random("expect:%d" % m)
    chosen = [starts[rng.randrange(len(starts))] for _ in range(SAMPLE)]
    return sum(model.expectation(text[start:start + m]).per_alignment
               for start in chosen) / len(chosen)


def execute(options, _script_dir, _argv, reporter):
    text = read_text(options.text)
    lengths = sorted(set(options.pattern_lengths))
    free = memory_available()
    need = exact.peak_memory(len(text), max(lengths), most_common_count(text))
    if free is not None and need > free:
        raise UsageError("the exact expectation of %s needs about %d MiB, and %d MiB is "
                         "free: use a shorter text" % (visible_text(options.text),
                                                        need >> 20, free >> 20))
    found = exact.moments(text, lengths, progress=reporter.percent("the exact expectation"))
    reporter.clear()
    models = {"markov": markov.MarkovModel(text, model_order(options.model, len(text))),
              "zero_order": markov.MarkovModel(text, 0)}
    results = []
    for m in lengths:
        moments = found.get(m)
        starts = exact.cut_starts(text, m) if moments else []
        if not moments or not len(starts):
            reporter.warn("m=%d: no piece of the text can serve as a pattern" % m)
            continue
        results.append({"m": m, "exact": moments.per_alignment,
                        "sd": moments.sd_per_alignment,
                        **{key: mean_prediction(model, text, starts, m)
                           for key, model in models.items()}})
    if options.json:
        show(json_text(results))
    else:
        lines = ["%4s  %12s  %12s  %12s  %12s" % ("m", "exact", "sd",
                                                   model_named(options.model, len(text)),
                                                   "zero-order")]
        lines += ["%4d  %12.6f  %12.6f  %12.6f  %12.6f" % (row["m"], row["exact"], row["sd"],
                                                           row["markov"], row["zero_order"])
                  for row in results]
        show("\n".join(lines) + "\n")
    return 0 if results else 1
