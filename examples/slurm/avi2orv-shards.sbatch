#!/bin/bash
# The shards of one long video, or of a whole list of them, as a Slurm job
# array: one array task a shard, on whichever node Slurm gives it, all writing
# into one frames folder that every node sees. The array's tasks are the
# shards: give it as many as you want shards, as a range of indices.
#
#   sbatch --array=0-7 avi2orv-shards.sbatch /shared/long.avi /shared/frames /shared/manifests
#   sbatch --array=0-7 avi2orv-shards.sbatch --files-from /shared/videos.txt /shared/frames /shared/manifests
#
# A task that failed or was preempted runs again with scontrol requeue
# JOBID_3, and --resume keeps what it wrote whole. Each shard writes its own
# manifest; in the order of the shards they join into the manifest of one run:
#   awk 'FNR > 1 || NR == 1' $(seq -f /shared/manifests/shard-%g.csv 0 7)
#SBATCH --job-name=avi2orv-shards
#SBATCH --cpus-per-task=4
#SBATCH --output=avi2orv-shards-%A_%a.log
set -euo pipefail
if (($# < 3)); then
  echo "usage: sbatch --array=0-N $0 VIDEO... FRAMES_DIR MANIFEST_DIR" >&2
  exit 2
fi
manifests=${*: -1}
set -- "${@:1:$#-1}"
: "${SLURM_ARRAY_TASK_ID:?not a task of a job array: submit with sbatch --array=0-N}"
# The task's place in the array, whether it counts from 0 or 1 or in steps.
shard=$(((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN) / ${SLURM_ARRAY_TASK_STEP:-1}))
mkdir -p "$manifests"
exec avi2orv-batch --quiet --resume --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --shard "$shard/$SLURM_ARRAY_TASK_COUNT" --manifest "$manifests/shard-$shard.csv" "$@"
