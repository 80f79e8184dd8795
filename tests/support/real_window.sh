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
