"""The files the end table is exported to: checked before anything runs, then
written whole beside their name and renamed over it. An export inside a sweep
folder joins that folder's manifest, so the folder's next `run --force` may
replace it; it never replaces one of a sweep's own files."""

import os
import tempfile
from pathlib import Path

from ..errors import UsageError
from ..store.layout import (ENCODING, LOCK, MANIFEST, META, REPLAY, RUNS, SUMMARY, TEXTS,
                            WORK)
from ..store.lock import holder_of
from ..store.manifest import Folder, inside, read_manifest, replace_file
from .charts import all_chart_files
from .registry import EXPORTS, attribute, option
from .as_latex import escaped
from .as_markdown import markdown_cell


def write_text(path, text):
    """An export file, replaced whole."""
    replace_file(path, text.encode(**ENCODING))


def sweep_folder(path):
    """The sweep folder that holds path itself (a link there, not what it points
    to), or None."""
    if path is None:
        return None
    folder = Path(path).parent.resolve()
    return folder if (folder / MANIFEST).exists() else None


def write_export(path, text):
    """An export file; one inside a sweep folder joins that folder's manifest, so
    that the folder's next `run --force` may replace it."""
    path = Path(path)
    folder = sweep_folder(path)
    if folder:
        # Its manifest is that sweep's: not while another process writes the folder.
        holder = holder_of(folder)
        if holder:
            raise UsageError("cannot write %s: %s is being written by %s; write it there "
                             "when that has ended" % (path, folder, holder))
        Folder(folder, read_manifest(folder)).record(path.name)
    write_text(path, text)



def check_exports(options, *folders):
    """Checks, before anything runs, that every export asked for can be written, each
    to a file of its own, as a file that each of folders (the ones the command writes
    or reads) and any sweep folder the export lies in would write there: never over
    a sweep's own files or one it did not write."""
    exports = [getattr(options, attribute(kind), None) for kind in EXPORTS]
    if getattr(options, "latex_columns", None) and not getattr(options, "export_latex", None):
        raise UsageError("--latex-columns chooses the columns of --export-latex FILE, "
                         "which is not given")
    for out in [*folders, *filter(None, map(sweep_folder, exports))]:
        check_exports_in(options, out)


def check_exports_in(options, out):
    seen = {}
    for kind in EXPORTS:
        name = getattr(options, attribute(kind), None)
        if name is None:
            continue
        check_writable_file(name, option(kind), out)
        same = seen.setdefault((Path(name).parent.resolve(), Path(name).name),
                               (option(kind), name))
        if same != (option(kind), name):
            raise UsageError("%s %s: the same file as %s %s; give each export a file of its own"
                             % (option(kind), name, *same))


def check_writable_file(name, option, out):
    """An export file is written beside its name and renamed over it: its folder must
    be writable, and what is at the name is replaced whole, a link itself rather than
    its target. The name is never opened, so a pipe there cannot stop the sweep."""
    if name is None:
        return
    path = Path(name)
    existed = path.exists() or path.is_symlink()
    if path.is_dir():
        raise UsageError("%s %s: that is a folder" % (option, name))
    if path.parent.resolve() / path.name in (Path(out).resolve(), *Path(out).resolve().parents):
        raise UsageError("%s %s: that is where --out %s makes a folder" % (option, name, out))
    if not path.is_symlink() and existed and not path.is_file():
        raise UsageError("%s %s: that is not a regular file" % (option, name))
    here = inside(name, out)
    if here and path.name in (RUNS, SUMMARY, META, MANIFEST, WORK, TEXTS, REPLAY, LOCK) + tuple(
            all_chart_files()):
        raise UsageError("%s %s: that is one of the sweep's own files" % (option, name))
    if here and existed and Path(out).is_dir() and path.name not in read_manifest(out):
        raise UsageError("%s %s: the file is in the way and was not written by "
                         "seekmark-sweep" % (option, name))
    if here and not existed:
        return       # written into --out, which check_out checks
    try:
        # What the write will do first: a new file of our own beside the name.
        descriptor, probe = tempfile.mkstemp(prefix=".%s." % path.name, dir=path.parent)
        os.close(descriptor)
        os.unlink(probe)
    except OSError as error:
        raise UsageError("%s %s: cannot write it: %s" % (option, name,
                                                        error.strerror or error)) from None


def exports_of(options):
    """The exports asked for, {kind: absolute path, or the name of one inside --out},
    as meta.json records them: a resumed sweep, wherever its folder now is, writes
    those inside it again."""
    found = {}
    for kind in EXPORTS:
        name = getattr(options, attribute(kind), None)
        if name:
            path = Path(name).parent.resolve() / Path(name).name
            found[kind] = path.name if inside(path, options.out) else str(path)
    return found


def export(folder, options, rows, note=None):
    """The end table in every format an --export-KIND asks for, into the files named;
    note, when given, is said under the Markdown table. Gives the files written."""
    files = []
    for kind, render in EXPORTS.items():
        path = getattr(options, attribute(kind), None)
        if path:
            text = (render(rows, getattr(options, "latex_columns", None)) if kind == "latex"
                    else render(rows))
            if note and kind == "markdown":
                text += "\n" + markdown_cell(note) + "\n"
            if note and kind == "latex":
                text += "\\par\\noindent{\\footnotesize %s}\n" % escaped(note)
            if inside(path, folder.path):
                folder.record(Path(path).name)
                write_text(path, text)
            else:
                write_export(path, text)
            files.append(path)
    return files
