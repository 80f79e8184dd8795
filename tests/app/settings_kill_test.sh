#!/usr/bin/env bash
# The settings save killed at random moments, many times over: SIGTERM makes the
# real program (offscreen) save its settings and end, and a SIGKILL follows it
# at once or a little later. The settings file must always be whole: either the
# old one or one of the save's steps, never cut short. A killed save may leave
# its temporary file; the next save must remove it.
# usage: settings_kill_test.sh AVI2ORV MAKE_SAMPLE   (RUNS=N kills, default 5)
set -euo pipefail
program=$(realpath "$1")
make_sample=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/real_window.sh"
make_work

mkdir -p "$work/avis" "$work/start" "$work/config/run"
chmod 700 "$work/config/run"
"$make_sample" "$work/avis/clip.avi" 5 >/dev/null
ini=$work/config/avi2orv.ini

# Starts the program and waits until its settings are loaded: the file list
# then stands in the stored AVI folder, and so does the process.
start() {
  (cd "$work/start" && XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/config/run QT_QPA_PLATFORM=offscreen \
     exec "$program" 2>/dev/null) &
  pid=$!
  for _ in $(seq 200); do
    [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == "$work/avis" ]] && return
    sleep 0.02
  done
  echo "FAIL: the program did not start"; exit 1
}

# Each save starts from a file with a long comment and one key, so that it
# rewrites the whole file once for every key it adds.
fresh() {
  { printf '[Default]\nAVIDir=%s\n' "$work/avis"; seq -f '; a note of the user, line %g' 300; } > "$ini"
}

# Whole: ends with a line end, the comment is all there, every other line a
# section header, a key=value line or blank, no key twice in a section.
whole() {
  [[ -s $ini && $(tail -c 1 "$ini" | od -An -c | tr -d ' ') == '\n' ]] || return 1
  (( $(grep -c '^; a note of the user, line ' "$ini") == 300 )) || return 1
  awk '/^\[[A-Za-z]+\]$/ { section = $0; next }
       /^[A-Za-z0-9]+=/ { key = section substr($0, 1, index($0, "=")); if (seen[key]++) exit 1; next }
       /^$/ || /^; a note of the user, line [0-9]+$/ { next }
       { exit 1 }' "$ini"
}

failures=0 broken=0 left=0 removed=0 landed=0
for _ in $(seq "${RUNS:-5}"); do
  fresh
  start
  kill -TERM "$pid"
  sleep "$(printf '0.%03d' $((RANDOM % 40)))"
  kill -KILL "$pid" 2>/dev/null && landed=$((landed + 1))
  { wait "$pid"; } 2>/dev/null || true
  whole || { broken=$((broken + 1)); echo "FAIL: cut short:"; cat "$ini"; }
  stale=$(find "$work/config" -maxdepth 1 -name '.avi2orv.ini.*' | wc -l)
  left=$((left + stale))
  # The next save, not killed, clears what the killed one left.
  start; kill -TERM "$pid"; { wait "$pid"; } 2>/dev/null || true
  whole || { broken=$((broken + 1)); echo "FAIL: cut short after a clean save"; }
  (( $(find "$work/config" -maxdepth 1 -name '.avi2orv.ini.*' | wc -l) == 0 )) || { echo "FAIL: temporary file kept"; failures=$((failures + 1)); }
  removed=$((removed + stale))
done
echo "${RUNS:-5} saves, $landed killed before the program had ended: $broken files cut short, $left temporary files left by a kill, $removed of them removed by the next save"
(( broken == 0 && failures == 0 ))
