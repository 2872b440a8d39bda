#!/bin/sh
# Peak memory of one seekmark run on a 256 MiB text, against the text's size.
#   bench/peak_memory.sh <folder of the built programs>
set -eu
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 268435456 /dev/zero | tr '\0' 'a' > text.txt
printf 'ab' > pattern.txt
/usr/bin/time -v "$bin/seekmark" s text.txt pattern.txt result.txt 2> time.log > /dev/null
peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.log)
text_kib=$(( $(wc -c < text.txt) / 1024 ))
echo "seekmark peak resident set: ${peak_kib} KiB; text: ${text_kib} KiB; overhead: $(( peak_kib - text_kib )) KiB"
