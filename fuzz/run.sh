#!/bin/sh
# Replays the checked-in corpus through every fuzz target, then fuzzes each
# for a bounded time. New inputs go to a scratch folder, crashes to
# fuzz-artifacts/ in the current directory; any crash fails the run.
#
#   fuzz/run.sh <folder of the fuzz targets> <seconds per target>
set -eu
bin=$1
seconds=$2
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p fuzz-artifacts
for target in number pattern search copy; do
    echo "== fuzz_$target: replaying $(ls "$corpus/$target" | wc -l) corpus inputs"
    "$bin/fuzz_$target" -runs=0 "$corpus/$target" 2>&1 | tail -n 1
    echo "== fuzz_$target: fuzzing for ${seconds}s"
    mkdir -p "$scratch/$target"
    "$bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=fuzz-artifacts/ "$scratch/$target" "$corpus/$target" 2>&1 |
        grep -E '^(Done|stat::number_of_executed_units)|ERROR|SUMMARY' || true
    # A crash leaves an artifact behind; grep's status says nothing about it.
    if [ -n "$(ls fuzz-artifacts)" ]; then
        echo "fuzz_$target found a failure: see fuzz-artifacts/" >&2
        exit 1
    fi
done
