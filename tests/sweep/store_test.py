"""Unit tests of the sweep folder format: cells a spreadsheet never runs, names
read from a manifest, and the rows as runs.csv records them.

  python3 store_test.py [Class ...]
"""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

import support  # noqa: F401  pylint: disable=unused-import  (puts the package on the path)

# pylint: disable=wrong-import-position
from seekmark_sweep.model import texts
from seekmark_sweep.model.modes import Mode
from seekmark_sweep.store import csv_rows, manifest


class Safety(unittest.TestCase):
    def test_patterns_and_names_that_a_spreadsheet_would_run(self):
        cases = [(b"=2+5", ("3d322b35", "hex")), (b"-x", ("2d78", "hex")),
                 (b"@a", ("4061", "hex")), (b"+1", ("2b31", "hex")), (b"a=b", ("a=b", "text")),
                 (b"\tx", ("0978", "hex"))]
        for pattern, expected in cases:
            with self.subTest(pattern=pattern):
                self.assertEqual(texts.encode_pattern(pattern), expected)
                self.assertEqual(texts.decode_pattern(*expected), pattern)
        self.assertEqual(Mode.TEXT.label(path="/d/=HYPERLINK(1).txt"), "./=HYPERLINK(1).txt")
        self.assertEqual(Mode.WORDS.label(path="/d/-x"), "./-x, words")
        self.assertEqual(csv_rows.safe_cell("-1 message"), "'-1 message")
        self.assertEqual(csv_rows.safe_cell("ok"), "ok")

    def test_manifest_names_cannot_leave_the_folder(self):
        root = Path(tempfile.mkdtemp())
        try:
            (root / "texts").mkdir()
            os.symlink("/tmp", root / "link")
            cases = [("runs.csv", root / "runs.csv"), ("texts/a.txt", root / "texts/a.txt"),
                     ("texts/", root / "texts"), ("../x", None), ("/etc/passwd", None),
                     ("link/a", None), ("texts/../../x", None), ("", None), ("a\\..\\b", None),
                     ("./runs.csv", root / "runs.csv"), ("missing/a", None)]
            for name, expected in cases:
                with self.subTest(name=name):
                    self.assertEqual(manifest.member(root, name), expected)
        finally:
            shutil.rmtree(root)


if __name__ == "__main__":
    unittest.main()
