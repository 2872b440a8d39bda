"""Unit tests of the process plumbing: seekmark as a child, the signals that
stop it, what reaches the terminal, and the version.

  python3 process_test.py [Class ...]
"""

import os
import signal
import subprocess
import unittest
from unittest import mock

import support  # noqa: F401  pylint: disable=unused-import  (puts the package on the path)

# pylint: disable=wrong-import-position
from seekmark_sweep import messages
from seekmark_sweep.process import seekmark, signals
from seekmark_sweep.version import version_from_cmake


class Children(unittest.TestCase):
    def test_a_stop_while_a_child_starts_ends_the_child(self):
        """The child may run before Popen returns; a stop that comes then must still
        end it with its group, not leave it behind."""
        real_popen, started = subprocess.Popen, []

        def stopped_while_starting(*arguments, **options):
            started.append(real_popen(*arguments, **options))
            os.kill(os.getpid(), signal.SIGTERM)
            return started[-1]
        numbers = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
        previous = {number: signal.getsignal(number) for number in numbers}
        signals.install()
        try:
            with mock.patch.object(subprocess, "Popen", stopped_while_starting), \
                    self.assertRaises(signals.Stopped):
                seekmark.call(["sleep", "60"], None)
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)
        self.assertEqual(len(started), 1)
        self.assertIsNotNone(started[0].poll(), "the child still runs")


class Terminal(unittest.TestCase):
    def test_what_could_move_the_cursor_or_reorder_a_line_is_shown_as_an_escape(self):
        cases = [
            ("plain é ü 测试", "plain é ü 测试"),
            ("a\x1b[2Jb\x07\x08\r", "a\\x1b[2Jb\\x07\\x08\\x0d"),
            ("csi\x9b", "csi\\x9b"),
            ("bad\udcff", "bad\\xff"),
            ("line\u2028para\u2029", "line\\u2028para\\u2029"),
            # Right-to-left override and isolates: the rest of the line shown reversed.
            ("report\u202etxt.exe", "report\\u202etxt.exe"),
            ("\u2066a\u2069\u200f", "\\u2066a\\u2069\\u200f"),
            ("tag\U000e0041", "tag\\U000e0041"),
        ]
        for text, shown in cases:
            with self.subTest(text=text):
                self.assertEqual(messages.visible_text(text), shown)


class Version(unittest.TestCase):
    def test_project_line(self):
        self.assertEqual(version_from_cmake("project(seekmark VERSION 1.2.3 LANGUAGES CXX)"),
                         "1.2.3")
        self.assertIsNone(version_from_cmake("project(other VERSION 1.0)"))


if __name__ == "__main__":
    unittest.main()
