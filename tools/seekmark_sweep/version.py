"""The tool's version: the project's, set once in the top-level CMakeLists.txt.

An installed package carries a generated module `installed_version`; run from the
source tree, the version is read from the project() line of CMakeLists.txt."""

import re
from pathlib import Path

PROJECT_LINE = re.compile(r"project\(\s*seekmark\s+VERSION\s+([0-9][0-9.]*)")


def version_from_cmake(text):
    """The version on a project(seekmark VERSION x.y.z ...) line, or None."""
    match = PROJECT_LINE.search(text)
    return match.group(1) if match else None


def version():
    try:
        from . import installed_version  # pylint: disable=import-outside-toplevel
        return installed_version.VERSION
    except ImportError:
        pass
    cmake = Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    try:
        found = version_from_cmake(cmake.read_text(encoding="utf-8"))
    except OSError:
        found = None
    return found or "unknown"
