"""What the tool says on standard error: notes, warnings, and a progress line that
a terminal shows updated in place and a log gets as plain lines. Names and fields
read from files reach the terminal with their control characters as escapes, so
that no name can move the cursor, clear the screen or start a line of its own."""

import shutil
import sys
import unicodedata

PROGRAM = "seekmark-sweep"


def visible(character):
    """A character as the terminal and the charts show it: control characters and
    bytes that were not UTF-8 as \\xNN; line and paragraph separators and the
    invisible format characters (among them the right-to-left overrides, which
    would show the rest of a line reversed) as \\uNNNN."""
    code = ord(character)
    if 0xDC80 <= code <= 0xDCFF:          # a byte kept by surrogateescape
        return "\\x%02x" % (code - 0xDC00)
    if unicodedata.category(character) in ("Cc", "Cf", "Cs", "Zl", "Zp"):
        return ("\\x%02x" if code < 0x100 else "\\u%04x" if code < 0x10000 else
                "\\U%08x") % code
    return character


def visible_text(text):
    return "".join(visible(c) for c in str(text))


def show(text):
    """Prints text on standard output, its lines kept and every other control
    character made visible; names in it are made visible where they are put in."""
    print("\n".join(visible_text(line) for line in text.split("\n")), end="", flush=True)


def files_written(paths):
    return "files written:\n" + "".join("  %s\n" % visible_text(path) for path in paths)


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
        self.write("%s: %s\n" % (PROGRAM, visible_text(message)))

    def percent(self, what):
        """A function of a fraction done that shows 'what: N%' as progress, each
        tenth once (a log gets ten lines, not thousands)."""
        shown = [-1]

        def report(fraction):
            tenth = int(10 * min(max(fraction, 0.0), 1.0))
            if tenth > shown[0]:
                shown[0] = tenth
                self.progress("%s: %d%%" % (what, 10 * tenth))
        return report

    def progress(self, message):
        """One status line: in place on a terminal, a line of its own otherwise."""
        if self.quiet:
            return
        if not self.terminal:
            self.say(message)
            return
        width = max(20, shutil.get_terminal_size().columns - 1)
        self.write("\r" + visible_text(message)[:width] + "\x1b[K")
        self.line_shown = True
