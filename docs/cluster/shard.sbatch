#!/bin/bash
# One shard of a study per array task (see docs/cluster.md):
#   sbatch --array=1-N shard.sbatch STUDY N SEED [SWEEP OPTIONS...]
# Task K runs shard K of N of the sweep that SWEEP OPTIONS describe, with the
# seed SEED, into STUDY/shard-K. STUDY must be an absolute path in a folder
# that every node and the merge job see. Every task runs the same command: on a
# shard folder that already holds this shard of this study (requeued, killed,
# or submitted again with --array=K after a failure) it goes on with it,
# keeping every run recorded; one holding another study, or being written by a
# task still running, is refused and the task fails.
#SBATCH --job-name=seekmark-shard
#SBATCH --nodes=1
#SBATCH --ntasks=1
# Timings are comparable only on an otherwise idle machine: no other job on
# the node while a shard runs.
#SBATCH --exclusive
#SBATCH --output=%x-%A_%a.out
set -euo pipefail

if [ $# -lt 3 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "usage: sbatch --array=1-N shard.sbatch STUDY N SEED [SWEEP OPTIONS...]" >&2
    exit 2
fi
study=$1 shards=$2 seed=$3
shift 3
shard=$SLURM_ARRAY_TASK_ID
if ! [[ $shards =~ ^[1-9][0-9]*$ ]] || [ "$shard" -gt "$shards" ]; then
    echo "shard.sbatch: task $shard is not a shard of N = $shards" >&2
    exit 2
fi
out=$study/shard-$shard

echo "shard $shard of $shards on $(hostname -s), into $out"
status=0
seekmark-sweep run "$@" --seed "$seed" --shard "$shard/$shards" --no-charts --out "$out" ||
    status=$?
# 1: the shard ran to its end, but some of its runs failed. They are recorded
# in its runs.csv and the merge reports them, so the merge still goes ahead.
# Any other failure (2: refused, 130: interrupted) fails the task, and the
# merge, submitted with afterok, does not run.
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
    exit "$status"
fi
