# Common ground of the tests that run the program in a real X server (Xvfb).
# Sourced by them; sets nothing else.

# Skips the test (CTest's exit code 77) when one of the tools is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# $work: a fresh folder, removed when the test ends.
make_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# Inside the X server: the id of the first visible window whose title matches,
# once it is there (10 s at most); fails with a message otherwise.
window_named() {
  local w=
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [[ -n $w ]] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "FAIL: no window $1" >&2
  return 1
}

# Waits up to 10 s for process $1 to end; fails saying what should have ended it.
ended_by() {
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || { wait "$1" || true; return 0; }
    sleep 0.1
  done
  echo "FAIL: $2 did not end the program" >&2
  kill "$1"
  return 1
}
