#!/usr/bin/env bash
# The package's data as Debian's validators see it: the desktop entry, the
# AppStream metadata, the manual pages (rendered with warnings on, as lintian
# does), the icon's PNGs against its SVG, and the version each file names.
# usage: metadata_test.sh PACKAGING_DIR VERSION
set -euo pipefail
dir=$(realpath "$1")
version=$2

source "$(dirname "$0")/../support/real_window.sh"
require_tools desktop-file-validate appstreamcli man rsvg-convert compare
make_work

failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

desktop-file-validate "$dir/avi2orv.desktop" || fail "desktop entry"

# The component id is the program's name, like the desktop entry's. AppStream
# prefers a reverse domain name, which needs a domain the project owns.
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$dir/avi2orv.metainfo.xml" ||
  fail "AppStream metadata"
grep -q "<release version=\"$version\"" "$dir/avi2orv.metainfo.xml" || fail "AppStream metadata: no release $version"
head -n 1 "$dir/changelog" | grep -q "^avi2orv ($version) " || fail "changelog: the latest entry is not $version"

for page in "$dir"/man/*.1; do
  name=$(basename "$page")
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$name: $warnings"
  grep -q "^\.TH .* \"avi2orv $version\"" "$page" || fail "$name: its header does not name avi2orv $version"
done

# The PNGs are kept in the tree (packaging/icons/render.sh makes them).
for size in 48 256; do
  rsvg-convert -w "$size" -h "$size" "$dir/icons/avi2orv.svg" -o "$work/$size.png"
  [[ $(identify -format '%wx%h' "$dir/icons/avi2orv-$size.png") == "${size}x$size" ]] ||
    fail "avi2orv-$size.png is not $size pixels square"
  # RMSE prints "absolute (normalised)"; a fresh rendering may differ by rounding.
  difference=$(compare -metric RMSE "$work/$size.png" "$dir/icons/avi2orv-$size.png" null: 2>&1 || true)
  awk -v d="$difference" 'BEGIN { gsub(/.*\(|\).*/, "", d); exit !(d + 0 < 0.01) }' ||
    fail "avi2orv-$size.png differs from the SVG ($difference): run packaging/icons/render.sh"
done

if ((failed)); then echo "$failed check(s) failed"; exit 1; fi
echo "every check passed"
