"""Reading a sweep folder back: meta.json and runs.csv, each checked, for every
command that reads one."""

from pathlib import Path

from ..errors import UsageError
from .layout import META, RUNS
from .meta import read_meta
from .runs import read_runs


def read_sweep(folder, need_meta, note=None, runs_optional=False):
    """(meta or None, rows) of a sweep folder; meta.json is optional unless need_meta.
    note(message) hears of a torn last line of runs.csv, which is dropped. With
    runs_optional, a folder whose sweep was stopped before runs.csv was made, or
    before its header was whole, holds no run; otherwise runs.csv must be there."""
    folder = Path(folder)
    if not folder.is_dir():
        raise UsageError("%s is not a folder" % folder)
    meta = None
    for name in (META, RUNS):
        if (folder / name).exists() and not (folder / name).is_file():
            # A pipe or a device may never end.
            raise UsageError("%s is not a regular file" % (folder / name))
    try:
        if need_meta or (folder / META).exists():
            meta = read_meta(folder / META)
        if runs_optional and meta is not None and not (folder / RUNS).exists() \
                and not (folder / RUNS).is_symlink():
            rows = []
        else:
            rows = read_runs(folder / RUNS, note, begun=runs_optional)
    except OSError as error:
        raise UsageError("%s is not a readable sweep folder (meta.json, runs.csv): %s"
                         % (folder, error.strerror or error)) from None
    return meta, rows

