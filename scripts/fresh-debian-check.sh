#!/usr/bin/env bash
# Tries the README's two commands as a newcomer would, each on a minimal Debian 12
# of its own (debootstrap --variant=minbase bookworm) where nothing was installed:
#   ./run.sh    must show the main window (looked for from outside, in an Xvfb of
#               this machine), which Alt+X then closes, and end cleanly;
#   ./test.sh   must pass;
# and then, with what ./test.sh built, the Debian package as a user would get it:
# `cmake --build build --target package` in the test root, and the .deb handed
# to scripts/package-check.sh on a third minimal root, one without build tools.
#   scripts/fresh-debian-check.sh [--worktree] [--keep]
#     --worktree   the checkout as it is now, uncommitted changes too (default: HEAD)
#     --keep       leave the roots in place for a look (their paths are printed)
# Needs root (it re-runs itself through sudo). The first run makes the minimal root
# (minutes; scripts/lib/fresh-root.sh); later runs unpack it from the cache
# (seconds). Prints what failed and exits non-zero then, keeping the logs in the
# folder it names.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) -eq 0 ]] || exec sudo "$0" "$@"
source scripts/lib/fresh-root.sh

copy_mode=; keep=
for arg in "$@"; do
  case $arg in
    --worktree) copy_mode=--worktree ;;
    --keep) keep=1 ;;
    *) echo "usage: $0 [--worktree] [--keep]" >&2; exit 2 ;;
  esac
done

title="NEMBRA AVI Interface V1.01 [for Orvanta]"
checkout=/root/avi2orv
window_wait=${FRESH_WINDOW_WAIT:-1800}
logs=$(mktemp -d /var/tmp/avi2orv-fresh-check.XXXXXX)
roots=(); pids=(); failures=(); root=; pid=; display=; xvfb=

cleanup() {
  local status=$? pid root
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for root in "${roots[@]}"; do
    if [[ -n $keep && -d $root ]]; then echo "kept: $root"; else drop_root "$root"; fi
  done
  if [[ $status -ne 0 && ${#failures[@]} -eq 0 ]]; then echo "FAILED: the check itself (see above)" >&2; fi
}
trap cleanup EXIT
trap 'echo "interrupted" >&2; exit 130' INT TERM

elapsed() { echo "$((SECONDS - $1)) s"; }
fail() { failures+=("$1"); echo "FAILED: $1" >&2; }

# A fresh root in $root; with --checkout, the checkout in it.
new_root() {
  mkdir -p "$fresh_cache"
  root=$(mktemp -d "$fresh_cache/root.XXXXXX")
  roots+=("$root")
  prepare_fresh_root "$root"
  [[ ${1:-} != --checkout ]] || copy_checkout_in "$root" "$checkout" $copy_mode
}

# Removes a root (unless --keep), keeping what its apt downloaded.
drop_root() {
  [[ -z $keep && -d $1 ]] || return 0
  keep_downloads "$1"
  remove_root "$1"
}

# COMMAND... in $root in the background, its output in LOG; sets pid.
run_inside() {
  local log=$1 x11=()
  shift
  if [[ $1 == --host-x11 ]]; then x11=(--host-x11); shift; fi
  run_in_root "${x11[@]}" "$root" "$@" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
}

# An Xvfb of this machine on a free display; sets display and xvfb.
start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -nolisten tcp -screen 0 1280x1024x24 >"$logs/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    for _ in $(seq 50); do
      [[ -S /tmp/.X11-unix/X$n ]] && { display=:$n; return 0; }
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb" 2>/dev/null || true
  done
  return 1
}

# The id of the main window on $display, or nothing.
main_window() {
  DISPLAY=$display xdotool search --name "^NEMBRA AVI Interface" 2>/dev/null | head -n 1 || true
}

# Waits up to SECONDS for $pid to end; true when it did.
ends_within() {
  local until=$((SECONDS + $1))
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < until)) || return 1
    sleep 0.2
  done
}

