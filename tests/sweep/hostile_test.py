"""End-to-end tests of seekmark-sweep against hostile input: names and patterns
that would be code to gnuplot, a shell or a spreadsheet, folders holding the
user's own files, edited records, signals and runs that never end.

  python3 hostile_test.py <sweep script> <folder of the built programs> <dictionary> [Class]
"""

import csv
import hashlib
import json
import os
import pty
import resource
import select
import shutil
import signal
import stat
import subprocess
import sys
import time
import unittest
from pathlib import Path

from support import GNUPLOT, PROGRAMS, SWEEP, SweepCase, pattern_of, read_csv

# Each name would run `touch` if it reached gnuplot as code; the marker says which.
HOSTILE_NAMES = {
    "backquote": "a`touch PWNED-backquote`.txt",
    "system": "b\" . system(\"touch PWNED-system\") . \".txt",
    "macro": "c@GPVAL_PWD @x `touch PWNED-macro`.txt",
    "dollar": "d$(touch PWNED-dollar)`echo $(touch PWNED-dollar2)`.txt",
    "quotes": "e'`touch PWNED-quotes`'\".txt",
    "newline": "f\n`touch PWNED-newline`\n.txt",
}
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def markers(*folders):
    return sorted(path.name for folder in folders for path in Path(folder).rglob("PWNED*"))


def running(pid):
    """Whether the process runs: a killed child that nobody has reaped yet does not."""
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            state = Path("/proc/%s/stat" % pid).read_text().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            return False
        if state in ("Z", "X"):
            return False
        time.sleep(0.1)
    return True


def cells(path):
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as source:
        return [cell for row in csv.reader(source) for cell in row]


class Gnuplot(SweepCase):
    """No name, pattern or field read from a file ever runs as gnuplot code."""

    def make_texts(self, names):
        folder = self.folder / "texts"
        folder.mkdir()
        paths = []
        for name in names:
            (folder / name).write_bytes(b"abcdefgh ijklmnop\n" * 30)
            paths.append(str(folder / name))
        return paths

    @unittest.skipUnless(GNUPLOT, "gnuplot is not installed")
    def test_hostile_names_in_run_plot_and_the_shipped_script(self):
        paths = self.make_texts(HOSTILE_NAMES.values())
        self.run_sweep("--texts", *paths, "--pattern-lengths", "3,5", "--repeat", "1")
        script = (self.out / "per-alignment.gp").read_text()
        subprocess.run(["gnuplot", "per-alignment.gp"], cwd=self.out, capture_output=True,
                       check=False)
        other = self.folder / "plotted"
        other.mkdir()
        done = self.sweep("plot", str(self.out), "--out", str(other / "chart.svg"))
        self.assertEqual(done.returncode, 0, done.stderr)
        svg = (self.out / "per-alignment.svg").read_text()
        for row, name in HOSTILE_NAMES.items():
            with self.subTest(row=row):
                self.assertEqual(markers(self.folder), [])
                # The name is on the chart as text.
                shown = name.split("\n")[-2] if "\n" in name else name
                self.assertIn("touch PWNED-" + row, shown)
                self.assertIn("PWNED-" + row, svg)
                self.assertIn("PWNED-" + row, script)

    @unittest.skipUnless(GNUPLOT, "gnuplot is not installed")
    def test_a_shared_folder_cannot_run_commands_when_plotted(self):
        self.run_sweep("--worst-case", "--text-lengths", "100", "--pattern-lengths", "2,3",
                       "--repeat", "1", "--no-charts")
        runs = read_csv(self.out / "runs.csv")
        for row, name in HOSTILE_NAMES.items():
            with self.subTest(row=row):
                for run in runs:
                    run["series"] = name
                with open(self.out / "runs.csv", "w", newline="", encoding="utf-8") as out:
                    writer = csv.DictWriter(out, fieldnames=list(runs[0]))
                    writer.writeheader()
                    writer.writerows(runs)
                done = self.sweep("plot", str(self.out), "--out", "chart-%s.png" % row)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(markers(self.folder), [])
        # The chart's own name, too.
        done = self.sweep("plot", str(self.out), "--out", "c`touch PWNED-out`.png")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue((self.folder / "c`touch PWNED-out`.png").is_file())
        self.assertEqual(markers(self.folder), [])


