"""The manifest of a sweep folder, and the only ways the tool writes there.

Every file and folder the tool makes in a sweep folder is listed in its manifest
before it is made, so `run --force` removes exactly those and nothing a user put
there. Files are created fresh (never over an existing file, never through a
symbolic link) or replaced whole by a rename."""

import json
import os
import tempfile
from pathlib import Path, PurePosixPath

from ..errors import UsageError
from .layout import ENCODING, LOCK, MANIFEST, MAX_JSON, SCRATCH, WORK


class Folder:
    """An output folder and the manifest of what the tool wrote there."""

    def __init__(self, path, files=(), made=False):
        self.path = Path(path)
        self.files = list(files)
        self.made = made          # whether the tool made the folder itself
        self.lock = None          # the FolderLock the command holds on it, if any

    def record(self, name):
        """Lists name (a file, or a folder ending in '/') before it is written."""
        if name not in self.files:
            self.files.append(name)
            self.write_manifest()

    def write_manifest(self):
        text = json.dumps({"files": self.files}, indent=1, ensure_ascii=False) + "\n"
        replace_file(self.path / MANIFEST, text.encode("utf-8", "surrogateescape"))

    def create(self, name, mode="w"):
        """A new file in the folder, opened for writing: refuses to write over
        anything, a link included."""
        path = member(self.path, name)
        if path is None:
            raise OSError("%s: a folder on the way is a symbolic link" % (self.path / name))
        self.record(name)
        flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0)
        descriptor = os.open(path, flags, 0o666)
        if "b" in mode:
            return os.fdopen(descriptor, mode)
        return os.fdopen(descriptor, mode, newline="", **ENCODING)

    def append(self, name):
        """A file of the folder that the manifest lists, opened to add to its end;
        never through a symbolic link."""
        if name not in self.files:
            raise OSError("%s is not one of the files this tool wrote" % name)
        flags = os.O_WRONLY | os.O_APPEND | getattr(os, "O_NOFOLLOW", 0)
        return os.fdopen(os.open(self.path / name, flags), "w", newline="", **ENCODING)

    def replace(self, name, data):
        """Writes the bytes data as the file name, replacing what was there whole."""
        self.record(name)
        replace_file(self.path / name, data)

    def discard(self):
        """Removes what the tool wrote here, and the folder when the tool made it
        and nothing else is in it (the lock, which the caller holds, goes too)."""
        remove_listed(self.path)
        if self.lock is not None:
            self.lock.release()
        if self.made:
            try:
                self.path.rmdir()
            except OSError:
                pass          # it holds files the tool did not write: kept

    def make_folder(self, name):
        """A new folder for the tool's own files; an existing one is refused."""
        self.record(name + "/")
        os.mkdir(self.path / name)
        return self.path / name


def replace_file(path, data):
    """Writes data beside path and renames it over path: a link at path is replaced,
    never followed, and a reader never sees half a file."""
    path = Path(path)
    descriptor, temporary = tempfile.mkstemp(prefix=".%s." % path.name, dir=path.parent)
    try:
        with os.fdopen(descriptor, "wb") as out:
            out.write(data)
            # On disk before the rename, or a power cut could leave the new name
            # over an empty file.
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def inside(name, folder):
    """Whether the file name names lies in folder itself (its name, not what a link
    there points to)."""
    return Path(name).parent.resolve() == Path(folder).resolve()


def member(folder, name):
    """folder/name for a name read from a manifest, or None when the name could reach
    outside the folder: absolute, with '..', or through a symbolic link."""
    relative = PurePosixPath(name.rstrip("/"))
    if not name or relative.is_absolute() or any(part in ("..", ".", "") for part in
                                                 relative.parts) or "\\" in name:
        return None
    path = Path(folder)
    for part in relative.parts[:-1]:
        path = path / part
        if path.is_symlink() or not path.is_dir():
            return None
    return path / relative.parts[-1]


def read_manifest(folder):
    """The names a manifest lists; [] without one."""
    path = Path(folder) / MANIFEST
    if not path.exists() and not path.is_symlink():
        return []
    if path.exists() and not path.is_file():
        raise UsageError("%s is not a regular file" % path)
    try:
        data = json.loads(read_json_text(path))
    except (OSError, ValueError, RecursionError) as error:
        raise UsageError("%s: not a manifest this tool wrote: %s" % (path, error)) from None
    files = data.get("files") if isinstance(data, dict) else None
    if not isinstance(files, list) or not all(isinstance(name, str) for name in files):
        raise UsageError("%s: not a manifest this tool wrote: it must be an object whose "
                         "\"files\" is a list of names" % path)
    # The lock belongs to whichever process holds it, never to a manifest.
    return [name for name in files if name.rstrip("/") != LOCK]


def read_json_text(path):
    """The text of a JSON file of the folder; UsageError when it is too large."""
    with open(path, "rb") as source:
        data = source.read(MAX_JSON + 1)
    if len(data) > MAX_JSON:
        raise UsageError("%s is larger than %d MiB: not a file this tool wrote"
                         % (path, MAX_JSON >> 20))
    return data.decode("utf-8", "surrogateescape")


def remove_scratch(work):
    """Removes what runs leave in a work folder, then the folder when nothing else is
    in it; gives whether it is gone."""
    for name in SCRATCH:
        target = Path(work) / name
        if target.is_file() or target.is_symlink():
            target.unlink()
    try:
        Path(work).rmdir()
        return True
    except FileNotFoundError:
        return True
    except OSError:
        return False


def remove_listed(folder):
    """Removes what the folder's manifest lists, and the manifest: the files that an
    earlier sweep wrote. Folders go only when nothing else is left in them."""
    names = read_manifest(folder)
    folders = []
    for name in names:
        target = member(folder, name)
        if target is None:
            continue
        if name.endswith("/"):
            folders.append(target)
        elif target.is_symlink() or target.is_file():
            target.unlink()
    for target in sorted(folders, key=lambda path: len(path.parts), reverse=True):
        if target.is_dir() and not target.is_symlink():
            if target.name == WORK:
                remove_scratch(target)
            else:
                try:
                    target.rmdir()
                except OSError:
                    pass          # it holds files the tool did not write: kept
    manifest = Path(folder) / MANIFEST
    if manifest.is_file() or manifest.is_symlink():
        manifest.unlink()