check_run() {
  local start=$SECONDS win='' name
  new_root --checkout
  start_xvfb || { fail "./run.sh: no Xvfb could start (see $logs/xvfb.log)"; return; }
  echo "./run.sh in $root, DISPLAY=$display (log: $logs/run.log)"
  run_inside "$logs/run.log" --host-x11 DISPLAY="$display" -- bash -c "cd $checkout && ./run.sh"
  while ((SECONDS - start < window_wait)) && kill -0 "$pid" 2>/dev/null; do
    win=$(main_window)
    [[ -n $win ]] && break
    sleep 1
  done
  if [[ -z $win ]]; then
    tail -n 40 "$logs/run.log" >&2
    if kill -0 "$pid" 2>/dev/null; then fail "./run.sh: no main window after $window_wait s"; else fail "./run.sh: ended without a main window"; fi
    kill "$pid" 2>/dev/null || true
  else
    name=$(DISPLAY=$display xdotool getwindowname "$win")
    [[ $name == "$title" ]] || fail "./run.sh: the main window's title is \"$name\""
    echo "./run.sh: main window after $(elapsed "$start")"
    sleep 1
    DISPLAY=$display xdotool windowfocus --sync "$win" key alt+x
    if ! ends_within 30; then
      fail "./run.sh: Alt+X did not end the program"
      kill "$pid" 2>/dev/null || true
    elif ! wait "$pid"; then
      tail -n 20 "$logs/run.log" >&2
      fail "./run.sh: the program ended with a failure"
    fi
  fi
  kill "$xvfb" 2>/dev/null || true
  drop_root "$root"
}

# ./test.sh in a fresh root; when it passes, the package built there and tried
# by scripts/package-check.sh on a root of its own.
check_test() {
  local start=$SECONDS test_root deb passed=''
  new_root --checkout
  test_root=$root
  echo "./test.sh in $root (log: $logs/test.log)"
  run_inside "$logs/test.log" -- bash -c "cd $checkout && ./test.sh"
  if wait "$pid"; then
    echo "./test.sh: passed in $(elapsed "$start")"
    passed=1
  else
    # ctest's lists of failed tests, or else the end of the log.
    awk '/^The following tests (FAILED|did not run)/ { shown = 1; print; on = 1; next }
         on && /^\t/ { print; next } { on = 0 } END { exit !shown }' "$logs/test.log" >&2 \
      || tail -n 60 "$logs/test.log" >&2
    fail "./test.sh: failed after $(elapsed "$start")"
  fi
  grep -E "tests passed|^fuzz:" "$logs/test.log" || true
  [[ -n $passed ]] || { drop_root "$test_root"; return; }

  start=$SECONDS
  echo "the package, built in $test_root (log: $logs/package.log)"
  run_inside "$logs/package.log" -- bash -c "cd $checkout && cmake --build build --target package"
  if ! wait "$pid"; then
    tail -n 30 "$logs/package.log" >&2
    fail "the package did not build"; drop_root "$test_root"; return
  fi
  deb=$(find "$test_root$checkout/build" -maxdepth 1 -name 'avi2orv_*.deb' | head -n 1)
  [[ -n $deb ]] || { fail "the package build made no build/avi2orv_*.deb"; drop_root "$test_root"; return; }
  cp "$deb" "$logs/"
  deb=$logs/$(basename "$deb")
  drop_root "$test_root"

  new_root
  echo "scripts/package-check.sh $(basename "$deb") in $root (log: $logs/package-check.log)"
  if scripts/package-check.sh "$deb" "$root" >"$logs/package-check.log" 2>&1; then
    echo "the package: installed, run and removed cleanly in $(elapsed "$start")"
  else
    grep -E '^(FAIL|package-check)' "$logs/package-check.log" >&2 || tail -n 30 "$logs/package-check.log" >&2
    fail "scripts/package-check.sh failed after $(elapsed "$start")"
  fi
  drop_root "$root"
}

started=$SECONDS
install_host_tools debootstrap xvfb xdotool dpkg
check_run
check_test
if [[ ${#failures[@]} -gt 0 ]]; then
  echo "fresh Debian check: $(elapsed "$started") in all; logs in $logs"
  printf 'FAILED: %s\n' "${failures[@]}" >&2
  exit 1
fi
rm -rf "$logs"
echo "fresh Debian check: both commands and the package work on a minimal Debian 12 ($(elapsed "$started") in all)"
