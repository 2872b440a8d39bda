#!/bin/sh
# Peak memory of one seekmark run on a 256 MiB text, against the text's size.
# The peak comes from getrusage (through Python), so no extra tool is needed.
#   bench/peak_memory.sh <folder of the built programs>
set -eu
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 268435456 /dev/zero | tr '\0' 'a' > text.txt
printf 'ab' > pattern.txt
peak_kib=$(python3 - "$bin/seekmark" <<'PYTHON'
import resource, subprocess, sys
subprocess.run([sys.argv[1], "s", "text.txt", "pattern.txt", "result.txt"],
               stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PYTHON
)
text_kib=$(( $(wc -c < text.txt) / 1024 ))
echo "seekmark peak resident set: ${peak_kib} KiB; text: ${text_kib} KiB; overhead: $(( peak_kib - text_kib )) KiB"
