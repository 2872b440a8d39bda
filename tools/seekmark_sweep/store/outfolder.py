"""The output folder of a command that writes a sweep: checked before anything
runs (empty, or with --force holding only what an earlier sweep wrote), then
cleared of that and made."""

import os
import shutil
from pathlib import Path

from ..errors import UsageError
from ..export.charts import all_chart_files
from .layout import META, RUNS, SCRATCH, SUMMARY, TEXTS, WORK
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


def check_out(options):
    """--out must be a folder that we may write: empty, or with --force one whose
    files in the way were all written by an earlier sweep. Changes nothing."""
    path = Path(options.out)
    if path.exists() and not path.is_dir():
        raise UsageError("--out %s exists and is not a folder" % options.out)
    if path.is_dir() and any(path.iterdir()):
        if not options.force:
            raise UsageError("--out %s is not empty: choose another folder or add --force"
                             % options.out)
        foreign = foreign_outputs(path, options)
        if foreign:
            raise UsageError("--out %s holds %s, which seekmark-sweep did not write: move it "
                             "away or choose another folder" % (options.out, ", ".join(foreign)))
    parent = path
    while not parent.exists() and parent != parent.parent:
        parent = parent.parent
    if parent.exists() and not parent.is_dir():
        raise UsageError("cannot write to --out %s: %s is not a folder" % (options.out, parent))
    if not os.access(parent, os.W_OK | os.X_OK):
        raise UsageError("cannot write to --out %s: %s is not writable" % (options.out, parent))
    try:
        return shutil.disk_usage(parent).free
    except OSError:
        return None


def make_out(folder):
    """Clears what an earlier sweep wrote (check_out has allowed it) and makes the
    folder."""
    path = Path(folder)
    try:
        existed = path.is_dir()
        if existed:
            remove_listed(path)
        path.mkdir(parents=True, exist_ok=True)
        result = Folder(path, made=not existed)
        result.write_manifest()
    except OSError as error:
        raise UsageError("cannot write to --out %s: %s" % (folder, error.strerror or error))
    return result

