"""Finding, checking and running seekmark. Arguments go to the program as a list,
never through a shell."""

import datetime
import os
import re
import shutil
import signal
import subprocess
from pathlib import Path

from .errors import UsageError

REPORT = re.compile(rb"\A>>(.*)<<\n(?:MATCH AT BYTE (\d+)|NO MATCH)\n(-?\d+) (-?\d+)\n\Z", re.S)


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


def child_environment(program):
    """PATH with seekmark's own folder first, where it finds flipbrew and wordbrew."""
    environment = dict(os.environ)
    environment["PATH"] = str(Path(program).parent) + os.pathsep + environment.get("PATH", "")
    return environment


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def run_seekmark(program, arguments, work, environment):
    """One run in the folder work: a dict with exit_status, message, utc_start, utc_end
    and, when it succeeded, pattern, match_position, count and milliseconds."""
    record = {"utc_start": utc_now(), "exit_status": "", "message": ""}
    try:
        done = subprocess.run([str(program), *arguments], cwd=work, env=environment,
                              capture_output=True, check=False)
    except OSError as error:
        record.update(utc_end=utc_now(), exit_status=-1, message=str(error))
        return record
    if done.returncode == -signal.SIGINT:
        # Ctrl-C reached seekmark too; the sweep stops rather than record a
        # failed run, even when its own KeyboardInterrupt has not arrived yet.
        raise KeyboardInterrupt
    record["utc_end"] = utc_now()
    record["exit_status"] = done.returncode
    report = parse_report(done.stdout)
    if done.returncode != 0 or report is None:
        message = done.stderr.decode("latin-1").strip() or "no report on standard output"
        record["message"] = " / ".join(message.splitlines())
        return record
    pattern, position, count, milliseconds = report
    record.update(pattern=pattern, match_position=position, count=count,
                  milliseconds=milliseconds)
    return record
