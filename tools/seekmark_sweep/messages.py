"""What the tool says on standard error: notes, warnings, and a progress line that
a terminal shows updated in place and a log gets as plain lines."""

import shutil
import sys

PROGRAM = "seekmark-sweep"


class Reporter:
    """quiet keeps only warnings and errors."""

    def __init__(self, quiet=False, stream=None):
        self.stream = stream or sys.stderr
        self.quiet = quiet
        try:
            self.terminal = self.stream.isatty()
        except (AttributeError, ValueError):
            self.terminal = False
        self.line_shown = False

    def write(self, text):
        try:
            self.stream.write(text)
            self.stream.flush()
        except OSError:
            pass       # standard error is gone: nothing can be said

    def clear(self):
        if self.line_shown:
            self.write("\r\x1b[K")
            self.line_shown = False

    def note(self, message):
        """A note that --quiet leaves out."""
        if not self.quiet:
            self.say(message)

    def warn(self, message):
        self.say("warning: " + message)

    def error(self, message):
        self.say(message)

    def say(self, message):
        self.clear()
        self.write("%s: %s\n" % (PROGRAM, message))

    def progress(self, message):
        """One status line: in place on a terminal, a line of its own otherwise."""
        if self.quiet:
            return
        if not self.terminal:
            self.say(message)
            return
        width = max(20, shutil.get_terminal_size().columns - 1)
        self.write("\r" + message[:width] + "\x1b[K")
        self.line_shown = True
