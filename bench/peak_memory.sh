#!/bin/sh
# Peak memory of seekmark runs on a 256 MiB text, against the text's size:
# the text as a file, and the same text through a pipe (standard input, whose
# size is unknown until it ends). The peak comes from getrusage (through
# Python), so no extra tool is needed.
#   bench/peak_memory.sh <folder of the built programs>
set -eu
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 268435456 /dev/zero | tr '\0' 'a' > text.txt
printf 'ab' > pattern.txt
text_kib=$(( $(wc -c < text.txt) / 1024 ))
# One run in a fresh child, so that the peak is that run's alone.
peak() {
    python3 - "$bin/seekmark" "$1" <<'PYTHON'
import resource, subprocess, sys
program, source = sys.argv[1], sys.argv[2]
with open("text.txt", "rb") as text:
    if source == "file":
        subprocess.run([program, "s", "text.txt", "pattern.txt", "result.txt"],
                       stdout=subprocess.DEVNULL, check=True)
    else:
        # cat writes the pipe, as in `cat text.txt | seekmark s /dev/stdin ...`.
        cat = subprocess.Popen(["cat"], stdin=text, stdout=subprocess.PIPE)
        subprocess.run([program, "s", "/dev/stdin", "pattern.txt", "result.txt"],
                       stdin=cat.stdout, stdout=subprocess.DEVNULL, check=True)
        cat.stdout.close()
        cat.wait()
        # Children's peaks are the largest of any one child's: cat's is small.
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PYTHON
}
for source in file pipe; do
    peak_kib=$(peak "$source")
    echo "seekmark peak resident set, 256 MiB text from a $source: ${peak_kib} KiB; text: ${text_kib} KiB; overhead: $(( peak_kib - text_kib )) KiB"
done
