#!/usr/bin/env bash
# The fuzzing step of CI as it runs, timed: each libFuzzer target ($TARGETS,
# fuzz_avi and fuzz_format unless told) on the seed corpus that scripts/fuzz.sh
# gives it, for $SECONDS_EACH seconds, both sides pinned to the one core
# $ONE_CORE. The peer is the same target planning its threads for the
# machine's cores ($PEER_CORES, all of them unless told), as fuzz_avi did
# before it planned for one. Runs a second are medians of $RUNS runs, the two
# sides taking turns; the ratio is ours over the peer's. Then the coverage of
# the project's own code that our last run of each target reached: the edges
# of each file of the decoding core and of the AVI library, as libFuzzer counts
# them when it replays the corpus that run left.
#   ONE_CORE=0 RUNS=3 SECONDS_EACH=60 TARGETS=fuzz_avi bench/fuzz/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
one=${ONE_CORE:-0}
runs=${RUNS:-3}
seconds=${SECONDS_EACH:-60}
peer_cores=${PEER_CORES:-$(nproc --all)}
targets=${TARGETS:-fuzz_avi fuzz_format}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAVI2ORV_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_avi fuzz_format make_fuzz_corpus >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds-fuzz_avi"
build-fuzz/bin/make_fuzz_corpus "$work/seeds-fuzz_avi"
fuzz/make_format_corpus.sh "$work/seeds-fuzz_avi" "$work/seeds-fuzz_format"
cp fuzz/regressions/* "$work/seeds-fuzz_avi"/

# The target ($1) as scripts/fuzz.sh runs it, planning for $2 cores, on core $one.
target_on_one_core() {
  local target=$1 cores=$2
  shift 2
  env -u HOME -u XDG_CACHE_HOME AVI2ORV_CORES="$cores" taskset -c "$one" build-fuzz/bin/"$target" "$@"
}

# One fuzzing run from the seeds; its corpus stays in $work/corpus-TARGET-SIDE.
# Prints its runs a second, of the clock and of the processor time it had:
# on a machine busy with other work the core is not all its own. The time
# limit is one that a slow input of the peer's stays inside: a limit met would
# end a run early.
fuzz_run() {  # target side cores
  local corpus=$work/corpus-$1-$2 log=$work/$1-$2.log
  rm -rf "$corpus" && cp -r "$work/seeds-$1" "$corpus"
  /usr/bin/time -o "$work/cpu" -f '%U %S' env -u HOME -u XDG_CACHE_HOME AVI2ORV_CORES="$3" taskset -c "$one" \
    build-fuzz/bin/"$1" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=100 -max_len=262144 \
    -artifact_prefix="$work/" -print_final_stats=1 "$corpus" >"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; echo "FAIL: $1 ($2) found a fault" >&2; exit 1; }
  grep -o 'slowest_unit_time_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' >>"$work/$1-$2.slowest"
  local runs
  runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  awk -v runs="$runs" -v wall="$(grep -o 'average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')" \
    '{ printf "%d/%d\n", wall, runs / ($1 + $2) }' "$work/cpu"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The medians of the clock's and of the processor's figures, and their ratios.
medians() {  # ours... -- peers...
  local o=() p=() side=o x
  for x in "$@"; do
    if [[ $x == -- ]]; then side=p; elif [[ $side == o ]]; then o+=("$x"); else p+=("$x"); fi
  done
  local ow oc pw pc
  ow=$(printf '%s\n' "${o[@]}" | cut -d/ -f1 | median); oc=$(printf '%s\n' "${o[@]}" | cut -d/ -f2 | median)
  pw=$(printf '%s\n' "${p[@]}" | cut -d/ -f1 | median); pc=$(printf '%s\n' "${p[@]}" | cut -d/ -f2 | median)
  echo "runs a second of the clock: $ow planning for 1 core, $pw planning for $peer_cores, ratio" \
    "$(awk -v a="$ow" -v b="$pw" 'BEGIN { printf "%.2f", a / b }');" \
    "of processor time: $oc and $pc, ratio $(awk -v a="$oc" -v b="$pc" 'BEGIN { printf "%.2f", a / b }')"
}

# Edges per file of the project's own code, from libFuzzer's per-function counts.
coverage() {  # target
  target_on_one_core "$1" 1 -runs=0 -print_coverage=1 "$work/corpus-$1-ours" 2>&1 |
    awk -v root="$(pwd)/" '
      /^(UN)?COVERED_FUNC:/ {
        split($5, e, "/"); file = $NF; sub(/:[0-9]+$/, "", file)
        if (index(file, root "platform/") != 1) next
        file = substr(file, length(root) + 1); covered[file] += e[1]; total[file] += e[2]
      }
      END {
        for (f in total) { printf "%6d of %6d  %s\n", covered[f], total[f], f; c += covered[f]; t += total[f] }
        printf "%6d of %6d  edges of the project'"'"'s own code\n", c, t
      }' | sort -k4
}

for target in $targets; do
  ours=() peers=()
  for _ in $(seq "$runs"); do
    ours+=("$(fuzz_run "$target" ours 1)")
    peers+=("$(fuzz_run "$target" peer "$peer_cores")")
  done
  echo "$target on core $one, $seconds s a run, medians of $runs (each run clock/processor: ${ours[*]}" \
    "planning for 1 core, ${peers[*]} for $peer_cores)"
  medians "${ours[@]}" -- "${peers[@]}"
  echo "slowest input of each run (s): $(tr '\n' ' ' <"$work/$target-ours.slowest")planning for 1 core," \
    "$(tr '\n' ' ' <"$work/$target-peer.slowest")planning for $peer_cores"
  coverage "$target"
done
