#!/bin/sh
# Rebuilds dictionary.txt from Debian's wamerican-huge word list (SCOWL).
#
# Keeps the words made of lower-case ASCII letters only, without repeats, and
# writes each followed by one blank, with no line end anywhere. wordbrew draws
# word numbers from 1 to 174786 only (DICTIONARY_WORDS), so the file is laid out
# in two sorted blocks:
#   1. words 1 to 174786: an even sample of the whole sorted list (every
#      n-th word, spaced by the ratio of the two sizes), so that every initial
#      letter appears in its natural proportion among the words that can be drawn;
#   2. the remaining words, sorted: reached only by the one-word-per-entry shift
#      of the copy, which lets a run serve up to (total - 174786 + 1) words.
#
#   data/make-dictionary.sh [word list]   (default /usr/share/dict/american-english-huge)
set -eu
list=${1:-/usr/share/dict/american-english-huge}
here=$(dirname "$0")
drawn=174786
sorted=$(mktemp)
trap 'rm -f "$sorted" "$sorted.tail"' EXIT
LC_ALL=C grep -E '^[a-z]+$' "$list" | LC_ALL=C sort -u > "$sorted"
total=$(wc -l < "$sorted")
if [ "$total" -lt "$drawn" ]; then
    echo "make-dictionary.sh: $list holds only $total usable words, fewer than $drawn" >&2
    exit 1
fi
# Word i (from 0) belongs to the sample when floor((i + 1) * drawn / total)
# steps up past floor(i * drawn / total): exactly `drawn` words, evenly spaced.
LC_ALL=C awk -v drawn="$drawn" -v total="$total" -v tail="$sorted.tail" '
    { i = NR - 1
      if (int((i + 1) * drawn / total) > int(i * drawn / total)) printf "%s ", $0
      else print > tail }' "$sorted" > "$here/dictionary.txt"
tr '\n' ' ' < "$sorted.tail" >> "$here/dictionary.txt"
