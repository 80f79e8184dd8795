# Common ground of the tests that run the program in a real X server (Xvfb).
# Sourced by them; sets nothing else.

# Fails the test when one of the tools is missing: `scripts/setup-debian.sh --test`
# installs them all, and a test left out would pass unseen.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup-debian.sh --test)"; exit 1; }
  done
}

# $work: a fresh folder, removed when the test ends.
make_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}
