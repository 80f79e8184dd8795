#!/usr/bin/env bash
# The Debian package as CPack makes it from the build tree: its name, its
# control fields (the dependencies worked out by dpkg-shlibdeps), the version
# its avi2orv-batch prints, no maintainer scripts, and lintian's verdict: no
# error and no warning.
# usage: deb_test.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1
build=$(realpath "$2")
version=$3

source "$(dirname "$0")/../support/real_window.sh"
require_tools lintian dpkg-deb dpkg-shlibdeps file
make_work

failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$work/out/avi2orv_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { echo "FAIL: no $(basename "$deb"); CPack made: $(ls "$work/out")"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == avi2orv ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == video ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ -n $(field Description) ]] || fail "no Description"
for needed in libqt6widgets6 libavcodec libavformat libavfilter libswscale libzimg libjpeg62-turbo libc6 fonts-liberation2; do
  [[ $(field Depends) == *"$needed"* ]] || fail "Depends lacks $needed: $(field Depends)"
done

dpkg-deb --extract "$deb" "$work/root"
[[ $("$work/root/usr/bin/avi2orv-batch" --version) == "avi2orv-batch $version" ]] ||
  fail "the package's avi2orv-batch --version: $("$work/root/usr/bin/avi2orv-batch" --version)"

scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'inst$|rm$' || true)
[[ -z $scripts ]] || fail "maintainer scripts: $scripts"

lintian --fail-on error,warning "$deb" || fail "lintian"

if ((failed)); then echo "$failed check(s) failed"; exit 1; fi
echo "every check passed"
