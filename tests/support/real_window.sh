# Common ground of the tests that run the program in a real X server (Xvfb).
# Sourced by them, and by the scripts they run inside the X server.

# Fails the test when one of the tools is missing: `scripts/setup-debian.sh --test`
# installs them all, and a test left out would pass unseen.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup-debian.sh --test)"; exit 1; }
  done
}

# Runs a command in an X server of its own (Xvfb, 1024x768, 24 bits) with
# DISPLAY set to it, and ends the server afterwards; the command's exit status
# is the function's. The server picks a free display number itself
# (-displayfd), so tests that start at the same moment never take one number,
# as xvfb-run -a can when two of them look for a free one at once. A server
# that cannot be reached once it has said its number (another one ending at
# that moment can take its socket away) is replaced by a new one.
in_xvfb() {
  local ready server display status=0 attempt
  for attempt in 1 2 3; do
    display=
    ready=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ready" 2>/dev/null &
    server=$!
    for _ in $(seq 100); do
      display=$(head -n 1 "$ready")
      [[ -n $display ]] && break
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    rm -f "$ready"
    [[ -n $display ]] && DISPLAY=:$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    display=
  done
  if [[ -z $display ]]; then
    echo "FAIL: Xvfb did not start" >&2
    return 1
  fi
  DISPLAY=:$display "$@" || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  return $status
}

# $work: a fresh folder, removed when the test ends.
make_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# The program's settings folder $work/config, with its runtime folder private
# to it, and a settings file that points "AVI Files Dir" at $1 and, when $2 is
# given, the frames folder at $2, as a user's earlier run would.
make_settings() {
  mkdir -p "$work/config/run"
  chmod 700 "$work/config/run"
  if (( $# > 1 )); then
    printf '[Default]\nAVIDir=%s\nNMBDir=%s/\n' "$1" "$2"
  else
    printf '[Default]\nAVIDir=%s\n' "$1"
  fi > "$work/config/avi2orv.ini"
}

# Starts the program ($1) in the X server with the settings folder and runtime
# folder of $work/config, in the folder it is started from; sets $pid, and
# kills the program if the session ends before it does. Other variables of
# the environment, or other values of those, may follow the program as NAME=value.
start_program() {
  local program=$1
  shift
  env XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/config/run" QT_QPA_PLATFORM=xcb "$@" "$program" &
  pid=$!
  trap 'kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true' EXIT
}

# The first visible window whose name matches $1, waited for up to 10 s.
find_window() {
  local found=
  for _ in $(seq 100); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [[ -n $found ]] && { echo "$found"; return; }
    sleep 0.1
  done
  echo "FAIL: no window named $1" >&2
  exit 1
}

# Alt+X to the window with the input focus: the program ($pid) must end.
exit_by_alt_x() {
  xdotool key alt+x
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then echo "FAIL: Alt+X did not end the program" >&2; exit 1; fi
  wait "$pid"
}

# check DESCRIPTION 1|0 counts a check; report ends the test with the counts.
passes=0 failures=0
check() {
  if [[ $2 == 1 ]]; then echo "ok: $1"; passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
report() {
  echo "$passes passed, $failures failed"
  (( failures == 0 ))
}
