"""The entry of seekmark-sweep: builds the command line from the commands, one
module each in commands/, and hands the options to the command they name. Every
refusal is one line on standard error and exit status 2; a failure while working
is exit status 1; a stop by a signal is 128 plus its number."""

import os
import sys

from .commands import compare, expect, merge, plot, replay, report, resume, run
from .errors import SweepError, UsageError
from .messages import PROGRAM, Reporter
from .options import Parser
from .process import signals
from .version import version

# Each command declares its options, says whether it handles the options parsed,
# and executes. A new command is one module and one entry here.
COMMANDS = (run, resume, plot, compare, merge, replay, report, expect)


def build_parser():
    parser = Parser(prog=PROGRAM, description="Run seekmark over a grid of text lengths n, "
                    "pattern lengths m and alphabet sizes σ; record, pool, compare with "
                    "theory, chart and replay.")
    parser.add_argument("--version", action="version", version="%s %s" % (PROGRAM, version()))
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=Parser)
    for command in COMMANDS:
        command.declare(commands)
    return parser


def dispatch(script_dir, argv, reporter):
    options = build_parser().parse_args(argv)
    if options.command is None:
        raise UsageError("say what to do: run, merge, plot, compare, report, replay or expect (see --help)")
    reporter.quiet = getattr(options, "quiet", False)
    command = next(command for command in COMMANDS if command.handles(options))
    return command.execute(options, script_dir, argv, reporter)


def main(script_dir, argv=None):
    argv = sys.argv[1:] if argv is None else argv
    for stream in (sys.stdout, sys.stderr):
        # Names that are not UTF-8 are shown with escapes, never a traceback.
        stream.reconfigure(errors="backslashreplace")
    reporter = Reporter()
    try:
        signals.install()
        status = dispatch(script_dir, argv, reporter)
    except SystemExit as done:          # --help and --version
        status = done.code or 0
    except UsageError as error:
        reporter.error(str(error))
        status = 2
    except SweepError as error:
        reporter.error(str(error))
        status = 1
    except KeyboardInterrupt as stop:
        reporter.error("interrupted" if not isinstance(stop, signals.Stopped)
                       else "stopped by " + stop.name)
        status = signals.status_of(stop)
    except OSError as error:
        # The file and the system's reason, without Python's "[Errno N]".
        reporter.error("%s: %s" % (error.filename, error.strerror)
                       if error.filename is not None and error.strerror else str(error))
        status = 1
    try:
        sys.stdout.flush()
    except OSError as error:
        reporter.error("cannot write to standard output: %s" % (error.strerror or error))
        # Nothing more can reach it; spare the interpreter a second failing flush at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return status
