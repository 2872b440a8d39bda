"""End-to-end tests of `report` (one sweep, two, a merged one, one with failed runs,
one with hostile names, the last read in headless Chromium through the DevTools
protocol) and of the LaTeX tables a sweep and `compare` export for a paper.

  python3 report_test.py [Class ...]
"""

import base64
import html.parser
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from support import GNUPLOT, PROGRAMS, SweepCase, read_csv

import export_test

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")


class Page(html.parser.HTMLParser):
    """What a report holds, as a browser's parser reads it: its title, scripts,
    elements with event handlers, inline SVG charts and the rows of each table."""

    def __init__(self, text):
        super().__init__()
        self.title, self.scripts, self.handlers, self.charts = "", 0, [], 0
        self.tables, self.policy, self.inside = [], None, []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag not in ("meta", "br", "link", "img", "input", "hr"):     # no end tag
            self.inside.append(tag)
        self.scripts += tag == "script"
        self.charts += tag == "svg"
        self.handlers += [(tag, name) for name, _ in attrs if name.startswith("on")]
        if tag == "meta" and attributes.get("http-equiv") == "Content-Security-Policy":
            self.policy = attributes["content"]
        if tag == "table":
            self.tables.append([attributes.get("class"), 0])
        if tag == "tr" and "tbody" in self.inside:
            self.tables[-1][1] += 1

    def handle_endtag(self, tag):
        if tag in self.inside:
            del self.inside[len(self.inside) - 1 - self.inside[::-1].index(tag):]

    def handle_data(self, data):
        if self.inside[-2:] == ["head", "title"]:
            self.title += data

    def rows(self, kind):
        return [count for name, count in self.tables if name == kind]


class ReportCase(SweepCase):
    def report(self, *folders, out="report.html", status=0, force=False):
        done = self.sweep("report", *map(str, folders), "--out", str(self.folder / out),
                          *(["--force"] if force else []))
        self.assertEqual(done.returncode, status, done.stderr)
        self.assertNotIn("Traceback", done.stderr)
        if status:
            return done
        text = (self.folder / out).read_text(encoding="utf-8")
        page = Page(text)
        self.assertEqual(page.scripts, 0)
        self.assertEqual(page.handlers, [])
        self.assertRegex(page.policy or "", r"default-src 'none'.*script-src 'none'")
        self.assertNotRegex(text, r"(?i)<script|javascript:|<foreignObject|<iframe|<img|"
                                  r"https?://(?!www\.w3\.org/)")
        return text, page

    def check_points(self, page, *folders):
        """One row per point of summary.csv in the end table and the fit table."""
        counts = [len(read_csv(Path(folder) / "summary.csv")) for folder in folders]
        self.assertEqual(page.rows("points"), [c for c in counts] + [c for c in counts])


