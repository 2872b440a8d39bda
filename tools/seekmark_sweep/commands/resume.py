"""`seekmark-sweep run --resume DIR`: goes on with a stopped sweep from the plan
recorded in DIR/meta.json, keeping the runs it recorded. Refuses a sweep whose
study, seed, version, seekmark, CPU model, texts or dictionary is not the one
recorded, and a folder that another process is writing. Its options are those
of `run`, which declares them."""

from pathlib import Path

from ..errors import UsageError
from ..process import resumption, seekmark
from ..store.lock import FolderLock

NAME = "resume"


def declare(_commands):
    """--resume is an option of `run`."""


def handles(options):
    return options.command == "run" and options.resume is not None


def execute(options, script_dir, argv, reporter):
    path = Path(options.resume)
    if not path.is_dir():
        raise UsageError("%s is not a folder" % path)
    if options.dry_run:
        return resumption.go_on(options, script_dir, argv, reporter)
    with FolderLock(path, seekmark.utc_now()) as lock:
        if lock.note:
            reporter.note(lock.note)
        return resumption.go_on(options, script_dir, argv, reporter)
