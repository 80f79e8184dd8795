#!/usr/bin/env bash
# avi2orv-make-sample's command line: --help and -h print the usage, an option
# it does not know is refused; neither writes a file. A FILE and a count write
# an AVI of that many frames.
# usage: make_sample_test.sh MAKE_SAMPLE AVI2ORV_BATCH
set -euo pipefail
make_sample=$(realpath "$1")
batch=$(realpath "$2")

source "$(dirname "$0")/../support/real_window.sh"
make_work
cd "$work"

failures=0
check() {
  if [[ $2 == 1 ]]; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

for option in --help -h; do
  status=0
  out=$("$make_sample" "$option") || status=$?
  check "$option: exit 0, usage on stdout" "$([[ $status == 0 && $out == usage:* ]] && echo 1 || echo 0)"
done
status=0
"$make_sample" --frames 3 2>"$work/err" || status=$?
check "an unknown option: exit 2, usage on stderr" "$([[ $status == 2 && $(cat "$work/err") == usage:* ]] && echo 1 || echo 0)"
check "no file written for an option" "$([[ -z $(ls -A "$work" | grep -v '^err$') ]] && echo 1 || echo 0)"

"$make_sample" clip.avi 7
check "clip.avi of 7 frames" "$("$batch" --info clip.avi | grep -qx 'frames: 7' && echo 1 || echo 0)"

echo "$(( 5 - failures )) passed, $failures failed"
(( failures == 0 ))
