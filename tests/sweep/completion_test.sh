#!/usr/bin/env bash
# Checks the bash completion of seekmark-sweep, with the two bash-completion
# helpers it uses replaced by stubs: _filedir answers "FILES" (or "DIRS" for -d).
#   completion_test.sh <completion script>
set -u

# shellcheck disable=SC2034 # the variables are the completion function's
_init_completion()
{
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
}
_filedir()
{
    if [[ ${1-} == -d ]]; then COMPREPLY=(DIRS); else COMPREPLY=(FILES); fi
}

# shellcheck source=/dev/null
source "$1"

failures=0
expect()
{
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _seekmark_sweep
    local got="${COMPREPLY[*]}"
    if [[ $got != "$want" ]]; then
        echo "completing '$*': expected '$want', got '$got'" >&2
        failures=$((failures + 1))
    fi
}

expect "run merge plot compare replay report expect --version --help" seekmark-sweep ""
expect "expect" seekmark-sweep ex
expect "FILES" seekmark-sweep expect ""
expect "--pattern-lengths --model --json --quiet --help" seekmark-sweep expect t.txt -
expect "markov:3 markov:5" seekmark-sweep expect t.txt --model ""
expect "zero markov:3 markov:5" seekmark-sweep run --texts t.txt --model ""
expect "--model" seekmark-sweep run --texts t.txt --mo
expect "--exact" seekmark-sweep run --texts t.txt --exa
expect "replay report" seekmark-sweep re
expect "--version" seekmark-sweep --v
expect "--text-lengths --texts" seekmark-sweep run --text
expect "--word-counts --worst-case" seekmark-sweep run --alphabets 2 --w
expect "DIRS" seekmark-sweep run --out ""
expect "DIRS" seekmark-sweep run --alphabets 2 --programs ""
expect "FILES" seekmark-sweep run --texts a.txt ""
expect "--text-lengths --texts" seekmark-sweep run --texts a.txt --text
expect "" seekmark-sweep run --pattern-lengths ""
expect "FILES" seekmark-sweep plot d1 --out ""
expect "m n sigma ratio" seekmark-sweep plot d1 --out c.png --against ""
expect "compare" seekmark-sweep com
expect "DIRS" seekmark-sweep compare d1 ""
expect "--export-markdown --export-json --export-latex --latex-columns --help" seekmark-sweep \
    compare d1 d2 -
expect "FILES" seekmark-sweep compare d1 d2 --export-json ""
expect "--pattern-lengths --patterns" seekmark-sweep run --texts a.txt --pa
expect "cut absent" seekmark-sweep run --texts a.txt --patterns ""
expect "absent" seekmark-sweep run --patterns a
expect "--export-latex" seekmark-sweep run --export-l
expect "FILES" seekmark-sweep run --export-latex ""
expect "DIRS" seekmark-sweep plot d1 ""
expect "--out --against --force --help" seekmark-sweep plot d1 -
expect "--force" seekmark-sweep plot d1 --f
expect "--programs" seekmark-sweep replay d1 --p
expect "--quiet" seekmark-sweep replay d1 --q
expect "--dry-run" seekmark-sweep run --alphabets 2 --dr
expect "--timeout" seekmark-sweep run --ti
expect "" seekmark-sweep run --timeout ""
expect "--yes" seekmark-sweep run --y
expect "--quiet" seekmark-sweep run --q
expect "DIRS" seekmark-sweep replay ""
expect "--export-markdown --export-json --export-latex" seekmark-sweep run --exp
expect "--shard" seekmark-sweep run --alphabets 2 --sh
expect "" seekmark-sweep run --shard ""
expect "--repeat --resume" seekmark-sweep run --re
expect "DIRS" seekmark-sweep run --resume ""
expect "--programs" seekmark-sweep run --resume d1 --p
expect "" seekmark-sweep run --resume d1 --alph
expect "merge" seekmark-sweep me
expect "DIRS" seekmark-sweep report ""
expect "--out --force --help" seekmark-sweep report d1 -
expect "FILES" seekmark-sweep report d1 --out ""
expect "--latex-columns" seekmark-sweep run --export-latex t.tex --la
expect "m median min-max mad" seekmark-sweep run --latex-columns m
expect "series,m,mad" seekmark-sweep merge s1 --latex-columns series,m,ma
expect "a-median a-min-max a-mad" seekmark-sweep compare d1 d2 --latex-columns a
expect "--latex-columns" seekmark-sweep compare d1 d2 --la
expect "DIRS" seekmark-sweep merge ""
expect "DIRS" seekmark-sweep merge s1 s2 --out ""
expect "--out --force --no-charts --export-markdown --export-json --export-latex --latex-columns \
--quiet --help" \
    seekmark-sweep merge s1 -
expect "FILES" seekmark-sweep merge s1 --out m --export-json ""

if ((failures)); then
    echo "$failures completion cases failed" >&2
    exit 1
fi
echo "completion cases passed"
