#!/bin/bash
# Merges the shards of a study once every task of its array job has succeeded
# (see docs/cluster.md):
#   sbatch --dependency=afterok:ARRAY_JOB merge.sbatch STUDY
# Reads STUDY/shard-*, writes STUDY/merged: one sweep, with the summary,
# charts and exports rebuilt. The merge reports missing or duplicated shards
# and the points that failed. Submitted again (after a shard was run again),
# it replaces the merged sweep that an earlier merge wrote, and nothing else.
#SBATCH --job-name=seekmark-merge
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --output=%x-%j.out
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: sbatch --dependency=afterok:ARRAY_JOB merge.sbatch STUDY" >&2
    exit 2
fi
study=$1
shopt -s nullglob
shard_folders=("$study"/shard-*)
if [ ${#shard_folders[@]} -eq 0 ]; then
    echo "merge.sbatch: no shard folders in $study" >&2
    exit 2
fi
seekmark-sweep merge "${shard_folders[@]}" --out "$study/merged" --force
