"""The output folder of a command that writes a sweep: checked before anything
runs (empty, stopped before it began, or with --force holding only what an
earlier sweep wrote), then locked, cleared of that and made."""

import os
import re
import shutil
from pathlib import Path

from ..errors import UsageError
from ..export.charts import all_chart_files
from .layout import LOCK, MANIFEST, META, RUNS, SCRATCH, SUMMARY, TEXTS, WORK
from .lock import FolderLock, holder_of
from .manifest import Folder, read_manifest, remove_listed


def foreign_outputs(path, options):
    """What in a used --out the sweep would write over though it did not write it: a
    name its manifest does not list as what is there now (a file it wrote that is now
    a folder, a folder of its own that is now a link), or a work folder holding more
    than scratch."""
    listed = set(read_manifest(path))
    ours = [RUNS, SUMMARY, META, WORK]
    if options.keep_texts:
        ours.append(TEXTS)
    if not options.no_charts:
        ours += all_chart_files()
    found = []
    for name in ours:
        target = path / name
        if not (target.exists() or target.is_symlink()):
            continue
        is_folder = target.is_dir() and not target.is_symlink()
        if (name + "/" if is_folder else name) not in listed or \
                is_folder != (name in (WORK, TEXTS)):
            found.append(name)
        elif name == WORK and any(entry.name not in SCRATCH for entry in target.iterdir()):
            found.append(name)
    return found


def temporary_of(entry, listed):
    """Whether the folder entry is one of the files the tool writes beside a name and
    renames over it (".NAME." and mkstemp's 8 characters), for a name it writes
    there: left behind by a kill."""
    found = re.fullmatch(r"\.(.+)\.[a-z0-9_]{8}", entry.name)
    return found is not None and found.group(1) in (*listed, MANIFEST) \
        and entry.is_file() and not entry.is_symlink()


def unstarted(path):
    """Whether the folder holds only what a sweep stopped before it began left there:
    its manifest with no meta.json yet, the names the manifest lists, the lock and
    the tool's temporary files. Such a folder is started again as if it were empty."""
    if not (path / MANIFEST).is_file() or any((path / name).exists() or (path / name).is_symlink()
                                              for name in (META, RUNS)):
        return False
    try:
        listed = {name.rstrip("/") for name in read_manifest(path)}
    except UsageError:
        return False
    return all(entry.name in (MANIFEST, LOCK) or entry.name in listed
               or temporary_of(entry, listed) for entry in path.iterdir())


def check_out(options, same_study=None, locked=False):
    """--out must be a folder that we may write: empty, or one that a sweep stopped
    before it began, or with --force one whose files in the way were all written by
    an earlier sweep. same_study(path), when given, tells whether the folder holds a
    sweep of the very study the options describe, which is then gone on with rather
    than refused. locked says that the caller holds the folder's lock (whose file
    it must then not open: closing any descriptor of it would give up the lock).
    Gives (free disk or None, whether to go on with the sweep there). Changes
    nothing."""
    path = Path(options.out)
    going_on = False
    if path.exists() and not path.is_dir():
        raise UsageError("--out %s exists and is not a folder" % options.out)
    if path.is_dir() and not locked:
        holder = holder_of(path)
        if holder:
            raise UsageError("--out %s is being written by %s: wait for it to end"
                             % (options.out, holder))
    if path.is_dir() and any(entry.name != LOCK for entry in path.iterdir()) \
            and not unstarted(path):
        if options.force:
            foreign = foreign_outputs(path, options)
            if foreign:
                raise UsageError("--out %s holds %s, which seekmark-sweep did not write: move "
                                 "it away or choose another folder"
                                 % (options.out, ", ".join(foreign)))
        elif same_study is not None and same_study(path):
            going_on = True
        elif same_study is not None and (path / META).is_file():
            raise UsageError("--out %s is not empty: it holds a sweep that these options do "
                             "not describe (another study, or one begun without --seed): go "
                             "on with it by `seekmark-sweep run --resume %s`, choose another "
                             "folder, or add --force to replace it" % (options.out, options.out))
        else:
            raise UsageError("--out %s is not empty: choose another folder or add --force"
                             % options.out)
    parent = path
    while not parent.exists() and parent != parent.parent:
        parent = parent.parent
    if parent.exists() and not parent.is_dir():
        raise UsageError("cannot write to --out %s: %s is not a folder" % (options.out, parent))
    if not os.access(parent, os.W_OK | os.X_OK):
        raise UsageError("cannot write to --out %s: %s is not writable" % (options.out, parent))
    try:
        return shutil.disk_usage(parent).free, going_on
    except OSError:
        return None, going_on


def lock_out(options, started):
    """Makes --out (and the folders on its way) when it is not there yet, and takes
    its lock: gives (the FolderLock held, whether the folder was made here). A
    folder made here is removed again when its lock is refused."""
    path = Path(options.out)
    made = not path.is_dir()
    try:
        path.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise UsageError("cannot write to --out %s: %s" % (options.out, error.strerror or error)
                         ) from None
    lock = FolderLock(path, started)
    try:
        lock.acquire()
    except UsageError:
        if made:
            try:
                path.rmdir()
            except OSError:
                pass
        raise
    return lock, made


def make_out(folder, lock, made):
    """Clears what an earlier sweep wrote there (check_out has allowed it, under the
    lock the caller holds) and writes a fresh manifest."""
    path = Path(folder)
    try:
        listed = read_manifest(path)
        for entry in path.iterdir():
            if temporary_of(entry, listed):
                entry.unlink()
        remove_listed(path)
        result = Folder(path, made=made)
        result.lock = lock
        result.write_manifest()
    except OSError as error:
        raise UsageError("cannot write to --out %s: %s" % (folder, error.strerror or error)
                         ) from None
    return result
