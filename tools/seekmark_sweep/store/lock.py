"""The lock that makes one process the only writer of a sweep folder.

Every command that writes a sweep folder holds DIR/lock for its whole life: an
fcntl lock on that file, which the system releases when the process ends, however
it ends (SIGKILL included), and which NFS carries to every client that mounts the
folder (NFSv4, or NFSv3 with its lock daemon). The file also names its holder
(host, pid, start, command), so a second process is refused at once with the
holder's name. A lock left by a process that has ended is simply taken over, with
a note. Where the file system refuses fcntl locks, the file alone is the lock: it
is made with O_CREAT|O_EXCL, and one left by a process of this host that has
ended is taken over; one from another host is never taken over, and the message
says how to check it and release it by hand."""

import errno
import fcntl
import json
import os
import platform
import shlex
import stat
import sys
from pathlib import Path

from ..errors import UsageError
from .layout import LOCK

# The errors by which a file system says that it does not do fcntl locks.
NO_LOCKS = {errno.ENOLCK, errno.EOPNOTSUPP, errno.ENOTSUP, errno.ENOSYS}
MAX_HOLDER = 1 << 16     # bytes of the holder's record read back


def holder_record(started):
    return {"host": platform.node(), "pid": os.getpid(), "started_utc": started,
            "command": shlex.join(["seekmark-sweep"] + sys.argv[1:])}


def read_holder(descriptor):
    """The holder named in an open lock file, or None when it names none."""
    try:
        data = os.pread(descriptor, MAX_HOLDER, 0)
        holder = json.loads(data.decode("utf-8", "replace"))
    except (OSError, ValueError):
        return None
    if not isinstance(holder, dict) or not isinstance(holder.get("pid"), int):
        return None
    return holder


def describe(holder):
    if holder is None:
        return "a process that did not name itself"
    return "seekmark-sweep (pid %s on host %s, started %s: %s)" % (
        holder.get("pid"), holder.get("host"), holder.get("started_utc"),
        holder.get("command", "?"))


def alive(pid):
    """Whether a process of this host has that pid."""
    try:
        os.kill(pid, 0)
    except (ProcessLookupError, OverflowError, ValueError):
        return False         # no such process, or no pid at all
    except OSError:
        return True          # it exists, and belongs to someone else
    return True


