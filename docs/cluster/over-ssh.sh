#!/usr/bin/env bash
# A study split into N shards, run by GNU parallel over ssh on the hosts listed
# in HOSTS, one shard at a time per host; each shard folder comes back with
# rsync as soon as its shard ends, then the shards are merged (see
# docs/cluster.md):
#   over-ssh.sh HOSTS N STUDY SEED [SWEEP OPTIONS...]
# HOSTS is a file of ssh logins, one a line (host, user@host, or anything
# ssh accepts). The shards go to STUDY/shard-1 .. STUDY/shard-N and the merged
# sweep to STUDY/merged. On each host the shard is written in REMOTE_DIR
# (default: seekmark-shards/study-ID in the login's home folder, ID naming the
# study by N, SEED and the sweep options, so that another study never meets
# its folders), where it stays as a copy. Options for GNU parallel itself can
# be given in the PARALLEL variable, such as PARALLEL=--resume-failed to run
# again only the shards that failed (their jobs are logged in STUDY/shards.log).
# Run again, it goes on with each shard where it stopped, keeping every run
# recorded, and merges anew, replacing the merged sweep an earlier run wrote.
set -euo pipefail

if [ $# -lt 4 ]; then
    echo "usage: over-ssh.sh HOSTS N STUDY SEED [SWEEP OPTIONS...]" >&2
    exit 2
fi
hosts=$(realpath "$1") shards=$2 study=$3 seed=$4
shift 4
if ! [[ $shards =~ ^[1-9][0-9]*$ ]]; then
    echo "over-ssh.sh: N must be a positive whole number, not '$shards'" >&2
    exit 2
fi
# The study's name on the hosts: what decides its runs, not the local folder's name.
id=$(printf '%s\0' "$shards" "$seed" "$@" | sha256sum | cut -c1-16)
mkdir -p "$study"
cd "$study"
# A local folder holds one study: its shards, log and merged sweep are never taken
# for another's.
if [ -e study-id ] && [ "$(cat study-id)" != "$id" ]; then
    echo "over-ssh.sh: $study holds the study $(cat study-id), not this one ($id):" \
        "choose another folder" >&2
    exit 2
fi
echo "$id" >study-id
remote=${REMOTE_DIR:-seekmark-shards/study-$id}

# The sweep's options, quoted once for the remote shell.
options=$(printf ' %q' "$@")
seed=$(printf '%q' "$seed")

# The same command on every run: a shard whose folder already holds this shard
# of this study goes on with it; one of another study is refused.
status=0
seq "$shards" | parallel --sshloginfile "$hosts" --jobs 1 --joblog shards.log \
    --workdir "$remote" --return 'shard-{}' --tagstring 'shard {}' \
    "seekmark-sweep run$options --seed $seed --shard {}/$shards --no-charts --out shard-{}" ||
    status=$?
if [ "$status" -ne 0 ]; then
    echo "over-ssh.sh: $status shard(s) ended with a failure (see shards.log); merging" \
        "what came back" >&2
fi
seekmark-sweep merge shard-* --out merged --force
