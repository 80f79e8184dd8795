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

# The folders of a conversion in $work: avis, frames, batch, start, and the
# settings folder config, whose file points the program at avis and frames, as a
# user's earlier run would.
make_run_folders() {
  mkdir -p "$work/avis" "$work/frames" "$work/batch" "$work/start" "$work/config/run"
  chmod 700 "$work/config/run"
  printf '[Default]\nAVIDir=%s\nNMBDir=%s/\n' "$work/avis" "$work/frames" > "$work/config/avi2orv.ini"
}