class FolderLock:
    """Held from acquire() to release(); use it as a context manager. The holder
    must not open the lock file otherwise: closing any descriptor of a file gives
    up every fcntl lock its process holds on it."""

    def __init__(self, folder, started):
        self.path = Path(folder) / LOCK
        self.record = holder_record(started)
        self.descriptor = None
        self.note = None          # said when a lock left by an ended process is taken over

    def __enter__(self):
        if self.descriptor is None:
            self.acquire()
        return self

    def __exit__(self, *_):
        self.release()

    def acquire(self):
        """Takes the lock or refuses with a UsageError naming its holder."""
        for _ in range(10):
            try:
                descriptor = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_NONBLOCK
                                     | getattr(os, "O_NOFOLLOW", 0), 0o644)
            except OSError as error:
                raise UsageError("cannot lock %s: %s" % (self.path, error.strerror or error)) \
                    from None
            if not stat.S_ISREG(os.fstat(descriptor).st_mode):
                os.close(descriptor)
                raise UsageError("%s is not a regular file: move it away" % self.path)
            try:
                fcntl.lockf(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError as error:
                holder = read_holder(descriptor)
                os.close(descriptor)
                if error.errno in NO_LOCKS:
                    return self.acquire_by_file()
                if error.errno in (errno.EAGAIN, errno.EACCES):
                    raise UsageError(self.refusal(holder, live=True)) from None
                raise UsageError("cannot lock %s: %s" % (self.path, error.strerror or error)) \
                    from None
            # The name may have been removed, by the holder that just ended, between
            # our open and our lock: then the lock is on a file nobody else will see.
            try:
                same = os.stat(self.path, follow_symlinks=False).st_ino == \
                    os.fstat(descriptor).st_ino
            except FileNotFoundError:
                same = False
            if same:
                self.descriptor = descriptor
                self.claim()
                return
            os.close(descriptor)
        raise UsageError("cannot lock %s: another process keeps replacing it" % self.path)

    def claim(self):
        """Writes this process into the lock file it holds."""
        earlier = read_holder(self.descriptor)
        if earlier is not None:
            self.note = ("took over %s, which had ended without releasing it"
                         % self.path) + " (%s)" % describe(earlier)
        data = (json.dumps(self.record) + "\n").encode("utf-8", "surrogateescape")
        os.ftruncate(self.descriptor, 0)
        os.pwrite(self.descriptor, data, 0)
        os.fsync(self.descriptor)

    def acquire_by_file(self):
        """The lock as the file alone, where fcntl locks are refused."""
        for _ in range(2):
            try:
                self.descriptor = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_EXCL
                                          | getattr(os, "O_NOFOLLOW", 0), 0o644)
                self.claim()
                return
            except FileExistsError:
                pass
            try:
                with open(self.path, "rb") as existing:
                    holder = read_holder(existing.fileno())
                    seen = os.fstat(existing.fileno()).st_ino
            except FileNotFoundError:
                continue            # released meanwhile: try again
            if holder is None or holder.get("host") != platform.node() or alive(holder["pid"]):
                raise UsageError(self.refusal(holder))
            # Ours to take over: its process, on this host, has ended. Renamed away
            # rather than removed, so that of two processes that both saw it ended,
            # only one finds it to rename.
            stale = self.path.with_name(".%s.%d" % (LOCK, os.getpid()))
            try:
                os.rename(self.path, stale)
            except FileNotFoundError:
                continue
            if os.stat(stale).st_ino != seen:
                # Another process took it over first and this moved its new lock:
                # give it back and leave the folder to it.
                os.rename(stale, self.path)
                raise UsageError(self.refusal(None))
            os.unlink(stale)
            self.note = "took over %s, left by %s, which has ended" % (self.path,
                                                                     describe(holder))
        raise UsageError(self.refusal(None))

    def refusal(self, holder, live=False):
        """Why the lock cannot be taken. live: the system says its holder runs (an
        fcntl lock is held), so it must not be removed by hand."""
        folder = self.path.parent
        said = "%s is being written by %s" % (folder, describe(holder))
        if live:
            return said + ": wait for it to end, or stop it, then start again (a lock " \
                "held from a machine that went down is dropped when its NFS lease ends)"
        if holder is not None and holder.get("host") not in (None, platform.node()):
            return said + ": wait for it to end. If it has ended (check on its host: " \
                "`ssh %s ps -p %s`), remove %s and start again" % (
                    holder.get("host"), holder.get("pid"), self.path)
        return said + ": wait for it to end, or stop it; if no such process runs, " \
            "remove %s and start again" % self.path

    def release(self):
        if self.descriptor is None:
            return
        try:
            # Only our own lock file: never one that has replaced it at the name.
            if os.stat(self.path, follow_symlinks=False).st_ino == \
                    os.fstat(self.descriptor).st_ino:
                os.unlink(self.path)
        except OSError:
            pass
        os.close(self.descriptor)
        self.descriptor = None


def holder_of(folder):
    """The live holder of a folder's lock, as a description, or None when nobody
    holds it. Takes nothing: a shared lock is tried and given back at once."""
    path = Path(folder) / LOCK
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_NOFOLLOW", 0))
    except OSError:
        return None
    if not stat.S_ISREG(os.fstat(descriptor).st_mode):
        os.close(descriptor)
        return "something that is not a lock file (%s is not a regular file)" % path
    try:
        try:
            fcntl.lockf(descriptor, fcntl.LOCK_SH | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno in (errno.EAGAIN, errno.EACCES):
                return describe(read_holder(descriptor))
            if error.errno in NO_LOCKS:
                holder = read_holder(descriptor)
                if holder is not None and (holder.get("host") != platform.node()
                                           or alive(holder["pid"])):
                    return describe(holder)
            return None
        fcntl.lockf(descriptor, fcntl.LOCK_UN)
        return None
    finally:
        os.close(descriptor)
