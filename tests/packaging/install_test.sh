#!/usr/bin/env bash
# What `cmake --install` lays out under the prefix /usr, as the package holds
# it: exactly the expected files; the AVI library only in the private folder,
# found through the program's run path; no run path that makes the loader
# search the current folder (installed or in the build tree); and the installed
# programs at work: the window's program binds the library, the sample maker and
# the batch converter write a clip and its stills.
# usage: install_test.sh CMAKE BUILD_DIR VERSION
set -euo pipefail
cmake=$1
build=$(realpath "$2")
version=$3

source "$(dirname "$0")/../support/real_window.sh"
require_tools readelf
make_work
unset LD_LIBRARY_PATH

failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

root=$work/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >/dev/null

expected="usr/bin/avi2orv
usr/bin/avi2orv-batch
usr/bin/avi2orv-make-sample
usr/lib/avi2orv/avi2orv-batch-converter
usr/lib/avi2orv/libavifil32.so
usr/share/applications/avi2orv.desktop
usr/share/doc/avi2orv/changelog.gz
usr/share/doc/avi2orv/copyright
usr/share/icons/hicolor/256x256/apps/avi2orv.png
usr/share/icons/hicolor/48x48/apps/avi2orv.png
usr/share/icons/hicolor/scalable/apps/avi2orv.svg
usr/share/man/man1/avi2orv-batch.1.gz
usr/share/man/man1/avi2orv-make-sample.1.gz
usr/share/man/man1/avi2orv.1.gz
usr/share/metainfo/avi2orv.metainfo.xml"
found=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[[ $found == "$(LC_ALL=C sort <<<"$expected")" ]] || fail "installed files:"$'\n'"$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$found") || true)"

runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
[[ $(runpath "$root/usr/bin/avi2orv") == '$ORIGIN/../lib/avi2orv' ]] ||
  fail "usr/bin/avi2orv: run path '$(runpath "$root/usr/bin/avi2orv")'"
for elf in usr/bin/avi2orv-batch usr/lib/avi2orv/avi2orv-batch-converter usr/bin/avi2orv-make-sample usr/lib/avi2orv/libavifil32.so; do
  [[ -z $(readelf -d "$root/$elf" | grep -E '\((RPATH|RUNPATH)\)') ]] || fail "$elf has a run path"
done

# Each program runs in a folder of its own with the loader's trace on. An empty
# entry in a run path (CMake pads build-tree run paths with them when it patches
# the files at install) makes the loader try that folder for libraries.
mkdir -p "$work/elsewhere" "$work/config/run"
chmod 700 "$work/config/run"
traced=(env -C "$work/elsewhere" LD_DEBUG=libs "LD_DEBUG_OUTPUT=$work/trace" "XDG_CONFIG_HOME=$work/config"
        "XDG_RUNTIME_DIR=$work/config/run" QT_QPA_PLATFORM=offscreen)
check_trace() {
  local tried
  tried=$(cat "$work"/trace.* 2>/dev/null | grep -m 1 -E 'trying file=[^/]' || true)
  rm -f "$work"/trace.*
  [[ -z $tried ]] || fail "$1 looks for libraries in the current folder: $tried"
}
for program in "$root/usr/bin/avi2orv-batch" "$root/usr/bin/avi2orv-make-sample" \
               "$build/bin/avi2orv-batch" "$build/bin/avi2orv-make-sample"; do
  "${traced[@]}" "$program" --version >/dev/null 2>&1 || true
  check_trace "$program"
done

# The window's program binds the AVI library at its start, before any window.
bound_library() {
  local pid library=
  "${traced[@]}" "$1" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    library=$(awk '/libavifil32/ { print $6; exit }' "/proc/$pid/maps" 2>/dev/null || true)
    [[ -n $library ]] && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$library"
}
# Both take it from the private folder beside bin/ (in the build tree a link to
# the library in bin/).
for program in "$root/usr/bin/avi2orv" "$build/bin/avi2orv"; do
  library=$(bound_library "$program")
  check_trace "$program"
  [[ $library == "$(realpath "$(dirname "$program")/../lib/avi2orv/libavifil32.so")" ]] ||
    fail "$program bound '$library'"
done

[[ $("$root/usr/bin/avi2orv-batch" --version) == "avi2orv-batch $version" ]] ||
  fail "avi2orv-batch --version: $("$root/usr/bin/avi2orv-batch" --version)"
mkdir -p "$work/frames"
"$root/usr/bin/avi2orv-make-sample" "$work/clip.avi" 12
"$root/usr/bin/avi2orv-batch" --quiet --in 3 --out 7 "$work/clip.avi" "$work/frames"
[[ $(ls "$work/frames" | tr '\n' ' ') == "clip00000.jpg clip00001.jpg clip00002.jpg clip00003.jpg clip00004.jpg " ]] ||
  fail "the installed avi2orv-batch wrote: $(ls "$work/frames" | tr '\n' ' ')"

if ((failed)); then echo "$failed check(s) failed"; exit 1; fi
echo "every check passed"