class OneSweep(ReportCase):
    def test_a_study_and_a_copy_of_it_in_one_page_each_and_side_by_side(self):
        # The README's example, on a smaller grid of the same shape.
        self.run_sweep("--alphabets", "2,4,16", "--text-lengths", "1e4", "--pattern-lengths",
                       "2,3", "--repeat", "1", "--export-latex", str(self.out / "table.tex"))
        text, page = self.report(self.out)
        meta = json.loads((self.out / "meta.json").read_text())
        # Provenance comes first, whole.
        for fact in (meta["seekmark_sha256"], meta["seekmark_version"], meta["host"],
                     meta["cpu_model"], meta["seeds"]["sweep"], meta["started_utc"],
                     meta["finished_utc"], "--pattern-lengths 2,3"):
            self.assertIn(fact, text)
        self.assertLess(text.index(meta["seekmark_sha256"]), text.index("<svg"))
        self.assertEqual(page.title, "seekmark-sweep report: out")
        # The warnings run gave, computed again: every median here is under 10 ms.
        self.assertIn("median under 10 ms at σ=2 n=10000 m=2", text)
        self.check_points(page, self.out)
        if GNUPLOT:
            self.assertEqual(page.charts, 2)         # per-alignment and fit
        # The LaTeX export: n said once per series, the figures aligned on the point.
        table = (self.out / "table.tex").read_text()
        self.assertEqual(table.count(r"n~=~10000}"), 3)
        self.assertIn(r"\begin{longtable}{rrrr@{}lr@{--}lr@{}lr@{}lr@{}lr@{}l}", table)
        self.assertIn('"table.tex"', (self.out / "manifest.json").read_text())
        # Refused: an existing page without --force, more than two folders, a
        # sweep's own file; nothing is written over.
        before = (self.folder / "report.html").read_bytes()
        for arguments, out, message in [
                ((self.out,), "report.html", "exists; add --force"),
                ((self.out, self.out, self.out), "new.html", "one sweep folder, or two"),
                ((self.folder,), "new.html", "not a readable sweep folder")]:
            with self.subTest(arguments=arguments):
                done = self.report(*arguments, out=out, status=2)
                self.assertIn(message, done.stderr)
        self.assertFalse((self.folder / "new.html").exists())
        self.assertEqual((self.folder / "report.html").read_bytes(), before)
        done = self.report(self.out, out="out/runs.csv", status=2, force=True)
        self.assertIn("one of the sweep's own files", done.stderr)
        self.report(self.out, force=True)
        # Two sweeps: the same study copied, compared point by point.
        copy = self.folder / "copy"
        shutil.copytree(self.out, copy)
        text, page = self.report(self.out, copy, out="both.html")
        self.assertEqual(page.rows("comparison"), [6])
        self.assertIn("counts equal in all 6 runs", text)
        self.check_points(page, self.out, copy)
        self.assertEqual(page.title, "seekmark-sweep report: out and copy")
        # compare exports the same comparison for a paper.
        done = self.sweep("compare", str(self.out), str(copy), "--export-latex",
                          str(self.folder / "compare.tex"), "--latex-columns",
                          "series,m,a-median,b-median,counts")
        self.assertEqual(done.returncode, 0, done.stderr)
        compare = (self.folder / "compare.tex").read_text()
        self.assertIn(r"counts\ equal\ in\ all\ 6\ runs", compare)
        self.assertIn(r"\begin{longtable}{rr@{}lr@{}ll}", compare)
        log = export_test.compiled(self, [table, compare])
        self.assertFalse(re.findall(r"Overfull.*|Float too large.*|Missing character.*", log))

    def test_latex_columns_are_checked_before_anything_runs(self):
        cases = [(("compare", "a", "b", "--latex-columns", "m"), "--export-latex FILE, which "
                  "is not given"),
                 (("compare", "a", "b", "--export-latex", "t.tex", "--latex-columns",
                   "m,median"), "'median' is not a column (did you mean"),
                 (("run", "--alphabets", "2", "--text-lengths", "10", "--pattern-lengths",
                   "2", "--out", "x", "--export-latex", "t.tex", "--latex-columns", "m,m"),
                  "'m' is named twice")]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = self.sweep(*arguments)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertFalse((self.folder / "x").exists())


class MergedAndFailed(ReportCase):
    def test_a_merged_sweep_names_each_shard_and_its_host(self):
        study = ["--alphabets", "2,4", "--text-lengths", "1000", "--pattern-lengths", "3",
                 "--repeat", "1", "--seed", "11", "--programs", str(PROGRAMS), "--quiet",
                 "--no-charts"]
        for k in (1, 2):
            done = self.sweep("run", *study, "--shard", "%d/2" % k, "--out",
                              str(self.folder / ("shard-%d" % k)))
            self.assertEqual(done.returncode, 0, done.stderr)
        merged = self.folder / "merged"
        done = self.sweep("merge", str(self.folder / "shard-1"), str(self.folder / "shard-2"),
                          "--out", str(merged))
        self.assertEqual(done.returncode, 0, done.stderr)
        text, page = self.report(merged)
        meta = json.loads((merged / "meta.json").read_text())
        for shard in meta["shards"]:
            self.assertIn("shard %d: %s (%s)" % (shard["k"], shard["host"], shard["cpu_model"]),
                          text)
        self.check_points(page, merged)

    def test_failed_runs_are_named_with_their_messages(self):
        # seekmark without its binary generator: the binary runs fail, the others not.
        alone = self.folder / "alone"
        alone.mkdir()
        os.symlink(PROGRAMS / "seekmark", alone / "seekmark")
        done = self.sweep("run", "--binary", "--worst-case", "--text-lengths", "100",
                          "--pattern-lengths", "2,3", "--repeat", "1", "--seed", "3",
                          "--out", str(self.out), "--programs", str(alone),
                          env=dict(os.environ, PATH="/usr/bin:/bin"))
        self.assertEqual(done.returncode, 1, done.stderr)
        text, page = self.report(self.out)
        self.assertEqual(text.count("run failed: binary"), 2, text)
        self.assertIn("flipbrew", text)
        self.assertIn("runs recorded, failed</th><td>4, 2", text)
        self.check_points(page, self.out)


