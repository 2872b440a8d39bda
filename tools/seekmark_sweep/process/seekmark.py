"""Finding, checking and running seekmark. Arguments go to the program as a list,
never through a shell."""

import datetime
import hashlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

from . import signals
from ..errors import UsageError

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
        done = call([program], None, timeout=30)
    except OSError as error:
        raise UsageError("cannot start %s: %s" % (program, error)) from None
    if done is None or b"***Invalid syntax" not in done[2]:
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
        done = call([program, "--version"], folder, timeout=30)
    except OSError:
        done = None
    if done is None:
        return digest.hexdigest(), None
    line = done[1].decode("utf-8", "replace").strip()
    if done[0] != 0 or not line.startswith("seekmark ") or "\n" in line:
        return digest.hexdigest(), None
    return digest.hexdigest(), line


def recorded_seekmark(programs, script_dir, meta, folder, doing):
    """The seekmark to run for a recorded sweep in folder: found as for a new sweep,
    never by the path meta.json records, which the folder's owner may have written;
    refused unless its version line is the recorded one. Gives (program, its
    SHA-256)."""
    program = find_seekmark(programs, script_dir)
    check_seekmark(program)
    sha256, line = program_facts(program, folder)
    recorded = meta.get("seekmark_version")
    if line != recorded:
        raise UsageError("cannot %s: the version of seekmark differs: recorded %s, now %s (%s)"
                         % (doing, recorded or "none", line or "none", program))
    return program, sha256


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
    period, or once seekmark has died, gets SIGKILL, and so does all of it at once
    when a stop comes during the grace period."""
    signal_group(process, signal.SIGTERM)
    try:
        process.wait(timeout=STOP_GRACE_SECONDS)
    except subprocess.TimeoutExpired:
        pass
    finally:
        signal_group(process, signal.SIGKILL)
        process.wait()


def ended(process, timeout):
    """Waits for a run: whether it ended within the time limit (0: none). One past
    it is ended with its process group, and so is one waited for when an exception,
    Ctrl-C or a stopping signal, comes. What a run that ended left in its group is
    killed."""
    try:
        process.wait(timeout=timeout or None)
    except subprocess.TimeoutExpired:
        stop_group(process)
        return False
    except BaseException:
        stop_group(process)
        raise
    signal_group(process, signal.SIGKILL)
    return True


def call(command, folder, environment=None, timeout=0):
    """Starts command in folder, in a process group of its own, without standard
    input: (exit status, stdout, stderr), or None when it passed the time limit.
    Its output goes to unnamed files, not pipes: a process it started and left
    holding them, in its group or not, cannot keep the run waiting or take its
    output. Raises OSError when it cannot be started."""
    with tempfile.TemporaryFile() as stdout, tempfile.TemporaryFile() as stderr:
        process = None
        try:
            # The child may run before Popen returns: a stop that comes meanwhile
            # waits until the process is known, so that its group is ended too.
            with signals.deferred():
                process = subprocess.Popen([str(word) for word in command], cwd=folder,
                                           env=environment, stdin=subprocess.DEVNULL,
                                           stdout=stdout, stderr=stderr,
                                           start_new_session=True)
        except KeyboardInterrupt:
            if process is not None:
                stop_group(process)
            raise
        if not ended(process, timeout):
            return None
        stdout.seek(0)
        stderr.seek(0)
        return process.returncode, stdout.read(), stderr.read()


def run_seekmark(program, arguments, work, environment, timeout=0):
    """One run in the folder work, in a process group of its own: a dict with
    exit_status, message, utc_start, utc_end and, when it succeeded, pattern,
    match_position, count and milliseconds."""
    record = {"utc_start": utc_now(), "exit_status": "", "message": ""}
    try:
        output = call([program, *arguments], work, environment, timeout)
    except OSError as error:
        record.update(utc_end=utc_now(), message="cannot start %s: %s"
                      % (program, error.strerror or error))
        return record
    record["utc_end"] = utc_now()
    if output is None:
        record["message"] = "timed out after %g s" % timeout
        return record
    status, stdout, stderr = output
    if status < 0:
        record["message"] = "ended by signal %d" % -status
        return record
    record["exit_status"] = status
    report = parse_report(stdout)
    if status != 0 or report is None:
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
