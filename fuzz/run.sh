#!/bin/sh
# Replays the checked-in corpus through every fuzz target, then fuzzes each
# for a bounded time. New inputs and crash files go to a fresh scratch
# folder; a target that fails (a crash, a leak, a timeout, a sanitizer report)
# fails the run, and its crash file is copied to fuzz-artifacts/ in the
# current directory, which is emptied first so that an old run cannot fail
# a new one.
#
#   fuzz/run.sh <folder of the fuzz targets> <seconds per target>
set -eu
bin=$1
seconds=$2
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -rf fuzz-artifacts
mkdir -p fuzz-artifacts

# Runs one libFuzzer command, keeping its log; on failure shows the log's
# end, keeps the crash files and stops the script.
run() {
    name=$1
    shift
    log="$scratch/$name.log"
    if "$@" > "$log" 2>&1; then
        grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
        return 0
    fi
    tail -n 40 "$log" >&2
    find "$scratch/artifacts" -type f -exec cp {} fuzz-artifacts/ \; 2>/dev/null || true
    echo "$name failed: see the log above and fuzz-artifacts/" >&2
    exit 1
}

for target in number pattern search copy; do
    mkdir -p "$scratch/$target" "$scratch/artifacts"
    echo "== fuzz_$target: replaying $(ls "$corpus/$target" | wc -l) corpus inputs"
    run "fuzz_$target-replay" "$bin/fuzz_$target" -runs=0 \
        -artifact_prefix="$scratch/artifacts/" "$corpus/$target"
    echo "== fuzz_$target: fuzzing for ${seconds}s"
    run "fuzz_$target" "$bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$scratch/artifacts/" "$scratch/$target" "$corpus/$target"
done
echo "fuzzing: no failures"
