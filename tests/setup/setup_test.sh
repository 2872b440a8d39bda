#!/bin/sh
# Tests of seekmark-setup, the built or installed copy or the one in the
# source tree: --version, --help and wrong usage, then a folder set up twice.
#   setup_test.sh SCRIPT VERSION
set -u
script=$1
version=$2
failures=0
check() {
    description=$1
    shift
    if "$@"; then
        echo "ok: $description"
    else
        echo "FAILED: $description" >&2
        failures=$((failures + 1))
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/seekmark-setup-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# Runs the script with the given arguments; keeps its status, output and errors.
run() {
    "$script" "$@" > "$work/out" 2> "$work/err"
    status=$?
}

run --version
check "--version exits 0" [ "$status" -eq 0 ]
check "--version prints 'seekmark-setup $version', as the other programs print theirs" \
    [ "$(cat "$work/out")" = "seekmark-setup $version" ]
check "--version prints nothing on standard error" [ ! -s "$work/err" ]

run --help
check "--help exits 0" [ "$status" -eq 0 ]
check "--help shows both usages" grep -q -- "--help | --version" "$work/out"

for wrong in --unknown "--version extra" "--help extra" "one two"; do
    # shellcheck disable=SC2086 # split on purpose
    run $wrong
    check "'$wrong' is wrong usage: exit 2" [ "$status" -eq 2 ]
    check "'$wrong' prints the usage on standard error only" \
        sh -c "[ ! -s '$work/out' ] && head -n 1 '$work/err' | grep -qx 'usage: seekmark-setup \[DIR\]'"
done

if "$script" --version > /dev/full 2>/dev/null; then
    check "--version fails when standard output cannot be written" false
else
    check "--version fails when standard output cannot be written" true
fi

run "$work/folder"
check "setting up a new folder exits 0" [ "$status" -eq 0 ]
check "the new folder holds dictionary.txt and gpl-3.0.txt" \
    sh -c "[ -s '$work/folder/dictionary.txt' ] && [ -s '$work/folder/gpl-3.0.txt' ]"
run "$work/folder"
check "setting it up again exits 0" [ "$status" -eq 0 ]
check "setting it up again says both files are in place" \
    [ "$(grep -c ': already in place$' "$work/out")" -eq 2 ]

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
