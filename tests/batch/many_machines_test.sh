#!/usr/bin/env bash
# The ways to many machines as a user takes them: the README's GNU parallel
# lines as they stand there, over a list of videos and the shards of one long
# file, stopped mid-way by a signal to all of them and then run again; the
# Slurm job array script with the variables Slurm gives each task, for arrays
# that count from 0, from 1 and in steps; the Kubernetes indexed Job's command
# with the completion index of each pod. Each time the frames folder must end
# with exactly the files, names and bytes of one run, no temporary file left,
# and the shards' manifests must join into one run's.
# usage: many_machines_test.sh AVI2ORV_BATCH MAKE_SAMPLE README EXAMPLES_DIR
set -euo pipefail
batch=$(realpath "$1")
make_sample=$(realpath "$2")
readme=$(realpath "$3")
examples=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/real_window.sh"
require_tools parallel ffmpeg setsid
make_work
mkdir -p "$work/bin" "$work/videos"
ln -s "$batch" "$work/bin/avi2orv-batch"
export PATH="$work/bin:$PATH" XDG_CACHE_HOME="$work/cache"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$work/videos"
"$make_sample" clip.avi 40 >/dev/null
ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x120:rate=30 -frames:v 60 -c:v libx264 -g 15 -bf 3 phone.mp4
ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 400 -c:v libx264 -g 25 -bf 2 long.avi
printf '%s\n' clip.avi phone.mp4 > videos.txt
mkdir -p "$work/ref" "$work/ref-long"
avi2orv-batch --quiet clip.avi phone.mp4 long.avi "$work/ref"
avi2orv-batch --quiet --manifest "$work/long.csv" long.avi "$work/ref-long"
# The same as the engines' tasks name the video.
sed "s|,long.avi,|,$work/videos/long.avi,|" "$work/long.csv" > "$work/long-by-path.csv"

# Rows without the files' sizes and times, which differ from run to run.
rows() { awk '{ sub(/,[0-9]+,[0-9]+$/, ""); print }' "$@"; }
check() {  # label frames reference [joined manifest [its reference]]
  diff -r "$2" "$3" >/dev/null || fail "$1: the frames differ from one run's: $(diff -rq "$2" "$3" | head -n 3)"
  [[ -z $(find "$2" -name '.*' -type f) ]] || fail "$1: temporary files left"
  if [[ -n ${4:-} ]]; then
    diff <(rows "$4") <(rows "${5:-$work/long.csv}") >/dev/null || fail "$1: the joined manifest is not one run's"
  fi
}

# The README's lines, from the code block of its section.
awk '/^## / { on = ($0 == "## Many files, many machines") } on && /^    / { print substr($0, 5) }' "$readme" > "$work/readme.sh"
grep -q '^parallel .*:::: videos.txt$' "$work/readme.sh" && grep -q '^parallel .*--shard {}/6 ' "$work/readme.sh" ||
  fail "README: no parallel lines found"
mkdir "$work/run" && cp "$work"/videos/{clip.avi,phone.mp4,long.avi,videos.txt} "$work/run/"
cd "$work/run"
setsid bash "$work/readme.sh" >"$work/stopped.log" 2>&1 &
group=$!
sleep "0.$((RANDOM % 6 + 3))"
kill -TERM -- "-$group" 2>/dev/null || true
wait "$group" 2>/dev/null || true
stopped=$(find frames -name '*.jpg' 2>/dev/null | wc -l)
bash "$work/readme.sh" >"$work/again.log" 2>&1 || fail "README: the lines failed when run again: $(tail -n 3 "$work/again.log")"
check "README" frames "$work/ref" <(awk 'FNR > 1 || NR == 1' $(seq -f manifests/%g.csv 0 5))
echo "README: stopped with $stopped of 500 files, then run to the end"

# The Slurm array: first index, last index, step.
script=$examples/slurm/avi2orv-shards.sbatch
for array in "0 3 1" "1 6 1" "0 12 3"; do
  read -r min max step <<<"$array"
  out=$work/slurm-$min-$max-$step
  mkdir -p "$out/frames"
  count=$(((max - min) / step + 1))
  for ((id = min; id <= max; id += step)); do
    env SLURM_ARRAY_JOB_ID=77 SLURM_ARRAY_TASK_ID=$id SLURM_ARRAY_TASK_MIN=$min SLURM_ARRAY_TASK_MAX=$max \
      SLURM_ARRAY_TASK_STEP=$step SLURM_ARRAY_TASK_COUNT=$count SLURM_CPUS_PER_TASK=2 \
      bash "$script" "$work/videos/long.avi" "$out/frames" "$out/manifests" || fail "Slurm task $id of $array failed"
  done
  check "Slurm --array=$min-$max:$step" "$out/frames" "$work/ref-long" \
    <(awk 'FNR > 1 || NR == 1' $(seq -f "$out/manifests/shard-%g.csv" 0 $((count - 1)))) "$work/long-by-path.csv"
done

# The Kubernetes indexed Job: its command, and the variables it sets.
job=$examples/kubernetes/avi2orv-shards.yaml
grep -q '^  completionMode: Indexed$' "$job" || fail "Kubernetes: not an indexed Job"
completions=$(awk '$1 == "completions:" { print $2 }' "$job")
shards=$(awk '$2 == "name:" && $3 == "SHARDS" { getline; gsub(/"/, "", $2); print $2 }' "$job")
[[ -n $completions && $completions == "$shards" ]] || fail "Kubernetes: completions $completions but SHARDS $shards"
command=$(awk '/^ *- >-$/ { on = 1; indent = index($0, "-"); next }
               on { match($0, /^ */); if (RLENGTH < indent) { on = 0; next }; sub(/^ +/, ""); text = text (text ? " " : "") $0 }
               END { print text }' "$job")
[[ $command == *'$JOB_COMPLETION_INDEX/$SHARDS'* ]] || fail "Kubernetes: the command does not take its shard: $command"
out=$work/kubernetes
mkdir -p "$out/frames"
for ((index = 0; index < completions; index++)); do
  env JOB_COMPLETION_INDEX=$index SHARDS=$shards VIDEO="$work/videos/long.avi" FRAMES="$out/frames" \
    MANIFESTS="$out/manifests" sh -c "$command" || fail "Kubernetes: pod $index failed"
done
check "Kubernetes" "$out/frames" "$work/ref-long" \
  <(awk 'FNR > 1 || NR == 1' $(seq -f "$out/manifests/shard-%g.csv" 0 $((completions - 1)))) "$work/long-by-path.csv"

echo "$failures failures"
(( failures == 0 ))
