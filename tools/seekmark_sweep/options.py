"""The command line's shared parts: the parser that wants options in full and
reports a bad command line as a UsageError, the types of listed and bounded
values, and the output options of the commands that write a sweep."""

import argparse
import difflib
import math
import sys

from .errors import UsageError
from .export.as_latex import END_COLUMNS
from .export.registry import EXPORTS, option


class Parser(argparse.ArgumentParser):
    """argparse that wants options written out in full and reports a bad command
    line as a UsageError, suggesting the nearest options for one it does not know."""

    def __init__(self, *arguments, **options):
        options.setdefault("allow_abbrev", False)
        super().__init__(*arguments, **options)

    def known_options(self):
        found = set(self._option_string_actions)
        for action in self._actions:
            if isinstance(action, argparse._SubParsersAction):  # pylint: disable=protected-access
                for parser in action.choices.values():
                    found |= parser.known_options()
        return found

    def error(self, message):
        if message.startswith("unrecognized arguments: "):
            known = sorted(self.known_options())
            for word in message.split(": ", 1)[1].split():
                near = difflib.get_close_matches(word.split("=", 1)[0], known, n=3, cutoff=0.7)
                if word.startswith("-") and near:
                    message += " (did you mean %s?)" % " or ".join(near)
                    break
        raise UsageError(message)

    def _print_message(self, message, file=None):
        # argparse would swallow a failed write of --help or --version.
        if message:
            (file or sys.stderr).write(message)


def value_list(parse):
    """An argparse type that keeps our own message for a bad list."""
    def convert(text):
        try:
            return parse(text)
        except UsageError as error:
            # argparse names the option itself.
            raise argparse.ArgumentTypeError(str(error).split(": ", 1)[-1]) from None
    return convert


def bounded(convert, low, high, what):
    """An argparse type: a number that convert reads, from low to high."""
    def check(text):
        try:
            value = convert(text)
        except ValueError:
            value = None
        if value is None or not math.isfinite(value) or not low <= value <= high:
            raise argparse.ArgumentTypeError("'%s' is not %s" % (text, what))
        return value
    return check




def output_options(parser):
    """What a command that writes a sweep's results draws and exports."""
    parser.add_argument("--no-charts", action="store_true", help="draw no charts")
    export_options(parser)


# What each export option says in --help.
EXPORT_HELP = {"markdown": "the end table as Markdown", "json": "the end table as JSON",
               "latex": "the end table as a LaTeX longtable with booktabs rules"}


def export_options(parser, help_of=EXPORT_HELP, latex_columns=END_COLUMNS):
    """An --export-KIND FILE option for each format of the registry, and with the
    LaTeX export, --latex-columns naming the columns of latex_columns it shows."""
    for kind in EXPORTS:
        if kind in help_of:
            parser.add_argument(option(kind), metavar="FILE", help=help_of[kind])
    if "latex" in help_of:
        parser.add_argument("--latex-columns", metavar="LIST", type=column_list(latex_columns),
                            help="the columns of the LaTeX table, in order, from: %s"
                                 % ",".join(latex_columns))


def column_list(columns):
    """An argparse type: names of columns, separated by commas, each once."""
    def check(text):
        names = text.split(",")
        for name in names:
            if name not in columns:
                near = difflib.get_close_matches(name, list(columns), n=1)
                raise argparse.ArgumentTypeError(
                    "'%s' is not a column%s; the columns are %s"
                    % (name, " (did you mean %s?)" % near[0] if near else "",
                       ",".join(columns)))
            if names.count(name) > 1:
                raise argparse.ArgumentTypeError("'%s' is named twice" % name)
        return names
    return check
