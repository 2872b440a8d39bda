"""Finding, checking and running seekmark. Arguments go to the program as a list,
never through a shell."""

import datetime
import hashlib
import os
import re
import shutil
import signal
import subprocess
from pathlib import Path

from .errors import UsageError

# The Windows build ends its lines with CR LF.
REPORT = re.compile(rb"\A>>(.*)<<\r?\n(?:MATCH AT BYTE (\d+)|NO MATCH)\r?\n(-?\d+) (-?\d+)\r?\n\Z",
                    re.S)


def parse_report(output):
    """seekmark's standard output -> (pattern, match position or 0, count, ms), or None."""
    found = REPORT.match(output)
    if not found:
        return None
    position = int(found.group(2)) if found.group(2) else 0
    return found.group(1), position, int(found.group(3)), int(found.group(4))


def find_seekmark(programs, script_dir):
    """The seekmark to run: in --programs, else beside the entry script, else on PATH."""
    if programs is not None:
        candidate = Path(programs) / "seekmark"
        if not candidate.is_file():
            raise UsageError("no seekmark in --programs %s" % programs)
        # Not resolved: its generators are looked up in the folder as given.
        return Path(os.path.abspath(candidate))
    beside = Path(script_dir) / "seekmark"
    if beside.is_file() and os.access(beside, os.X_OK):
        return Path(os.path.abspath(beside))
    found = shutil.which("seekmark")
    if found is None:
        raise UsageError("cannot find seekmark: give --programs DIR (the folder of the built "
                         "programs) or put it on PATH")
    return Path(os.path.abspath(found))


def check_seekmark(program):
    """Starts seekmark without arguments: it must answer with its usage message."""
    try:
        done = subprocess.run([str(program)], capture_output=True, timeout=30, check=False)
    except (OSError, subprocess.SubprocessError) as error:
        raise UsageError("cannot start %s: %s" % (program, error)) from None
    if b"***Invalid syntax" not in done.stderr:
        raise UsageError("%s does not answer like seekmark" % program)


def program_facts(program, folder):
    """(SHA-256 of the program file, its version line or None for a build that has no
    --version), for the records. folder is where it may run."""
    digest = hashlib.sha256()
    try:
        with open(program, "rb") as binary:
            for block in iter(lambda: binary.read(1 << 20), b""):
                digest.update(block)
    except OSError as error:
        raise UsageError("cannot read %s: %s" % (program, error.strerror or error)) from None
    try:
        done = subprocess.run([str(program), "--version"], cwd=folder, capture_output=True,
                              timeout=30, check=False, start_new_session=True)
    except (OSError, subprocess.SubprocessError):
        return digest.hexdigest(), None
    line = done.stdout.decode("utf-8", "replace").strip()
    if done.returncode != 0 or not line.startswith("seekmark ") or "\n" in line:
        return digest.hexdigest(), None
    return digest.hexdigest(), line


def child_environment(program):
    """PATH with seekmark's own folder first, where it finds flipbrew and wordbrew."""
    environment = dict(os.environ)
    environment["PATH"] = str(Path(program).parent) + os.pathsep + environment.get("PATH", "")
    return environment


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


STOP_GRACE_SECONDS = 5


def signal_group(process, number):
    try:
        os.killpg(process.pid, number)
    except OSError:
        pass          # the group is gone already


def stop_group(process):
    """Ends a run's whole process group. SIGTERM comes first: seekmark then ends the
    generator it is running, which lives in a process group of its own, removes its
    temporary result file and dies. Whatever is left of the group after a grace
    period gets SIGKILL."""
    signal_group(process, signal.SIGTERM)
    try:
        process.communicate(timeout=STOP_GRACE_SECONDS)
        return
    except subprocess.TimeoutExpired:
        signal_group(process, signal.SIGKILL)
    try:
        process.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        # A child that left the group holds the pipes; do not wait for it.
        process.stdout.close()
        process.stderr.close()
        process.wait()


def finished(process, timeout):
    """(stdout, stderr) of a run, or None when it passed the time limit (0: none) and
    was killed. Any exception, Ctrl-C or a stopping signal, kills the run first."""
    try:
        return process.communicate(timeout=timeout or None)
    except subprocess.TimeoutExpired:
        stop_group(process)
        return None
    except BaseException:
        stop_group(process)
        raise


def run_seekmark(program, arguments, work, environment, timeout=0):
    """One run in the folder work, in a process group of its own: a dict with
    exit_status, message, utc_start, utc_end and, when it succeeded, pattern,
    match_position, count and milliseconds."""
    record = {"utc_start": utc_now(), "exit_status": "", "message": ""}
    try:
        process = subprocess.Popen([str(program), *arguments], cwd=work, env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
    except OSError as error:
        record.update(utc_end=utc_now(), message="cannot start %s: %s"
                      % (program, error.strerror or error))
        return record
    output = finished(process, timeout)
    record["utc_end"] = utc_now()
    if output is None:
        record["message"] = "timed out after %g s" % timeout
        return record
    stdout, stderr = output
    if process.returncode < 0:
        record["message"] = "ended by signal %d" % -process.returncode
        return record
    record["exit_status"] = process.returncode
    report = parse_report(stdout)
    if process.returncode != 0 or report is None:
        message = stderr.decode("latin-1").strip() or "no report on standard output"
        record["message"] = " / ".join(message.splitlines())
        return record
    pattern, position, count, milliseconds = report
    if count < 0 or milliseconds < 0:
        record["message"] = "seekmark reported a negative figure: count %d, %d ms" % (
            count, milliseconds)
        return record
    record.update(pattern=pattern, match_position=position, count=count,
                  milliseconds=milliseconds)
    return record