class DevTools:
    """A client of Chromium's DevTools protocol over a websocket, written with the
    standard library: enough to open a page, collect its console errors and
    evaluate an expression."""

    def __init__(self, port, path):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                             "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                             "Sec-WebSocket-Version: 13\r\n\r\n" % (path, port, key)).encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += self.socket.recv(1)
        if b" 101 " not in answer.split(b"\r\n", 1)[0]:
            raise OSError("DevTools refused the websocket: %r" % answer)
        self.number, self.events = 0, []

    def exact(self, count):
        data = b""
        while len(data) < count:
            piece = self.socket.recv(count - len(data))
            if not piece:
                raise OSError("DevTools closed the connection")
            data += piece
        return data

    def send(self, method, params=None, session=None):
        self.number += 1
        message = {"id": self.number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        payload = json.dumps(message).encode()
        mask = os.urandom(4)
        size = len(payload)
        header = bytes([0x81]) + (bytes([0x80 | size]) if size < 126 else
                                  bytes([0x80 | 126]) + struct.pack(">H", size)
                                  if size < 1 << 16 else
                                  bytes([0x80 | 127]) + struct.pack(">Q", size))
        self.socket.sendall(header + mask + bytes(b ^ mask[k % 4] for k, b in
                                                  enumerate(payload)))
        return self.number

    def receive(self):
        data, done = b"", False
        while not done:
            first, second = self.exact(2)
            done = bool(first & 0x80)
            size = second & 0x7F
            if size == 126:
                size = struct.unpack(">H", self.exact(2))[0]
            elif size == 127:
                size = struct.unpack(">Q", self.exact(8))[0]
            data += self.exact(size)
        return json.loads(data)

    def call(self, method, params=None, session=None):
        number = self.send(method, params, session)
        while True:
            message = self.receive()
            if message.get("id") == number:
                if "error" in message:
                    raise OSError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def wait_for(self, method, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if any(event.get("method") == method for event in self.events):
                return
            self.events.append(self.receive())
        raise OSError("no %s within %d s" % (method, seconds))


@unittest.skipUnless(CHROMIUM, "chromium is not installed (Debian: chromium)")
class Browser(ReportCase):
    """Reports as a reader sees them: loaded by headless Chromium, offline."""

    def load(self, page):
        """(title, the rendered width and height of each chart, the rows of each
        table of points, the console errors) of page in headless Chromium."""
        profile = Path(tempfile.mkdtemp(prefix="seekmark-chromium-"))
        self.addCleanup(shutil.rmtree, profile, True)
        browser = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=%s" % profile, "--remote-debugging-port=0",
             "--window-size=1280,1024", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

        def stop():
            try:
                os.killpg(browser.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            browser.wait()
        self.addCleanup(stop)
        port_file = profile / "DevToolsActivePort"
        deadline = time.monotonic() + 60
        while not (port_file.is_file() and len(port_file.read_text().split()) >= 2):
            self.assertLess(time.monotonic(), deadline, "chromium gave no DevTools port")
            self.assertIsNone(browser.poll(), "chromium ended")
            time.sleep(0.1)
        port, path = port_file.read_text().split()[:2]
        tools = DevTools(int(port), path)
        target = tools.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = tools.call("Target.attachToTarget", {"targetId": target,
                                                      "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            tools.call(domain + ".enable", session=session)
        tools.events.clear()
        tools.call("Page.navigate", {"url": Path(page).resolve().as_uri()}, session=session)
        tools.wait_for("Page.loadEventFired")
        time.sleep(1)       # for anything late: an image's error, a deferred script
        found = tools.call("Runtime.evaluate", {"returnByValue": True, "expression": """
            JSON.stringify({
                title: document.title,
                charts: Array.from(document.querySelectorAll("svg")).map(
                    svg => [svg.getBoundingClientRect().width,
                            svg.getBoundingClientRect().height]),
                points: Array.from(document.querySelectorAll("table.points")).map(
                    table => table.tBodies[0].rows.length),
                scripts: document.scripts.length,
                images: document.images.length})"""}, session=session)
        tools.call("Runtime.evaluate", {"expression": "0"}, session=session)   # drain
        errors = [event for event in tools.events
                  if event.get("method") == "Runtime.exceptionThrown"
                  or (event.get("method") == "Log.entryAdded"
                      and event["params"]["entry"]["level"] == "error")
                  or (event.get("method") == "Runtime.consoleAPICalled"
                      and event["params"]["type"] == "error")]
        tools.call("Browser.close")
        tools.socket.close()
        return json.loads(found["result"]["value"]), errors

    def test_a_report_renders_offline_and_a_hostile_folder_runs_nothing(self):
        texts = self.folder / "texts"
        texts.mkdir()
        names = ["<img src=x onerror=alert(1)>.txt",
                 "<img src=x onerror=\"document.title='pwned'\">.txt"]
        for name in names:
            # Every 18-byte piece of a line holds a whole </script>.
            (texts / name).write_text("</script>" * 40 + "\n" + "<svg onload=alert(2)>\n")
        hostile = self.folder / "<svg onload=document.title='pwned'>"
        self.run_sweep("--texts", *[str(texts / name) for name in names], "--pattern-lengths",
                       "18,27", "--repeat", "1", out=hostile)
        runs = read_csv(hostile / "runs.csv")
        self.assertTrue(all("</script>" in row["pattern"] for row in runs), runs)
        text, page = self.report(hostile, hostile, out="hostile.html")
        self.assertIn("&lt;img src=x onerror=alert(1)&gt;.txt", text)
        self.assertIn("&lt;/script&gt;", text)
        found, errors = self.load(self.folder / "hostile.html")
        self.assertEqual(errors, [])
        self.assertEqual(found["title"], "seekmark-sweep report: <svg onload=document.title="
                                         "'pwned'> and <svg onload=document.title='pwned'>")
        self.assertEqual((found["scripts"], found["images"]), (0, 0))
        self.assertEqual(found["points"], page.rows("points"))
        summary = len(read_csv(hostile / "summary.csv"))
        self.assertEqual(found["points"], [summary] * 4)
        if GNUPLOT:
            self.assertEqual(len(found["charts"]), 2)
        self.assertTrue(all(width > 100 and height > 50 for width, height in found["charts"]),
                        found["charts"])

    def test_a_plain_study_renders_every_chart(self):
        self.run_sweep("--alphabets", "2,4", "--text-lengths", "1000,2000",
                       "--pattern-lengths", "2,3", "--repeat", "1")
        self.report(self.out)
        found, errors = self.load(self.folder / "report.html")
        self.assertEqual(errors, [])
        self.assertEqual(found["title"], "seekmark-sweep report: out")
        self.assertEqual(found["points"], [8, 8])
        if GNUPLOT:
            self.assertEqual(len(found["charts"]), 3)      # per-alignment, growth and fit
        self.assertTrue(all(width > 100 and height > 50 for width, height in found["charts"]),
                        found["charts"])


if __name__ == "__main__":
    unittest.main()