class Outputs(SweepCase):
    """The tool deletes and overwrites only what it wrote."""

    def user_files(self, folder):
        mine = {"texts/my-corpus.txt": "corpus", "work/notes.txt": "notes",
                "replay.csv": "my replay", "sigma.png": "my chart", "notes.txt": "notes"}
        for name, content in mine.items():
            (folder / name).parent.mkdir(parents=True, exist_ok=True)
            (folder / name).write_text(content)
        return mine

    def test_force_never_removes_files_it_did_not_write(self):
        self.out.mkdir()
        mine = self.user_files(self.out)
        arguments = ["--worst-case", "--text-lengths", "50", "--pattern-lengths", "2",
                     "--repeat", "1", "--force"]
        cases = [([], "sigma.png"), (["--no-charts"], "work"),
                 (["--no-charts", "--keep-texts"], "texts")]
        for extra, named in cases:
            with self.subTest(extra=extra):
                done = self.run_sweep(*arguments, *extra, status=2)
                self.assertIn(named, done.stderr)
                self.assertIn("did not write", done.stderr)
                self.assertFalse((self.out / "runs.csv").exists())
        for name, content in mine.items():
            self.assertEqual((self.out / name).read_text(), content, name)

    def test_force_replaces_an_earlier_sweep_and_keeps_the_rest(self):
        self.run_sweep("--worst-case", "--text-lengths", "60", "--pattern-lengths", "2,3",
                       "--repeat", "1", "--keep-texts")
        listed = json.loads((self.out / "manifest.json").read_text())["files"]
        self.assertIn("runs.csv", listed)
        self.assertIn("texts/worst-case-s-n60.txt", listed)
        (self.out / "texts" / "my-corpus.txt").write_text("corpus")
        (self.out / "notes.txt").write_text("notes")
        (self.out / "replay.csv").write_text("my replay")
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                       "--repeat", "1", "--force", "--no-charts")
        self.assertEqual([row["n"] for row in read_csv(self.out / "runs.csv")], ["40"])
        self.assertFalse((self.out / "per-alignment.gp").exists())
        self.assertFalse((self.out / "texts" / "worst-case-s-n60.txt").exists())
        self.assertEqual((self.out / "texts" / "my-corpus.txt").read_text(), "corpus")
        self.assertEqual((self.out / "notes.txt").read_text(), "notes")
        # A replay.csv the tool did not write is not replaced by a replay either.
        done = self.sweep("replay", str(self.out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("replay.csv was not written by this tool", done.stderr)
        self.assertEqual((self.out / "replay.csv").read_text(), "my replay")

    def test_a_forged_manifest_reaches_nothing_outside_the_folder(self):
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                       "--repeat", "1", "--no-charts")
        outside = self.folder / "precious"
        outside.mkdir()
        (outside / "a.txt").write_text("keep")
        os.symlink(outside, self.out / "link")
        manifest = json.loads((self.out / "manifest.json").read_text())
        manifest["files"] += ["../precious/a.txt", str(outside / "a.txt"), "link/a.txt",
                              "link/"]
        (self.out / "manifest.json").write_text(json.dumps(manifest))
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                       "--repeat", "1", "--no-charts", "--force")
        self.assertEqual((outside / "a.txt").read_text(), "keep")
        self.assertTrue((self.out / "link").is_symlink())

    def test_replay_works_in_a_private_folder_of_its_own(self):
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                       "--repeat", "1", "--no-charts")
        elsewhere = self.folder / "elsewhere"
        elsewhere.mkdir()
        cases = {"a folder of the user's": lambda replay: (replay.mkdir(), (
            replay / "mine.txt").write_text("mine")),
                 "a link to another folder": lambda replay: os.symlink(elsewhere, replay)}
        for case, make in cases.items():
            with self.subTest(case=case):
                replay = self.out / "replay"
                make(replay)
                before = sorted(path.name for path in self.out.iterdir())
                done = self.sweep("replay", str(self.out), "--programs", str(PROGRAMS))
                self.assertEqual(done.returncode, 0, done.stderr)
                after = sorted(path.name for path in self.out.iterdir())
                self.assertEqual(set(after) - set(before), {"replay.csv"} - set(before))
                self.assertEqual(list(elsewhere.iterdir()), [])
                if not replay.is_symlink():
                    self.assertEqual(os.listdir(replay), ["mine.txt"])
                    shutil.rmtree(replay)
                else:
                    replay.unlink()

    @unittest.skipUnless(GNUPLOT, "gnuplot is not installed")
    def test_plot_out_refuses_to_overwrite_without_force(self):
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2,3",
                       "--repeat", "1", "--no-charts")
        (self.folder / "chart.svg").write_text("mine")
        done = self.sweep("plot", str(self.out), "--out", "chart.png")
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("--force", done.stderr)
        self.assertEqual((self.folder / "chart.svg").read_text(), "mine")
        self.assertFalse((self.folder / "chart.png").exists())
        done = self.sweep("plot", str(self.out), "--out", "chart.png", "--force")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "files written:\n  chart.gp\n  chart.png\n  chart.svg\n")
        self.assertNotEqual((self.folder / "chart.svg").read_text(), "mine")
        for out, message in (("/proc/chart.png", "cannot write in /proc"),
                             ("nowhere/chart.png", "no folder nowhere"),
                             ("chart\x1b[2J.png", "printable characters only")):
            with self.subTest(out=out):
                done = self.sweep("plot", str(self.out), "--out", out)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Traceback", done.stderr)


    def export_commands(self):
        """A command of each kind that writes exports: a tiny run, and compare of a
        folder with itself."""
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                       "--repeat", "1", "--no-charts")
        return {"run": ["run", "--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                        "--repeat", "1", "--no-charts", "--out", str(self.folder / "new"),
                        "--programs", str(PROGRAMS)],
                "compare": ["compare", str(self.out), str(self.out)]}

    def test_an_export_to_a_pipe_or_twice_to_one_file_is_refused(self):
        commands = self.export_commands()
        os.mkfifo(self.folder / "pipe")
        cases = [("run", ["--export-latex", "pipe"], "--export-latex pipe: that is not a "
                  "regular file"),
                 ("run", ["--export-json", "pipe"], "--export-json pipe: that is not a "
                  "regular file"),
                 ("compare", ["--export-markdown", "pipe"], "--export-markdown pipe: that is "
                  "not a regular file"),
                 ("run", ["--export-markdown", "t.md", "--export-latex", "./t.md"],
                  "--export-latex ./t.md: the same file as --export-markdown t.md"),
                 ("compare", ["--export-markdown", "t.md", "--export-json", "t.md"],
                  "--export-json t.md: the same file as --export-markdown t.md"),
                 # Refused before the sweep runs, not when its table cannot be written.
                 ("run", ["--export-json", "new"], "--export-json new: that is where --out ")]
        for command, extra, message in cases:
            with self.subTest(command=command, extra=extra):
                # A pipe that is opened waits for a reader for ever.
                done = self.sweep(*commands[command], *extra, timeout=30)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertFalse((self.folder / "t.md").exists())
                self.assertFalse((self.folder / "new").exists())
        self.assertTrue(stat.S_ISFIFO((self.folder / "pipe").lstat().st_mode))

    def test_an_export_over_a_dangling_link_replaces_the_link_not_its_target(self):
        commands = self.export_commands()
        elsewhere = self.folder / "elsewhere"
        elsewhere.mkdir()
        for command, arguments in commands.items():
            with self.subTest(command=command):
                link = self.folder / ("table-%s.json" % command)
                os.symlink(elsewhere / "target.json", link)
                done = self.sweep(*arguments, "--export-json", str(link))
                self.assertIn(done.returncode, (0, 1), done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertEqual(list(elsewhere.iterdir()), [])
                self.assertFalse(link.is_symlink())
                json.loads(link.read_text())


    def test_compare_judges_an_export_by_the_folder_its_name_is_in(self):
        """A link is in the folder that holds it, not in the one it points to."""
        commands = self.export_commands()
        shared = self.folder / "shared"
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                       "--repeat", "1", "--no-charts", out=shared)
        listed = json.loads((shared / "manifest.json").read_text())
        elsewhere = self.folder / "elsewhere.md"
        # (link, what it points to, exit status, whether the link stays)
        cases = [(shared / "mine.md", elsewhere, 2, True),
                 (self.folder / "table.md", shared / "new.md", 0, False)]
        for link, target, status, stays in cases:
            with self.subTest(link=link.name):
                os.symlink(target, link)
                done = self.sweep(*commands["compare"], "--export-markdown", str(link))
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertEqual(link.is_symlink(), stays)
                self.assertFalse(target.exists())
                self.assertEqual(json.loads((shared / "manifest.json").read_text()), listed)
        # A third sweep's own records are never an export, though its manifest lists them.
        runs = (shared / "runs.csv").read_bytes()
        done = self.sweep(*commands["compare"], "--export-json", str(shared / "runs.csv"))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("one of the sweep's own files", done.stderr)
        self.assertEqual((shared / "runs.csv").read_bytes(), runs)

    @unittest.skipUnless(GNUPLOT, "gnuplot is not installed")
    def test_a_run_judges_an_export_in_another_sweep_folder_as_that_sweep_would(self):
        commands = self.export_commands()
        shared = self.out
        (shared / "theirs.md").write_text("kept")
        records = {name: (shared / name).read_bytes() for name in ("runs.csv", "meta.json")}
        # (export, exit status, message)
        cases = [("--export-json", "runs.csv", 2, "one of the sweep's own files"),
                 ("--export-latex", "meta.json", 2, "one of the sweep's own files"),
                 ("--export-markdown", "theirs.md", 2, "was not written by seekmark-sweep"),
                 ("--export-markdown", "mine.md", 0, ""),
                 ("--export-markdown", "mine.md", 0, "")]   # again: the sweep wrote it
        for option, name, status, message in cases:
            with self.subTest(export=name):
                shutil.rmtree(self.folder / "new", ignore_errors=True)
                done = self.sweep(*commands["run"], option, str(shared / name))
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
        self.assertEqual({name: (shared / name).read_bytes() for name in records}, records)
        self.assertEqual((shared / "theirs.md").read_text(), "kept")
        self.assertIn("mine.md", json.loads((shared / "manifest.json").read_text())["files"])

    def test_charts_replace_a_link_at_their_name_never_its_target(self):
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2,3",
                       "--repeat", "1", "--seed", "7")
        precious = self.folder / "precious.txt"
        cases = {"run --resume": (["run", "--resume", str(self.out), "--programs",
                                   str(PROGRAMS)], self.out / "per-alignment"),
                 "run --force": (["run", "--worst-case", "--text-lengths", "40",
                                  "--pattern-lengths", "2,3", "--repeat", "1", "--seed", "7",
                                  "--out", str(self.out), "--force", "--programs",
                                  str(PROGRAMS)], self.out / "fit"),
                 "plot --force": (["plot", str(self.out), "--out", "chart.png", "--force"],
                                  self.folder / "chart")}
        for case, (arguments, chart) in cases.items():
            with self.subTest(case=case):
                precious.write_text("mine")
                for suffix in (".png", ".svg"):
                    Path(str(chart) + suffix).unlink(missing_ok=True)
                    os.symlink(precious, str(chart) + suffix)
                done = self.sweep(*arguments)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(precious.read_text(), "mine")
                for suffix in (".png", ".svg"):
                    self.assertFalse(Path(str(chart) + suffix).is_symlink(), suffix)
                self.assertEqual([path.name for path in chart.parent.glob(".charts-*")], [])


    def test_a_listed_name_that_the_user_made_a_folder_or_a_link_is_refused(self):
        arguments = ["--alphabets", "2", "--text-lengths", "40", "--pattern-lengths", "2",
                     "--repeat", "1", "--no-charts", "--keep-texts"]
        pristine = self.folder / "pristine"
        self.run_sweep(*arguments, out=pristine)
        elsewhere = self.folder / "elsewhere"
        elsewhere.mkdir()
        (elsewhere / "mine.txt").write_text("mine")

        def folder_of_the_users(path):
            path.mkdir()
            (path / "mine.txt").write_text("mine")
        changes = {"summary.csv": folder_of_the_users, "runs.csv": folder_of_the_users,
                   "texts": lambda path: os.symlink(elsewhere, path),
                   "work": lambda path: os.symlink(elsewhere, path)}
        commands = {"--force": ["run", *arguments, "--seed", "7", "--force", "--out",
                                str(self.out)],
                    "--resume": ["run", "--resume", str(self.out)]}
        for name, change in changes.items():
            for command, given in commands.items():
                with self.subTest(name=name, command=command):
                    shutil.rmtree(self.out, ignore_errors=True)
                    shutil.copytree(pristine, self.out, symlinks=True)
                    if (self.out / name).is_dir():
                        shutil.rmtree(self.out / name)
                    (self.out / name).unlink(missing_ok=True)
                    change(self.out / name)
                    done = self.sweep(*given, "--programs", str(PROGRAMS))
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertNotIn("Traceback", done.stderr)
                    self.assertIn(name, done.stderr)
                    self.assertEqual(sorted(path.name for path in elsewhere.iterdir()),
                                     ["mine.txt"])
                    if not (self.out / name).is_symlink():
                        self.assertEqual((self.out / name / "mine.txt").read_text(), "mine")


    def test_plot_force_leaves_a_folder_at_a_chart_name_alone(self):
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2,3",
                       "--repeat", "1", "--no-charts")
        (self.folder / "chart.svg").mkdir()
        (self.folder / "chart.svg" / "mine.txt").write_text("mine")
        done = self.sweep("plot", str(self.out), "--out", "chart.png", "--force")
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("chart.svg is a folder", done.stderr)
        self.assertEqual((self.folder / "chart.svg" / "mine.txt").read_text(), "mine")


    def test_resume_writes_the_exports_the_sweep_was_asked_for_again(self):
        table = self.folder / "table.json"
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2,3",
                       "--repeat", "1", "--no-charts", "--export-json", "table.json",
                       "--export-latex", str(self.out / "table.tex"))
        # Stopped before its last run, and the exports of that stop since lost.
        with open(self.out / "runs.csv", encoding="utf-8") as source:
            kept = source.readlines()[:-1]
        (self.out / "runs.csv").write_text("".join(kept), encoding="utf-8")
        table.unlink()
        (self.out / "table.tex").write_text("stale")
        # Resumed from another folder, and the sweep's folder moved: an export inside it
        # goes with it, one outside is written where it is given again.
        moved = self.folder / "moved"
        self.out.rename(moved)
        elsewhere = self.folder / "elsewhere"
        elsewhere.mkdir()
        done = subprocess.run([sys.executable, str(SWEEP), "run", "--resume", str(moved),
                               "--programs", str(PROGRAMS), "--export-markdown",
                               str(self.folder / "table.md"), "--export-json", str(table)],
                              cwd=elsewhere,
                              capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([row["m"] for row in json.loads(table.read_text())], [2, 3])
        self.assertIn(r"\toprule", (moved / "table.tex").read_text())
        self.assertTrue((self.folder / "table.md").is_file())
        self.assertEqual(list(elsewhere.iterdir()), [])
        self.assertFalse(self.out.exists())
        recorded = json.loads((moved / "meta.json").read_text())["exports"]
        self.assertEqual(recorded, {"json": str(table), "latex": "table.tex",
                                    "markdown": str(self.folder / "table.md")})


    def test_an_export_through_a_link_and_dotdot_is_where_the_system_puts_it(self):
        # lnk/../t.json is elsewhere/t.json, not --out's t.json.
        elsewhere = self.folder / "elsewhere"
        (elsewhere / "sub").mkdir(parents=True)
        self.out.mkdir()
        os.symlink(elsewhere / "sub", self.out / "lnk")
        done = subprocess.run([sys.executable, str(SWEEP), "run", "--worst-case",
                               "--text-lengths", "40", "--pattern-lengths", "2", "--repeat", "1",
                               "--no-charts", "--out", ".", "--force", "--export-json",
                               "lnk/../t.json", "--programs", str(PROGRAMS)], cwd=self.out,
                              capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue((elsewhere / "t.json").is_file())
        self.assertNotIn("t.json", json.loads((self.out / "manifest.json").read_text())["files"])
        self.assertEqual(json.loads((self.out / "meta.json").read_text())["exports"],
                         {"json": str(elsewhere.resolve() / "t.json")})

    def test_resume_writes_no_recorded_export_outside_the_folder(self):
        """meta.json is the folder's, and the folder may be anyone's: an export it
        records outside the folder is named in a warning, not written."""
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                       "--repeat", "1", "--no-charts")
        pristine = self.folder / "pristine"
        shutil.copytree(self.out, pristine)
        victim = self.folder / "victim.json"
        for recorded in (str(victim), "../victim.json", "sub/../../victim.json", ".."):
            with self.subTest(recorded=recorded):
                shutil.rmtree(self.out)
                shutil.copytree(pristine, self.out)
                (self.out / "sub").mkdir()
                meta = json.loads((self.out / "meta.json").read_text())
                meta["exports"] = {"json": recorded, "kind of a later version": "x"}
                (self.out / "meta.json").write_text(json.dumps(meta))
                victim.write_text("mine")
                done = self.sweep("run", "--resume", str(self.out), "--programs",
                                  str(PROGRAMS))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("records --export-json %s, outside %s: not written again"
                              % (recorded, self.out), done.stderr)
                self.assertEqual(victim.read_text(), "mine")
                self.assertEqual(json.loads((self.out / "meta.json").read_text())["exports"],
                                 {})

    def test_resume_keeps_again_the_texts_of_the_runs_it_owes(self):
        self.run_sweep("--alphabets", "2", "--text-lengths", "40", "--pattern-lengths", "2,3",
                       "--repeat", "1", "--no-charts", "--keep-texts")
        kept = (self.out / "texts" / "uniform-s2-n40.txt").read_bytes()
        with open(self.out / "runs.csv", encoding="utf-8") as source:
            rows = source.readlines()
        (self.out / "runs.csv").write_text("".join(rows[:-1]), encoding="utf-8")
        done = self.sweep("run", "--resume", str(self.out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(read_csv(self.out / "runs.csv")), 2)
        self.assertEqual((self.out / "texts" / "uniform-s2-n40.txt").read_bytes(), kept)


class Inputs(SweepCase):
    """Every input gets a message and exit status 2, never a traceback."""

    def test_numbers_out_of_range_and_mistyped_options(self):
        good = ["--worst-case", "--text-lengths", "100", "--pattern-lengths", "3"]
        cases = [
            (["--worst-case", "--text-lengths", "100", "--pattern-lengths", "1e400"], "too large"),
            (["--worst-case", "--text-lengths", "1e400", "--pattern-lengths", "3"],
             "--text-lengths"),
            (["--worst-case", "--text-lengths", "1..1e400x10", "--pattern-lengths", "3"],
             "--text-lengths"),
            (["--worst-case", "--text-lengths", "1e99999999", "--pattern-lengths", "3"],
             "--text-lengths"),
            (["--worst-case", "--text-lengths", "10..100x1e400", "--pattern-lengths", "3"],
             "--text-lengths"),
            (good + ["--repeat", "1e400"], "--repeat"),
            (good + ["--repeat", "99999999999"], "--repeat"),
            (good + ["--timeout", "nan"], "--timeout"),
            (good + ["--timeout", "inf"], "--timeout"),
            (good + ["--timeout", "-1"], "--timeout"),
            (good + ["--text-len", "100"], "--text-lengths"),
            (["--worst-case", "--text-lengths", "100", "--pattern-len", "3"],
             "did you mean --pattern-lengths"),
            (good + ["--forc"], "did you mean --force"),
            (good + ["--keep"], "unrecognized"),
            (["--texts", "pipe", "--pattern-lengths", "3"], "not a regular file"),
        ]
        os.mkfifo(self.folder / "pipe")
        for arguments, words in cases:
            with self.subTest(arguments=arguments):
                done = self.sweep("run", *arguments, "--out", str(self.out), "--programs",
                                  str(PROGRAMS), timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertIn(words, done.stderr)
                self.assertFalse(self.out.exists())

    def test_names_and_seeds_that_are_not_utf8_are_kept_byte_for_byte(self):
        name = b"caf\xe9-\xff.txt"
        texts = self.folder / "texts"
        texts.mkdir()
        path = os.fsencode(texts) + b"/" + name
        with open(path, "wb") as text:
            text.write(b"the quick brown fox jumps over the lazy dog\n" * 20)
        done = subprocess.run([sys.executable, str(SWEEP), "run", b"--texts", path,
                               "--pattern-lengths", "4", "--repeat", "1", "--seed", b"s\xfe",
                               "--out", str(self.out), "--programs", str(PROGRAMS)],
                              cwd=self.folder, capture_output=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn(b"Traceback", done.stderr)
        runs = (self.out / "runs.csv").read_bytes()
        self.assertIn(path, runs)
        meta = (self.out / "meta.json").read_bytes()
        self.assertIn(b'"sweep": "s\xfe"', meta)
        replayed = self.sweep("replay", str(self.out), "--programs", str(PROGRAMS))
        self.assertEqual(replayed.returncode, 0, replayed.stderr)
        self.assertIn("1 same", replayed.stdout)

    def test_a_plan_is_printed_and_a_huge_one_refused(self):
        huge = ["--alphabets", "2..256", "--text-lengths", "1000", "--pattern-lengths",
                "1..511"]
        done = self.sweep("run", *huge, "--out", str(self.out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("390915 runs", done.stderr)
        self.assertIn("more than 24 h", done.stderr)
        self.assertIn("--yes", done.stderr)
        self.assertFalse(self.out.exists())
        done = self.sweep("run", *huge, "--dry-run", "--out", str(self.out), "--programs",
                          str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stdout, r"^plan: 130305 points x 3 repeats = 390915 runs, about "
                                      r"10\d h \d\d min; disk for texts 1.0 kB of ")
        self.assertEqual(len(done.stdout.splitlines()), 1)
        self.assertFalse(self.out.exists())


class Folders(SweepCase):
    """Every field of a folder given to replay or plot is checked."""

    @classmethod
    def setUpClass(cls):
        cls.made = Path(__import__("tempfile").mkdtemp(prefix="seekmark-sweep-folders-"))
        case = SweepCase()
        case.folder, case.out = cls.made, cls.made / "good"
        case.run_sweep("--alphabets", "2", "--text-lengths", "60", "--pattern-lengths", "3",
                       "--repeat", "1", "--no-charts")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.made, ignore_errors=True)

    def edited(self, change_runs=None, change_meta=None, raw_meta=None, raw_runs=None):
        folder = self.folder / "edited"
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(self.made / "good", folder)
        if change_runs or raw_runs is not None:
            if raw_runs is not None:
                (folder / "runs.csv").write_bytes(raw_runs)
            else:
                rows = read_csv(folder / "runs.csv")
                header = list(rows[0])
                change_runs(header, rows)
                with open(folder / "runs.csv", "w", newline="", encoding="utf-8") as out:
                    writer = csv.DictWriter(out, fieldnames=header, extrasaction="ignore")
                    writer.writeheader()
                    writer.writerows(rows)
        if change_meta or raw_meta is not None:
            meta = json.loads((folder / "meta.json").read_text())
            if change_meta:
                change_meta(meta)
            (folder / "meta.json").write_text(raw_meta if raw_meta is not None
                                              else json.dumps(meta))
        return folder

    def refused(self, folder, words, commands=("replay", "plot", "compare"), **options):
        for command in commands:
            arguments = [command, str(folder)] + {
                "plot": ["--out", str(self.folder / "c.png")],
                "compare": [str(self.made / "good")],
                "replay": ["--programs", str(PROGRAMS)]}[command]
            done = self.sweep(*arguments, **options)
            if done.returncode != 2:
                shutil.rmtree(folder)
            self.assertEqual(done.returncode, 2, (command, done.stderr))
            self.assertNotIn("Traceback", done.stderr)
            for word in words:
                self.assertIn(word, done.stderr, command)
            self.assertFalse((folder / "replay.csv").exists())
            self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        shutil.rmtree(folder)

    def test_every_column_of_runs_csv_with_a_wrong_value(self):
        # text and message hold free text; every other column has a wrong value.
        wrong = {"mode": "nope", "series": "", "n": "abc", "m": "x", "sigma": "1",
                 "text_sha256": "zz", "word_count": "x", "repeat": "0", "pattern": "zz",
                 "pattern_encoding": "base64", "count": "x", "milliseconds": "-4",
                 "match_position": "1.5", "alignments": "x", "expected_per_alignment": "nan",
                 "exit_status": "x", "utc_start": "yesterday", "utc_end": "x",
                 "pattern_kind": "sideways"}
        header = read_csv(self.made / "good" / "runs.csv")[0]
        for column, value in wrong.items():
            with self.subTest(column=column):
                def change(_, rows, column=column, value=value):
                    rows[0][column] = value
                    if column == "pattern":
                        rows[0]["pattern_encoding"] = "hex"
                folder = self.edited(change)
                self.refused(folder, ["runs.csv line 2 column %d (%s)"
                                      % (list(header).index(column) + 1, column)])

    def test_records_that_are_pipes_are_refused_not_waited_for(self):
        for name in ("runs.csv", "meta.json"):
            with self.subTest(name=name):
                folder = self.edited()
                (folder / name).unlink()
                os.mkfifo(folder / name)
                self.refused(folder, ["%s is not a regular file" % name])

    def test_huge_records_are_refused_not_read_whole(self):
        """A link to 600 MB of holes, one line without an end: within 400 MB of memory."""
        huge = self.folder / "huge"
        with open(huge, "wb") as out:
            out.truncate(600 << 20)
        limit = 400 << 20
        memory = {"preexec_fn": lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))}
        cases = [("runs.csv", "runs.csv line 1: longer than", ("replay", "plot", "compare")),
                 ("meta.json", "meta.json is larger than 64 MiB", ("replay", "compare")),
                 ("manifest.json", "manifest.json is larger than 64 MiB", ("replay",))]
        for name, message, commands in cases:
            with self.subTest(name=name):
                folder = self.edited()
                (folder / name).unlink()
                (folder / name).symlink_to(huge)
                self.refused(folder, [message], commands, **memory)
                self.assertFalse((folder / "replay.csv").exists())

    def test_a_pattern_kind_on_a_run_without_one(self):
        header = list(read_csv(self.made / "good" / "runs.csv")[0])
        folder = self.edited(lambda _, rows: rows[0].__setitem__("pattern_kind", "absent"))
        self.refused(folder, ["runs.csv line 2 column %d (pattern_kind)"
                              % (header.index("pattern_kind") + 1), "only patterns made"])

    def test_a_folder_of_an_earlier_version_without_pattern_kinds(self):
        folder = self.edited(lambda header, rows: header.remove("pattern_kind"))
        for arguments in (["compare", str(folder), str(self.made / "good")],
                          ["replay", str(folder), "--programs", str(PROGRAMS)]):
            with self.subTest(command=arguments[0]):
                done = self.sweep(*arguments)
                self.assertEqual(done.returncode, 0, done.stderr)

    def test_a_runs_csv_saved_with_a_byte_order_mark_is_read(self):
        bom = b"\xef\xbb\xbf" + (self.made / "good" / "runs.csv").read_bytes()
        done = self.sweep("compare", str(self.edited(raw_runs=bom)), str(self.made / "good"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("counts equal in all 1 runs", done.stdout)

    def test_broken_runs_csv(self):
        cases = {
            "missing mode column": (lambda header, rows: header.remove("mode"), None,
                                    "no column mode"),
            "missing series column": (lambda header, rows: header.remove("series"), None,
                                      "no column series"),
            "empty": (None, b"", "empty"),
            "short row": (None, b"mode,series\nuniform\n", "no column"),
            "huge field": (None, b"mode\n" + b"x" * 300000 + b"\n", "runs.csv"),
            "not UTF-8": (None, (self.made / "good" / "runs.csv").read_bytes().replace(
                b"uniform", b"unif\xffrm"), "column 1 (mode)"),
            # Each copy would weigh in the medians, the comparison and replay.
            "a run twice": (lambda header, rows: rows.append(rows[0]), None,
                            "line 3 (σ=2 n=60, repeat 1): that run is recorded twice"),
        }
        for case, (change, raw, words) in cases.items():
            with self.subTest(case=case):
                self.refused(self.edited(change, raw_runs=raw), ["runs.csv", words])

    def test_every_key_of_meta_json_with_a_wrong_type(self):
        meta = json.loads((self.made / "good" / "meta.json").read_text())
        wrong_of = {str: 5, int: "x", float: "x", bool: "yes", list: "x", dict: []}
        for key, value in meta.items():
            with self.subTest(key=key):
                wrong = [] if value is None else wrong_of[type(value)]
                folder = self.edited(change_meta=lambda meta, key=key, wrong=wrong:
                                     meta.__setitem__(key, wrong))
                self.refused(folder, ["meta.json", "key '%s'" % key])
        nested = {"seeds sweep": lambda meta: meta["seeds"].__setitem__("sweep", 1),
                  "texts seed": lambda meta: meta["texts"][0].__setitem__("seed", None),
                  "texts n": lambda meta: meta["texts"][0].__setitem__("n", "60"),
                  "missing seeds": lambda meta: meta.pop("seeds"),
                  "exports with a NUL": lambda meta: meta.__setitem__("exports",
                                                                      {"json": "a\0b"})}
        for case, change in nested.items():
            with self.subTest(case=case):
                self.refused(self.edited(change_meta=change), ["meta.json"], ("replay",))
        # A number too large for a float, in a key no reader checks, which merge
        # would copy into a meta.json that nothing can read.
        huge = (self.made / "good" / "meta.json").read_text().replace("{", '{"x": -1e999, ', 1)
        for case, raw in {"a list": "[1, 2]", "not JSON": "{", "NaN": '{"repeat": NaN}',
                          "deep": "[" * 100000, "1e999": huge}.items():
            with self.subTest(case=case):
                self.refused(self.edited(raw_meta=raw), ["meta.json"], ("replay",))


class Records(SweepCase):
    """CSV cells a spreadsheet cannot run, and records of the build that ran."""

    def test_no_cell_begins_like_a_formula(self):
        names = ["=HYPERLINK(1).txt", "+x.txt", "-x.txt", "@x.txt", "\tx.txt"]
        folder = self.folder / "texts"
        folder.mkdir()
        for name in names:
            (folder / name).write_bytes(b"=2+5-1@3+\t=+-@" * 20)
        self.run_sweep("--texts", *[str(folder / name) for name in names],
                       "--pattern-lengths", "1,3", "--repeat", "1", "--no-charts",
                       "--keep-texts")
        done = self.sweep("replay", str(self.out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        runs = read_csv(self.out / "runs.csv")
        self.assertEqual({row["series"] for row in runs}, {"./" + name for name in names})
        for row in runs:
            self.assertIn(pattern_of(row), (folder / names[0]).read_bytes())
        for name in ("runs.csv", "summary.csv", "replay.csv"):
            for cell in cells(self.out / name):
                self.assertFalse(cell.startswith(FORMULA_STARTS), (name, cell))

    def test_kept_texts_with_a_relative_out(self):
        done = self.sweep("run", "--alphabets", "2", "--text-lengths", "80", "--pattern-lengths",
                          "2", "--repeat", "1", "--keep-texts", "--no-charts", "--seed", "3",
                          "--out", "relative", "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(read_csv(self.folder / "relative" / "runs.csv")[0]["message"], "")

    def test_meta_names_the_build_that_ran(self):
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                       "--repeat", "1", "--no-charts")
        meta = json.loads((self.out / "meta.json").read_text())
        program = PROGRAMS / "seekmark"
        self.assertEqual(meta["seekmark_sha256"], hashlib.sha256(program.read_bytes()).hexdigest())
        answer = subprocess.run([str(program), "--version"], capture_output=True, text=True,
                                cwd=self.folder, check=False)
        expected = answer.stdout.strip() if answer.returncode == 0 else None
        self.assertEqual(meta["seekmark_version"], expected)
        self.assertIsInstance(meta["plan"]["points"], list)

    def test_replay_and_resume_never_run_the_program_a_folder_names(self):
        self.run_sweep("--worst-case", "--text-lengths", "40", "--pattern-lengths", "2",
                       "--repeat", "1", "--no-charts")
        planted = self.out / "planted"
        planted.mkdir()
        marker = self.folder / "PWNED-planted"
        (planted / "seekmark").write_text("#!/bin/sh\ntouch '%s'\n"
                                          "echo '***Invalid syntax' >&2\nexit 1\n" % marker)
        (planted / "seekmark").chmod(0o755)
        meta = json.loads((self.out / "meta.json").read_text())
        meta["seekmark"] = str(planted / "seekmark")
        (self.out / "meta.json").write_text(json.dumps(meta))
        # Another build that says another version.
        other = self.folder / "other"
        other.mkdir()
        (other / "seekmark").write_text('#!/bin/sh\n[ "$1" = --version ] && '
                                        '{ echo seekmark 0.0.1-other; exit 0; }\n'
                                        'exec "%s" "$@"\n' % (PROGRAMS / "seekmark"))
        (other / "seekmark").chmod(0o755)
        bare = dict(os.environ, PATH="/usr/bin:/bin")
        differs = "the version of seekmark differs: recorded %s, now seekmark 0.0.1-other" \
            % meta["seekmark_version"]
        for command in (["replay", str(self.out)], ["run", "--resume", str(self.out),
                                                    "--dry-run"]):
            doing = command[0] if command[0] == "replay" else "resume"
            for programs, status, said in (([], 2, "cannot find seekmark"),
                                           (["--programs", str(PROGRAMS)], 0, ""),
                                           (["--programs", str(other)], 2,
                                            "cannot %s: %s" % (doing, differs))):
                with self.subTest(command=command[:2], programs=programs):
                    done = self.sweep(*command, *programs, env=bare)
                    self.assertEqual(done.returncode, status, done.stderr)
                    self.assertIn(said, done.stderr)
                    self.assertNotIn("Traceback", done.stderr)
                    self.assertFalse(marker.exists(), "the planted program ran")

    def test_replay_reads_a_huge_text_that_runs_csv_names_piece_by_piece(self):
        text = self.folder / "t.txt"
        text.write_bytes(b"the quick brown fox jumps over the lazy dog\n" * 10)
        self.run_sweep("--texts", str(text), "--text-lengths", "200", "--pattern-lengths", "4",
                       "--repeat", "1", "--no-charts")
        # A file of 600 MB, mostly holes, named as the text with an n beyond its end.
        huge = self.folder / "huge.txt"
        with open(huge, "wb") as out:
            out.truncate(600 << 20)
        with open(self.out / "runs.csv", newline="") as source:
            rows = list(csv.DictReader(source))
        rows[0].update(text=str(huge), n=str(2**31 - 1))
        with open(self.out / "runs.csv", "w", newline="") as out:
            writer = csv.DictWriter(out, fieldnames=list(rows[0]))
            writer.writeheader()
            writer.writerows(rows)
        limit = 400 << 20
        done = self.sweep("replay", str(self.out), "--programs", str(PROGRAMS), timeout=120,
                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                (limit, limit)))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertNotIn("Traceback", done.stderr)
        self.assertIn("skipped: the text is not the one recorded", done.stderr)
        self.assertEqual(sorted(path.name for path in self.out.iterdir()),
                         ["manifest.json", "meta.json", "replay.csv", "runs.csv", "summary.csv"])

    def test_resume_reads_only_the_texts_and_dictionary_the_sweep_began_with(self):
        text = self.folder / "mine.txt"
        text.write_bytes(b"the quick brown fox jumps over the lazy dog " * 20)
        self.run_sweep("--texts", str(text), "--pattern-lengths", "3", "--word-counts", "1",
                       "--repeat", "1", "--no-charts", "--seed", "4")
        meta = json.loads((self.out / "meta.json").read_text())
        self.assertEqual([entry["path"] for entry in meta["text_files"]], [str(text.resolve())])
        # A private file that a shared folder's meta.json names as the dictionary.
        secret = self.folder / "secret.txt"
        secret.write_text("hunter\n" * 500)
        without_texts = {key: value for key, value in meta.items() if key != "text_files"}
        cases = [
            ("the user's text changed since the start", meta, b"an edited text " * 60,
             "the text %s is not the one the sweep began with" % text.resolve()),
            ("another file as the dictionary", dict(meta, dictionary=str(secret)), None,
             "the dictionary %s is not the one the sweep began with" % secret),
            ("no digest of the dictionary", dict(meta, dictionary_sha256=None), None,
             "records no SHA-256 of the dictionary"),
            ("no digests of the texts", without_texts, None,
             "records no SHA-256 of the text %s" % text.resolve()),
        ]
        original = text.read_bytes()
        for name, edited, content, message in cases:
            with self.subTest(name):
                (self.out / "meta.json").write_text(json.dumps(edited))
                text.write_bytes(content or original)
                done = self.sweep("run", "--resume", str(self.out), "--dry-run",
                                  "--programs", str(PROGRAMS))
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
        (self.out / "meta.json").write_text(json.dumps(meta))
        text.write_bytes(original)
        done = self.sweep("run", "--resume", str(self.out), "--dry-run", "--programs",
                          str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)


class Stopping(SweepCase):
    """Every way of stopping keeps what was done."""

    def start(self, *extra, programs=PROGRAMS):
        command = [sys.executable, str(SWEEP), "run", "--worst-case", "--text-lengths", "100",
                   "--pattern-lengths", "1..30", "--repeat", "1", "--out", str(self.out),
                   "--programs", str(programs), *extra]
        return subprocess.Popen(command, cwd=self.folder, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def wrapper(self, body, version="exit 1"):
        """A folder whose seekmark is a shell script that answers the sweep's check,
        runs version for --version, and body for a run; they append the pids they
        start to CHILDREN, self.children."""
        programs = self.folder / "wrapper"
        programs.mkdir()
        self.children = self.folder / "children"
        script = programs / "seekmark"
        script.write_text(("#!/bin/sh\n"
                          "[ $# -eq 0 ] && { echo '***Invalid syntax' >&2; exit 1; }\n"
                          "[ \"$1\" = --version ] && { %s; }\n" % version
                          + body).replace("CHILDREN", "'%s'" % self.children))
        script.chmod(0o755)
        return programs

    def started(self):
        """The pids the wrapper wrote, once it wrote one."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.children.exists() and self.children.read_text().strip():
                return self.children.read_text().split()
            time.sleep(0.05)
        self.fail("the wrapper never ran")

    def wait_for_rows(self, count):
        runs_file = self.out / "runs.csv"
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if runs_file.exists() and len(runs_file.read_text().splitlines()) > count:
                return
            time.sleep(0.05)
        self.fail("the sweep wrote no rows")

    def test_sigterm_and_sighup_end_a_sweep_as_ctrl_c_does(self):
        for number, status in ((signal.SIGTERM, 143), (signal.SIGHUP, 129)):
            with self.subTest(signal=number):
                sweep = self.start()
                self.wait_for_rows(2)
                sweep.send_signal(number)
                out, err = sweep.communicate(timeout=60)
                self.assertEqual(sweep.returncode, status, err)
                self.assertNotIn(b"Traceback", err)
                self.assertIn(b"stopped by " + signal.Signals(number).name.encode(), err)
                runs = read_csv(self.out / "runs.csv")
                self.assertTrue(2 <= len(runs) < 30)
                self.assertEqual(len(read_csv(self.out / "summary.csv")), len(runs))
                meta = json.loads((self.out / "meta.json").read_text())
                self.assertEqual(meta["stopped_by"], signal.Signals(number).name)
                self.assertIn("finished_utc", meta)
                self.assertFalse((self.out / "work").exists())
                self.assertIn(b"files written", out)
                shutil.rmtree(self.out)

    def test_a_second_signal_does_not_cut_the_stop_short(self):
        # The run ignores SIGTERM, so the stop waits out its grace period before
        # SIGKILL; more signals arrive meanwhile.
        programs = self.wrapper("trap '' TERM\necho $$ >> CHILDREN\nsleep 300\n")
        sweep = self.start("--no-charts", programs=programs)
        pids = self.started()
        sweep.send_signal(signal.SIGTERM)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            time.sleep(0.5)
            sweep.send_signal(number)
        out, err = sweep.communicate(timeout=60)
        self.assertEqual(sweep.returncode, 143, err)
        self.assertNotIn(b"Traceback", err)
        self.assertIn(b"stopped by SIGTERM", err)
        self.assertIn(b"files written", out)
        for pid in pids:
            self.assertFalse(running(pid), "run %s still runs" % pid)
        self.assertFalse((self.out / "work").exists())
        self.assertEqual(json.loads((self.out / "meta.json").read_text())["stopped_by"],
                         "SIGTERM")

    def test_a_stop_while_a_run_past_its_time_limit_is_ended_still_ends_it(self):
        # The run ignores SIGTERM; the stop comes in the grace period before SIGKILL.
        programs = self.wrapper("trap '' TERM\necho $$ >> CHILDREN\nsleep 300\n")
        sweep = self.start("--no-charts", "--timeout", "1", programs=programs)
        pids = self.started()
        time.sleep(3)
        sweep.send_signal(signal.SIGTERM)
        _, err = sweep.communicate(timeout=60)
        self.assertEqual(sweep.returncode, 143, err)
        self.assertNotIn(b"Traceback", err)
        for pid in pids:
            self.assertFalse(running(pid), "run %s still runs" % pid)

    def test_a_stop_at_start_leaves_no_folder_behind(self):
        # seekmark is slow to tell its version: the stop comes while the new
        # folder holds only its manifest.
        programs = self.wrapper('exec "%s" "$@"\n' % (PROGRAMS / "seekmark"),
                                version="echo $$ >> CHILDREN; sleep 300")
        sweep = self.start(programs=programs)
        pids = self.started()
        sweep.send_signal(signal.SIGTERM)
        _, err = sweep.communicate(timeout=60)
        self.assertEqual(sweep.returncode, 143, err)
        self.assertNotIn(b"Traceback", err)
        self.assertIn(b"stopped by SIGTERM", err)
        self.assertFalse(self.out.exists())
        for pid in pids:
            self.assertFalse(running(pid), "%s still runs" % pid)

    def test_a_child_left_holding_the_output_is_not_waited_for(self):
        # The wrapper's background child keeps seekmark's standard output open
        # after seekmark has ended: in seekmark's process group, where it is ended
        # with the run, or in a session of its own, out of the sweep's reach.
        for child, ended in (("sleep 300", True), ("setsid sleep 300", False)):
            with self.subTest(child=child):
                shutil.rmtree(self.folder / "wrapper", ignore_errors=True)
                shutil.rmtree(self.out, ignore_errors=True)
                programs = self.wrapper('%s &\necho $! >> CHILDREN\nexec "%s" "$@"\n'
                                        % (child, PROGRAMS / "seekmark"))
                began = time.monotonic()
                done = self.sweep("run", "--worst-case", "--text-lengths", "50",
                                  "--pattern-lengths", "2,3", "--repeat", "1", "--timeout",
                                  "30", "--no-charts", "--out", str(self.out), "--programs",
                                  str(programs), timeout=120)
                took = time.monotonic() - began
                pids = self.children.read_text().split()
                self.children.unlink()
                left = [pid for pid in pids if running(pid)]
                for pid in left:
                    os.kill(int(pid), signal.SIGKILL)
                self.assertLess(took, 15)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual([(row["message"], row["count"] != "")
                                  for row in read_csv(self.out / "runs.csv")], [("", True)] * 2)
                if ended:
                    self.assertEqual(left, [], "children still run")

    def timed_out(self, programs, grid, timeout, runs):
        """A sweep of runs runs over n=50 whose every run passes the time limit."""
        done = self.sweep("run", *grid, "--text-lengths", "50", "--repeat", "1", "--timeout",
                          str(timeout), "--no-charts", "--out", str(self.out), "--programs",
                          str(programs), timeout=60)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual([row["message"] for row in read_csv(self.out / "runs.csv")],
                         ["timed out after %d s" % timeout] * runs)
        return done

    def test_a_run_past_its_time_limit_is_killed_with_its_children(self):
        programs = self.folder / "hanging"
        programs.mkdir()
        children = self.folder / "children"
        script = programs / "seekmark"
        script.write_text("#!/bin/sh\n"
                          "[ $# -eq 0 ] && { echo '***Invalid syntax' >&2; exit 1; }\n"
                          "[ \"$1\" = --version ] && exit 1\n"
                          "sleep 300 &\n"
                          "echo $! >> '%s'\n"
                          "sleep 300\n" % children)
        script.chmod(0o755)
        self.timed_out(programs, ["--worst-case", "--pattern-lengths", "2,3"], 1, 2)
        self.assertEqual(json.loads((self.out / "meta.json").read_text())["timeout"], 1)
        # A loaded machine may end a run before its shell started the child.
        for pid in (children.read_text().split() if children.exists() else []):
            self.assertFalse(running(pid), "child %s still runs" % pid)

    def test_a_generator_that_hangs_is_ended_with_its_run(self):
        # seekmark runs its generators in process groups of their own; the sweep
        # stops a run with SIGTERM first, so that seekmark ends the generator too.
        programs = self.folder / "hanging-generator"
        programs.mkdir()
        (programs / "seekmark").symlink_to(PROGRAMS / "seekmark")
        children = self.folder / "children"
        generator = programs / "flipbrew.exe"
        generator.write_text("#!/bin/sh\necho $$ >> '%s'\nexec sleep 300\n" % children)
        generator.chmod(0o755)
        done = self.timed_out(programs, ["--binary", "--pattern-lengths", "2"], 2, 1)
        self.assertTrue(children.exists(), done.stderr)
        for pid in children.read_text().split():
            self.assertFalse(running(pid), "generator %s still runs" % pid)


class Progress(SweepCase):
    """One status line on a terminal, plain lines otherwise, nothing with --quiet."""

    arguments = ["run", "--worst-case", "--text-lengths", "50", "--pattern-lengths", "2,3",
                 "--repeat", "1", "--no-charts", "--seed", "1"]

    def test_quiet_and_plain_lines(self):
        done = self.sweep(*self.arguments, "--out", str(self.out), "--programs", str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("seekmark-sweep: plan: 2 points", done.stderr)
        self.assertIn("seekmark-sweep: run 2 of 2: worst case n=50 m=3 repeat 1", done.stderr)
        quiet = self.sweep(*self.arguments, "--quiet", "--out", str(self.folder / "q"),
                           "--programs", str(PROGRAMS))
        self.assertEqual(quiet.returncode, 0, quiet.stderr)
        self.assertEqual([line for line in quiet.stderr.splitlines()
                          if "warning:" not in line], [])

    def test_a_terminal_gets_one_line_updated_in_place(self):
        primary, secondary = pty.openpty()
        sweep = subprocess.Popen([sys.executable, str(SWEEP), *self.arguments, "--out",
                                  str(self.out), "--programs", str(PROGRAMS)],
                                 cwd=self.folder, stdout=subprocess.DEVNULL, stderr=secondary)
        os.close(secondary)
        seen = b""
        while True:
            ready, _, _ = select.select([primary], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(primary, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        sweep.wait(timeout=30)
        os.close(primary)
        self.assertEqual(sweep.returncode, 0, seen)
        self.assertIn(b"\rrun 1 of 2", seen)
        self.assertIn(b"\rrun 2 of 2", seen)
        self.assertNotIn(b"run 1 of 2: worst case n=50 m=2 repeat 1; 0:00:00 elapsed, "
                         b"about 0:00:02 left\r\n", seen)

    def test_control_characters_reach_the_terminal_as_escapes(self):
        # A name that would colour, ring, back up, return and start a line of its own.
        name = "x\x1b[31mRED\x07\x08\r\nz.txt"
        shown = b"x\\x1b[31mRED\\x07\\x08\\x0d\\x0az.txt"
        raw = (b"\x1b", b"\x07", b"\x08", b"\r")

        def sweep(*arguments):
            return subprocess.run([sys.executable, str(SWEEP), *arguments], cwd=self.folder,
                                  capture_output=True, check=False)
        (self.folder / name).write_bytes(b"abcdefgh ijklmnop\n" * 20)
        done = sweep("run", "--texts", name, "--pattern-lengths", "2", "--repeat", "1",
                     "--no-charts", "--seed", "1", "--out", str(self.out), "--programs",
                     str(PROGRAMS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"run 1 of 1: %s n=360 m=2" % shown, done.stderr)
        self.assertIn(b"\n" + shown + b"  360", done.stdout)
        for character in raw:
            self.assertNotIn(character, done.stdout + done.stderr)
        # A field of a shared folder that would set the terminal's title.
        rows = list(csv.reader(open(self.out / "runs.csv", newline="", encoding="utf-8")))
        rows[1][rows[0].index("count")] = "1\x1b]0;TITLE\x07"
        with open(self.out / "runs.csv", "w", newline="", encoding="utf-8") as runs:
            csv.writer(runs).writerows(rows)
        for command in (["compare", str(self.out), str(self.out)],
                        ["plot", str(self.out), "--out", str(self.folder / "chart")],
                        ["replay", str(self.out), "--programs", str(PROGRAMS)]):
            with self.subTest(command=command[0]):
                done = sweep(*command)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(b"'1\\x1b]0;TITLE\\x07' is not a whole number", done.stderr)
                for character in raw:
                    self.assertNotIn(character, done.stdout + done.stderr)

if __name__ == "__main__":
    unittest.main()
