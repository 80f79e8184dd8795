#!/usr/bin/env bash
# Whether two builds give the same frames byte for byte: frame_hashes of each
# (built in two fuzzing build folders, target frame_hashes) over the seeds
# scripts/fuzz.sh gives the fuzz targets and over the files of any further
# folders (a corpus a fuzzing run left), one process a file, both decoding on
# one thread; prints the files whose hashes differ (named by the folder's
# number, the seeds being 1 and 2, and the file's name) and exits 1 when any
# do. A file whose frames differ between two runs of the same build shows here
# too: run the old build against itself to tell.
#   bench/fuzz/same_frames.sh OLD/build-fuzz NEW/build-fuzz [FOLDER...]
set -euo pipefail
cd "$(dirname "$0")/../.."
old=$(realpath "$1") new=$(realpath "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/seeds"
"$old"/bin/make_fuzz_corpus "$work/seeds" >/dev/null
fuzz/make_format_corpus.sh "$work/seeds" "$work/seeds-format" >/dev/null
cp fuzz/regressions/* "$work/seeds"/
n=0
for folder in "$work/seeds" "$work/seeds-format" "$@"; do
  n=$((n + 1))
  for f in "$folder"/*; do cp "$f" "$work/in/$n-$(basename "$f")"; done
done
hashes() {  # build out
  mkdir -p "$2"
  (cd "$work/in" && ls) | xargs -P "$(nproc)" -I{} sh -c \
    "cd '$work/in' && env -u HOME -u XDG_CACHE_HOME AVI2ORV_CORES=1 '$1/bin/frame_hashes' '{}' >'$2/{}' 2>/dev/null"
}
hashes "$old" "$work/old"
hashes "$new" "$work/new"
frames=$(cat "$work/old"/* | wc -l)
if differing=$(diff -rq "$work/old" "$work/new"); then
  echo "same frames: $(ls "$work/in" | wc -l) files, $frames frames asked for"
else
  echo "$differing" | sed "s|^Files $work/old/||; s| and .*||"
  echo "frames differ in $(echo "$differing" | wc -l) of $(ls "$work/in" | wc -l) files"
  exit 1
fi
