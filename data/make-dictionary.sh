#!/bin/sh
# Rebuilds dictionary.txt from Debian's wamerican-huge word list (SCOWL).
# Keeps the words made of lower-case ASCII letters only, in byte order without
# repeats, each followed by one blank, with no line end anywhere.
#
#   data/make-dictionary.sh [word list]   (default /usr/share/dict/american-english-huge)
set -eu
list=${1:-/usr/share/dict/american-english-huge}
here=$(dirname "$0")
LC_ALL=C grep -E '^[a-z]+$' "$list" | LC_ALL=C sort -u | tr '\n' ' ' > "$here/dictionary.txt"
