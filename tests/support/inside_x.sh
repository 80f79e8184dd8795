# For the scripts that run inside the X server (Xvfb) and drive the program with
# xdotool: sourced by them after `set -euo pipefail`.

# Starts the program in $work/start with the settings folder $work/config; sets
# $pid, and the program is ended when the script ends.
start_program() {
  local program=$1
  cd "$work/start"
  XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/config/run QT_QPA_PLATFORM=xcb "$program" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
}

# The first visible window whose name matches; empty when there is none.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }

# Waits for a window whose name matches and prints its id; fails after 10 s.
find_window() {
  local found=
  for _ in $(seq 100); do
    found=$(visible "$1")
    [[ -n $found ]] && { echo "$found"; return; }
    sleep 0.1
  done
  echo "FAIL: no window named $1" >&2
  return 1
}

# A click at client coordinates of a window.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
# Keys go to the window that has the input focus.
keys() { xdotool key --delay 60 "$@"; sleep 0.3; }

# Waits up to 5 s for the program to end; true when it did.
program_ended() {
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
