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
from seekmark_sweep.errors import UsageError
from seekmark_sweep.store import csv_rows, manifest
from seekmark_sweep.store.runs import RUN_COLUMNS, read_runs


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


ROW = {"mode": "worst-case", "series": "worst case", "n": 100000000, "m": 32, "sigma": "",
       "text": "", "text_sha256": "", "word_count": "", "repeat": 1, "pattern": "a" * 31 + "b",
       "pattern_encoding": "text", "pattern_kind": "", "count": 3199999008,
       "milliseconds": 2100, "match_position": 0, "alignments": 99999969,
       "expected_per_alignment": 32.0, "exit_status": 0, "message": "",
       "utc_start": "2026-01-01T00:00:00.000000Z", "utc_end": "2026-01-01T00:00:03.000000Z"}


class RunsFile(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="seekmark-store-test-"))
        self.path = self.folder / "runs.csv"
        rows = [dict(ROW, repeat=repeat) for repeat in (1, 2, 3)]
        self.data = csv_rows.csv_bytes(RUN_COLUMNS, rows)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def read(self, data, begun=True):
        self.path.write_bytes(data)
        notes = []
        return read_runs(self.path, notes.append, begun), notes

    def test_a_count_past_32_bits_reads_back(self):
        rows, notes = self.read(self.data)
        self.assertEqual([row["count"] for row in rows], [3199999008] * 3)
        self.assertEqual(notes, [])

    def test_a_torn_last_line_is_dropped_with_a_note(self):
        lines = self.data.splitlines(keepends=True)
        cases = [("cut in a field", self.data[:-40], 2),
                 ("cut before its line end", self.data[:-2], 2),
                 ("cut inside a quoted message", b"".join(lines[:3]) + lines[3].replace(
                     b",,2026", b',"two\nlines,2026')[:lines[3].index(b",,2026") + 6], 2),
                 ("the header cut", lines[0][:25], 0),
                 ("nothing yet", b"", 0)]
        for name, data, kept in cases:
            with self.subTest(name):
                rows, notes = self.read(data)
                self.assertEqual(len(rows), kept)
                self.assertEqual(len(notes), 1, notes)

    def test_a_bad_row_that_is_not_a_cut_last_line_is_refused(self):
        lines = self.data.splitlines(keepends=True)
        cases = [("a short row before the last", lines[0] + lines[1][:40] + b"\r\n"
                  + lines[2], "fields where the header has"),
                 ("a whole last row with a bad count", self.data.replace(
                     b"3199999008", b"many"), "is not a whole number")]
        for name, data, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(UsageError, message):
                    self.read(data)
        # A reader that does not go on with the sweep wants a header.
        for data in (b"", lines[0][:25]):
            with self.assertRaisesRegex(UsageError, "empty|no column"):
                self.read(data, begun=False)


if __name__ == "__main__":
    unittest.main()
