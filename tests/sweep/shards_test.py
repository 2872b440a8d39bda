"""End-to-end tests of a study split into shards and merged, and of a sweep stopped
and resumed: each must give, run by run, what the same seeded sweep gives whole.

  python3 shards_test.py <sweep script> <folder of the built programs> <dictionary> [Class]
"""

import json
import shlex
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

from support import GNUPLOT, PROGRAMS, SWEEP, SweepCase, read_csv

# A small study: 4 points of 2 repeats, each run about a second.
STUDY = ["--alphabets", "2,4", "--text-lengths", "1000", "--pattern-lengths", "3,8",
         "--repeat", "2", "--seed", "11", "--programs", str(PROGRAMS)]
PARALLEL = shutil.which("parallel")


def runs_of(folder):
    """Every run of a sweep folder as {(series, n, m, repeat): (count, match, pattern)}."""
    rows = read_csv(Path(folder) / "runs.csv")
    result = {(row["series"], row["n"], row["m"], row["repeat"]):
              (row["count"], row["match_position"], row["pattern"], row["pattern_encoding"])
              for row in rows}
    assert len(result) == len(rows), "a run is recorded twice in %s" % folder
    return result


class ShardCase(SweepCase):
    def shards(self, count, study=STUDY, names="shard-%d"):
        """Every shard of study run side by side, each in its own folder."""
        started = [subprocess.Popen([sys.executable, str(SWEEP), "run", *study, "--shard",
                                     "%d/%d" % (k, count), "--no-charts", "--quiet", "--out",
                                     str(self.folder / (names % k))], cwd=self.folder,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                   for k in range(1, count + 1)]
        for process in started:
            out, err = process.communicate(timeout=120)
            self.assertEqual(process.returncode, 0, out + err)
        return [self.folder / (names % k) for k in range(1, count + 1)]

    def merge(self, *folders, status=0, out="merged"):
        done = self.sweep("merge", *map(str, folders), "--out", str(self.folder / out))
        self.assertEqual(done.returncode, status, done.stdout + done.stderr)
        self.assertNotIn("Traceback", done.stderr)
        return done


class ThreeWays(ShardCase):
    """One seeded sweep run whole, as 3 shards run by GNU parallel and merged, and
    stopped by SIGTERM then resumed: the same runs, count for count."""

    @unittest.skipIf(PARALLEL is None, "GNU parallel is not installed (Debian: parallel)")
    def test_whole_sharded_and_resumed_agree_run_by_run(self):
        self.run_sweep(*STUDY, "--no-charts", "--quiet", out=self.folder / "whole")
        whole = runs_of(self.folder / "whole")
        self.assertEqual(len(whole), 8)
        self.assertTrue(all(count != "" for count, _, _, _ in whole.values()))

        # Shards: three at once, by GNU parallel on this machine.
        home = self.folder / "parallel-home"
        home.mkdir()
        (home / "will-cite").touch()
        command = " ".join(shlex.quote(word) for word in [
            sys.executable, str(SWEEP), "run", *STUDY, "--shard", "{}/3", "--no-charts",
            "--quiet", "--out", "shard-{}"])
        done = subprocess.run([PARALLEL, "--jobs", "3", "--halt", "now,fail=1", command,
                               ":::", "1", "2", "3"], cwd=self.folder, capture_output=True,
                              text=True, check=False, timeout=120,
                              env={"PATH": "/usr/bin:/bin", "PARALLEL_HOME": str(home)})
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        shards = [self.folder / ("shard-%d" % k) for k in (1, 2, 3)]
        for k, shard in enumerate(shards, start=1):
            meta = json.loads((shard / "meta.json").read_text())
            self.assertEqual((meta["shard"]["k"], meta["shard"]["n"]), (k, 3))
            self.assertRegex(meta["plan_sha256"], "^[0-9a-f]{64}$")
            self.assertTrue(meta["host"])
        # Split by point: every repeat of a point in one shard, every point in one.
        owners = {}
        for shard in shards:
            for series, n, m, _ in runs_of(shard):
                owners.setdefault((series, n, m), set()).add(shard.name)
        self.assertEqual(len(owners), 4)
        self.assertTrue(all(len(names) == 1 for names in owners.values()), owners)
        self.assertEqual(sorted(len(runs_of(shard)) for shard in shards), [2, 2, 4])
        merged = self.merge(*shards)
        self.assertIn("merged 3 shards, 8 runs (0 failed)", merged.stdout)
        self.assertEqual(runs_of(self.folder / "merged"), whole)
        meta = json.loads((self.folder / "merged" / "meta.json").read_text())
        self.assertEqual([entry["k"] for entry in meta["shards"]], [1, 2, 3])
        self.assertTrue(all(entry["host"] and entry["cpu_model"] for entry in meta["shards"]))
        self.assertIs(meta["times_comparable"], True)
        summary = read_csv(self.folder / "merged" / "summary.csv")
        self.assertEqual(len(summary), 4)
        self.assertTrue(all(row["host"] == meta["shards"][0]["host"] for row in summary))
        # The merged sweep replays like any other.
        again = self.sweep("replay", str(self.folder / "merged"), "--programs", str(PROGRAMS),
                           "--quiet")
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertIn("8 same, 0 differ", again.stdout)

        # Stopped part way by SIGTERM, then resumed.
        stopped = self.folder / "stopped"
        process = subprocess.Popen([sys.executable, str(SWEEP), "run", *STUDY, "--no-charts",
                                    "--quiet", "--out", str(stopped)], cwd=self.folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and (
                not (stopped / "runs.csv").exists()
                or len(read_csv(stopped / "runs.csv")) < 3):
            time.sleep(0.05)
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=60)
        self.assertEqual(process.returncode, 143)
        kept = runs_of(stopped)
        self.assertTrue(3 <= len(kept) < 8, kept)
        resumed = self.sweep("run", "--resume", str(stopped), "--quiet",
                             "--programs", str(PROGRAMS))
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        after = runs_of(stopped)
        self.assertEqual(after, whole)
        for run, recorded in kept.items():
            self.assertEqual(after[run], recorded)
        meta = json.loads((stopped / "meta.json").read_text())
        self.assertEqual(meta["resumed"][0]["kept_runs"], len(kept))
        self.assertIs(meta["interrupted"], False)
        self.assertFalse((stopped / "work").exists())
        self.assertEqual([row["series"] + row["m"] for row in
                          read_csv(stopped / "summary.csv")],
                         [row["series"] + row["m"] for row in
                          read_csv(self.folder / "whole" / "summary.csv")])
        # A finished sweep resumed again runs nothing.
        idle = self.sweep("run", "--resume", str(stopped), "--dry-run",
                          "--programs", str(PROGRAMS))
        self.assertEqual(idle.returncode, 0, idle.stderr)
        self.assertIn("8 of 8 runs recorded, 0 to run", idle.stdout)


class SmallStudy(ShardCase):
    """Three shards of a small study, and three of another plan, made once."""

    @classmethod
    def setUpClass(cls):
        # One point a shard and one repeat: three runs, side by side.
        cls.case = ShardCase()
        cls.case.setUp()
        small = ["--alphabets", "2", "--text-lengths", "500", "--pattern-lengths", "2,4,6",
                 "--repeat", "1", "--seed", "5", "--programs", str(PROGRAMS)]
        other = list(small)
        other[other.index("2,4,6")] = "2,4,7"
        cls.study = cls.case.shards(3, small)
        cls.other = cls.case.shards(3, other, names="other-%d")

    @classmethod
    def tearDownClass(cls):
        cls.case.tearDown()


class Hosts(SmallStudy):
    def test_hosts_of_different_cpu_models_are_named_and_their_times_not_compared(self):
        copy = self.folder / "copy"
        shutil.copytree(self.study[1], copy)
        meta = json.loads((copy / "meta.json").read_text())
        (copy / "meta.json").write_text(json.dumps(dict(meta, host="=other|host",
                                                        cpu_model="Other CPU 9000")))
        export = self.folder / "table.md"
        done = self.sweep("merge", str(self.study[0]), str(copy), str(self.study[2]), "--out",
                          str(self.folder / "merged"), "--export-markdown", str(export))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("not comparable", done.stdout)
        self.assertIn("Other CPU 9000 on =other|host", done.stdout)
        merged = self.folder / "merged"
        meta = json.loads((merged / "meta.json").read_text())
        self.assertIs(meta["times_comparable"], False)
        self.assertEqual([entry["host"] for entry in meta["shards"]][1], "=other|host")
        hosts = {row["series"] + " m=" + row["m"]: row["host"]
                 for row in read_csv(merged / "summary.csv")}
        copied = {row["series"] + " m=" + row["m"] for row in read_csv(copy / "runs.csv")}
        for point, host in hosts.items():
            self.assertEqual(host == "'=other|host", point in copied, (point, host))
        self.assertIn("| host |", export.read_text())
        self.assertIn("=other\\|host", export.read_text())
        self.assertIn("not comparable", export.read_text())
        if GNUPLOT:
            self.assertIn("not comparable", (merged / "per-alignment.gp").read_text())
            self.assertTrue((merged / "per-alignment.png").exists())
        # The same hosts, the same CPU: no note.
        same = self.sweep("merge", *map(str, self.study), "--out", str(self.folder / "same"))
        self.assertEqual(same.returncode, 0, same.stderr)
        self.assertNotIn("not comparable", same.stdout)


class Refusals(SmallStudy):
    """merge refuses what is not one study, and --resume and --shard what cannot
    continue or split one: exit 2 with a message, and nothing written."""

    def refused(self, arguments, message):
        done = self.sweep(*arguments)
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        self.assertIn(message, done.stderr)
        self.assertNotIn("Traceback", done.stderr)
        self.assertFalse((self.folder / "merged").exists())

    def test_merge_refuses_what_is_not_one_whole_study(self):
        one, two, three = map(str, self.study)
        out = ["--out", str(self.folder / "merged")]
        table = [
            ("two plans", [one, two, str(self.other[2]), *out], "different plans"),
            ("a missing shard", [one, three, *out], "shard 2 of 3 is missing"),
            ("a duplicated shard", [one, two, three, two, *out], "shard 2 of 3 is given twice"),
            ("a copy of a shard", [one, two, three, str(self.other[1]), *out],
             "different plans"),
            ("not a shard", [one, str(self.folder), *out], "is not a readable sweep folder"),
            ("out is a shard", [one, two, three, "--out", one], "is one of the shards"),
            ("out is in a shard", [one, two, three, "--out", two + "/work/merged"],
             "lies inside the shard " + two),
            ("an export over a shard's runs", [one, two, three, *out, "--export-json",
                                               one + "/runs.csv"], "one of the sweep's own"),
            ("an export over another sweep's records", [one, two, three, *out, "--export-json",
                                                        str(self.other[0] / "meta.json")],
             "one of the sweep's own"),
        ]
        for name, arguments, message in table:
            with self.subTest(name):
                self.refused(["merge", *arguments], message)
        self.assertTrue((self.study[0] / "runs.csv").read_text().startswith("mode,"))

    def test_merge_refuses_an_edited_or_foreign_shard(self):
        copy = self.folder / "copy"
        shutil.copytree(self.study[1], copy)
        meta = json.loads((copy / "meta.json").read_text())
        cases = [
            ("another seed", dict(meta, seeds=dict(meta["seeds"], sweep="6")), "different seeds"),
            ("another version", dict(meta, version="0.0.1"), "different versions"),
            ("another build of seekmark", dict(meta, seekmark_sha256="f" * 64),
             "different builds of seekmark (SHA-256) (%s and %s)"
             % (meta["seekmark_sha256"], "f" * 64)),
            ("an edited plan", dict(meta, plan=dict(meta["plan"], repeat=2)), "was edited"),
            ("no shard", dict(meta, shard=None), "is not a shard"),
            ("a shard number past N", dict(meta, shard={"k": 4, "n": 3}), "shard 4 of 3"),
            ("a wrong key type", dict(meta, shard={"k": "2", "n": 3}), "key 'k' must be"),
            ("half a character", dict(meta, host="\ud800"), "lone surrogate"),
        ]
        for name, edited, message in cases:
            with self.subTest(name):
                (copy / "meta.json").write_text(json.dumps(edited))
                self.refused(["merge", str(self.study[0]), str(copy), str(self.study[2]),
                              "--out", str(self.folder / "merged")], message)

    def test_merge_refuses_an_unfinished_shard_and_a_foreign_run(self):
        copy = self.folder / "copy"
        shutil.copytree(self.study[1], copy)
        lines = (copy / "runs.csv").read_text().splitlines(keepends=True)
        (copy / "runs.csv").write_text(lines[0])
        self.refused(["merge", str(self.study[0]), str(copy), str(self.study[2]), "--out",
                      str(self.folder / "merged")], "run --resume")
        foreign = (self.study[0] / "runs.csv").read_text().splitlines(keepends=True)[1]
        (copy / "runs.csv").write_text("".join(lines) + foreign)
        self.refused(["merge", str(self.study[0]), str(copy), str(self.study[2]), "--out",
                      str(self.folder / "merged")], "not a run of the recorded plan")

    def test_resume_and_shard_refuse_what_cannot_go_on(self):
        shard = str(self.study[0])
        table = [
            (["run", "--resume", shard, "--seed", "6"], "the seed differs"),
            (["run", "--resume", shard, "--alphabets", "4"], "give no --alphabets"),
            (["run", "--resume", shard, "--out", "x"], "give no --out"),
            (["run", "--resume", str(self.folder / "nothing")], "is not a folder"),
            (["run", *STUDY[:8], "--shard", "1/3", "--out", "x"], "--shard needs --seed"),
            (["run", *STUDY, "--shard", "5/9", "--out", "x"], "at most 4 shards"),
            (["run", *STUDY, "--shard", "0/3", "--out", "x"], "1 <= K <= N"),
            (["run", *STUDY, "--shard", "2", "--out", "x"], "is not K/N"),
            (["run", *STUDY, "--shard", "4/3", "--out", "x"], "1 <= K <= N"),
        ]
        for arguments, message in table:
            with self.subTest(" ".join(arguments[-4:])):
                self.refused(arguments, message)
        self.assertFalse((self.folder / "x").exists())

    def test_resume_refuses_another_seekmark_and_a_foreign_file(self):
        copy = self.folder / "copy"
        shutil.copytree(self.study[0], copy)
        meta = json.loads((copy / "meta.json").read_text())
        text_point = dict(meta["plan"]["points"][0], mode="text", sigma=None, text="/a\0b")
        cases = [
            (dict(meta, seekmark_sha256="0" * 64), "the seekmark (SHA-256"),
            (dict(meta, cpu_model="Other CPU 9000"), "the CPU model"),
            (dict(meta, version="0.0.1"), "the version of seekmark-sweep differs"),
            (dict(meta, plan=dict(meta["plan"], repeat=3)), "was edited"),
            (dict(meta, plan_sha256=None), "records no plan"),
            (dict(meta, shard={"k": 4, "n": 3}), "shard 4 of 3"),
            (dict(meta, shard={"k": 1, "n": 300}), "at most 3 shards"),
            (dict(meta, shards=[{"k": 1, "host": "a"}]), "is a merged sweep"),
            (dict(meta, cpu_model="\udc80\ud800"), "lone surrogate"),
            (dict(meta, plan=dict(meta["plan"], points=[text_point])), "no file can be named"),
        ]
        for edited, message in cases:
            with self.subTest(message):
                (copy / "meta.json").write_text(json.dumps(edited))
                self.refused(["run", "--resume", str(copy), "--programs", str(PROGRAMS)],
                             message)
        (copy / "meta.json").write_text(json.dumps(meta))
        (copy / "summary.csv").unlink()
        (copy / "summary.csv").write_text("mine\n")
        manifest = json.loads((copy / "manifest.json").read_text())
        manifest["files"].remove("summary.csv")
        (copy / "manifest.json").write_text(json.dumps(manifest))
        self.refused(["run", "--resume", str(copy), "--programs", str(PROGRAMS)],
                     "summary.csv was not written")
        self.assertEqual((copy / "summary.csv").read_text(), "mine\n")


class Recipes(ShardCase):
    """What a merged study keeps, and the over-ssh recipe run twice and reused."""

    def test_a_merged_binary_study_with_kept_texts_replays(self):
        study = ["--binary", "--text-lengths", "300", "--pattern-lengths", "2,3", "--repeat",
                 "1", "--seed", "3", "--keep-texts", "--programs", str(PROGRAMS)]
        shards = self.shards(2, study)
        self.merge(*shards)
        merged = self.folder / "merged"
        for row in read_csv(merged / "runs.csv"):
            self.assertTrue((merged / row["text"]).is_file(), row["text"])
        again = self.sweep("replay", str(merged), "--programs", str(PROGRAMS), "--quiet")
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertIn("2 same, 0 differ", again.stdout)

    def test_two_texts_of_one_name_on_two_hosts_keep_their_hosts(self):
        text = (SWEEP.parents[1] / "data" / "gpl-3.0.txt").read_bytes()
        for name, piece in (("dA", text[:4000]), ("dB", text[4000:8000])):
            (self.folder / name).mkdir()
            (self.folder / name / "t.txt").write_bytes(piece)
        study = ["--texts", "dA/t.txt", "dB/t.txt", "--pattern-lengths", "3", "--repeat", "1",
                 "--seed", "4", "--programs", str(PROGRAMS)]
        shards = self.shards(2, study)
        meta = json.loads((shards[1] / "meta.json").read_text())
        (shards[1] / "meta.json").write_text(json.dumps(dict(meta, host="other-host")))
        done = self.merge(*shards)
        self.assertNotIn("different texts", done.stderr)
        host_of = {}
        for shard, host in ((shards[0], json.loads((shards[0] / "meta.json").read_text())
                             ["host"]), (shards[1], "other-host")):
            for row in read_csv(shard / "runs.csv"):
                host_of[row["text_sha256"]] = host
        summary = read_csv(self.folder / "merged" / "summary.csv")
        runs = read_csv(self.folder / "merged" / "runs.csv")
        self.assertEqual(len(summary), 2)
        self.assertEqual(sorted(row["host"] for row in summary),
                         sorted(host_of[row["text_sha256"]] for row in runs))
        self.assertEqual(len(set(host_of.values())), 2)

    @unittest.skipIf(PARALLEL is None or shutil.which("rsync") is None,
                     "GNU parallel and rsync are needed (Debian: parallel rsync)")
    def test_over_ssh_run_twice_and_for_a_new_study_under_an_old_name(self):
        # A stand-in for ssh: every host is this machine, whose "home" is remote/.
        remote = self.folder / "remote"
        remote.mkdir()
        fake = self.folder / "fake-ssh"
        fake.write_text("#!/bin/bash\n"
                        "while [[ $1 == -* ]]; do\n"
                        "  case $1 in -[oplFiE]) shift 2;; --) shift; break;; *) shift;; esac\n"
                        "done\n"
                        "shift\n"
                        "[ \"${1-}\" = -- ] && shift\n"
                        "cd %s && exec bash -c \"$*\"\n" % shlex.quote(str(remote)))
        fake.chmod(0o755)
        (self.folder / "hosts").write_text("node1\nnode2\n")
        home = self.folder / "parallel-home"
        home.mkdir()
        (home / "will-cite").touch()
        environment = {"PATH": "%s:%s:/usr/bin:/bin" % (SWEEP.parent, PROGRAMS),
                       "HOME": str(self.folder), "SHELL": "/bin/bash",
                       "PARALLEL_HOME": str(home),
                       "PARALLEL_SSH": str(fake)}
        recipe = SWEEP.parents[1] / "docs" / "cluster" / "over-ssh.sh"

        def over_ssh(*lengths):
            done = subprocess.run([str(recipe), "hosts", "2", "study", "9", "--alphabets", "2",
                                   "--text-lengths", "500", "--pattern-lengths", *lengths,
                                   "--repeat", "1"], cwd=self.folder, env=environment,
                                  capture_output=True, text=True, check=False, timeout=180)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            return sorted(row["m"] for row in read_csv(self.folder / "study" / "merged"
                                                       / "runs.csv"))

        self.assertEqual(over_ssh("2,3"), ["2", "3"])
        first = runs_of(self.folder / "study" / "merged")
        # Run again: nothing is run twice, and the merged sweep is made anew.
        self.assertEqual(over_ssh("2,3"), ["2", "3"])
        self.assertEqual(runs_of(self.folder / "study" / "merged"), first)
        # Another study into the same local folder is refused, even when only the
        # failed shards are asked for again.
        environment["PARALLEL"] = "--resume-failed"
        done = subprocess.run([str(recipe), "hosts", "2", "study", "9", "--alphabets", "2",
                               "--text-lengths", "500", "--pattern-lengths", "2,4", "--repeat",
                               "1"], cwd=self.folder, env=environment, capture_output=True,
                              text=True, check=False, timeout=180)
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        self.assertIn("holds the study", done.stderr)
        del environment["PARALLEL"]
        # The local folder removed, another study under its name: the old shards on
        # the hosts are never taken for it.
        shutil.rmtree(self.folder / "study")
        self.assertEqual(over_ssh("2,4"), ["2", "4"])
        studies = sorted(path.name for path in (remote / "seekmark-shards").iterdir())
        self.assertEqual(len(studies), 2, studies)


if __name__ == "__main__":
    unittest.main()
