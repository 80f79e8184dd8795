#!/usr/bin/env bash
# Tries the Debian package as a user of a fresh Debian 12 would: apt installs it
# (with the libraries it depends on, from the archive) into a minimal root with
# no build tools; the installed avi2orv shows its window under Xvfb and Alt+X
# ends it; the installed avi2orv-make-sample writes a clip and the installed
# avi2orv-batch converts it; apt removes the package, and /usr holds exactly the
# files it held before the package came.
#
# usage: scripts/package-check.sh DEB [ROOT]
#   ROOT  a fresh minimal Debian 12 root, left in place (proc, sys, dev and the X
#         socket are mounted for the check unless already mounted, and unmounted
#         after). Without it the check unpacks one of its own from
#         /var/tmp/avi2orv-fresh/bookworm-minbase.tar (made first with
#         debootstrap --variant=minbase from the host's mirror when missing: the
#         tar holds the root's contents, ./bin, ./etc, ...) and removes it after.
# Runs as root (chroot, mount). Installs on this machine what is missing of its
# tools: Xvfb, xdotool, debootstrap. Exit status 0 when every check passed.
set -euo pipefail
source "$(dirname "$0")/lib/fresh-root.sh"

[[ $# -ge 1 && $# -le 2 ]] || { sed -n '9,17p' "$0" >&2; exit 2; }
deb=$(realpath "$1")
given_root=${2:+$(realpath "$2")}
[[ $(id -u) -eq 0 ]] || { echo "package-check: must run as root (chroot, mount)" >&2; exit 2; }
install_host_tools xvfb xdotool debootstrap
for tool in Xvfb xdotool dpkg-deb chroot; do
  command -v "$tool" >/dev/null || { echo "package-check: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d /var/tmp/avi2orv-package-check.XXXXXX)
xvfb_pid=
stop_xvfb() {
  [[ -n $xvfb_pid ]] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}
finish() {
  local status=$?
  stop_xvfb
  unmount_ours
  [[ -n ${own_root:-} ]] && remove_root "$own_root"
  rm -rf --one-file-system "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

if [[ -n $given_root ]]; then
  root=$given_root
else
  own_root=$work/root
  unpack_fresh_root "$own_root"
  root=$own_root
fi
[[ -x $root/usr/bin/apt-get ]] || { echo "package-check: $root is no Debian root" >&2; exit 2; }

step() { echo "== $*"; }
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
inside() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
user_command=()  # runs a command as the root's user avi2orv-check (set when it exists)
as_user() { "${user_command[@]}" "$@"; }
usr_files() { (cd "$root" && find usr -xdev | LC_ALL=C sort); }

# The installed avi2orv, run by a user of the root on the host's Xvfb (its
# socket bound into the root; xdotool drives it from the host): the main window
# with its title, the AVI library bound from the private folder, Alt+X ends it.
check_window() {
  local title="NEMBRA AVI Interface V1.01 [for Orvanta]" display pid win="" library="" status=0
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  display=:$(head -n 1 "$work/display")
  # The server answers before the program is started, so that a server that did
  # not come up is not taken for a program that shows no window.
  for _ in $(seq 100); do DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 ||
    { fail "no Xvfb answers on display '$display'"; cat "$work/xvfb.log"; return; }
  bind_into "$root" /tmp/.X11-unix
  # chroot and env replace themselves by the program: $! is its process.
  "${user_command[@]}" DISPLAY="$display" QT_QPA_PLATFORM=xcb /usr/bin/avi2orv >"$work/avi2orv.log" 2>&1 &
  pid=$!
  for _ in $(seq 150); do
    win=$(DISPLAY=$display xdotool search --onlyvisible --name "NEMBRA AVI Interface" 2>/dev/null | head -n 1 || true)
    [[ -n $win ]] && break
    sleep 0.1
  done
  if [[ -z $win ]]; then
    fail "the installed avi2orv shows no main window on $display"; cat "$work/avi2orv.log" "$work/xvfb.log"
    kill "$pid" 2>/dev/null || true
    return
  fi
  [[ $(DISPLAY=$display xdotool getwindowname "$win") == "$title" ]] ||
    fail "window title: $(DISPLAY=$display xdotool getwindowname "$win")"
  library=$(awk '/libavifil32/ { print $6; exit }' "/proc/$pid/maps" 2>/dev/null || true)
  [[ $library == */usr/lib/avi2orv/libavifil32.so ]] || fail "the installed avi2orv bound '$library'"
  sleep 0.5
  DISPLAY=$display xdotool windowfocus --sync "$win" key alt+x
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "Alt+X did not end the installed avi2orv"; kill "$pid"
  fi
  wait "$pid" || status=$?
  ((status == 0)) || fail "the installed avi2orv ended with status $status"
}

# The installed avi2orv-make-sample writes a clip; the installed avi2orv-batch
# prints the package's version, reads the clip and writes ten whole JPEGs of it.
check_batch() {
  local version=$1 home=$root/home/avi2orv-check file
  [[ $(as_user avi2orv-batch --version) == "avi2orv-batch $version" ]] ||
    fail "avi2orv-batch --version: $(as_user avi2orv-batch --version)"
  as_user sh -c 'cd && mkdir -p frames && avi2orv-make-sample clip.avi 30 &&
    avi2orv-batch --quiet --in 5 --out 14 clip.avi frames' || fail "the installed avi2orv-batch failed"
  [[ $(as_user avi2orv-batch --info /home/avi2orv-check/clip.avi | head -n 1) == "frames: 30" ]] ||
    fail "avi2orv-batch --info: $(as_user avi2orv-batch --info /home/avi2orv-check/clip.avi)"
  [[ $(ls "$home/frames" | tr '\n' ' ') == "$(printf 'clip%05d.jpg ' $(seq 0 9))" ]] ||
    fail "avi2orv-batch wrote: $(ls "$home/frames" | tr '\n' ' ')"
  for file in "$home"/frames/*.jpg; do
    [[ $(head -c 3 "$file" | od -An -tx1 | tr -d ' ') == ffd8ff && $(tail -c 2 "$file" | od -An -tx1 | tr -d ' ') == ffd9 ]] ||
      fail "$(basename "$file") is no whole JPEG"
  done
}

mount_for_chroot "$root"
[[ -s $root/etc/resolv.conf ]] || cp /etc/resolv.conf "$root/etc/resolv.conf"

step "a root without build tools"
tools=$(inside sh -c 'for t in cc gcc g++ c++ cmake make ninja; do command -v $t; done' || true)
[[ -z $tools ]] || { echo "package-check: $root has build tools: $tools" >&2; exit 2; }

step "the package's dependencies from the archive"
inside apt-get update -qq
inside apt-get satisfy -y -qq --no-install-recommends "$(dpkg-deb --field "$deb" Depends)" >"$work/satisfy.log" ||
  { cat "$work/satisfy.log"; exit 1; }
usr_files >"$work/usr-before"

step "apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
inside apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }
rm "$root/tmp/$(basename "$deb")"
version=$(dpkg-deb --field "$deb" Version)
[[ $(inside dpkg-query -W -f '${Status} ${Version}' avi2orv) == "install ok installed $version" ]] ||
  fail "dpkg does not list avi2orv $version as installed"

step "the installed programs at work"
inside sh -c 'id avi2orv-check >/dev/null 2>&1 || useradd --create-home avi2orv-check'
inside install -d -m 0700 -o avi2orv-check -g avi2orv-check /tmp/avi2orv-check-run
user_command=(chroot --userspec="$(inside id -u avi2orv-check):$(inside id -g avi2orv-check)" "$root"
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/avi2orv-check XDG_RUNTIME_DIR=/tmp/avi2orv-check-run)
check_window
stop_xvfb
check_batch "$version"

step "apt remove avi2orv"
inside apt-get remove -y -qq avi2orv >"$work/remove.log" || { cat "$work/remove.log"; exit 1; }
[[ -z $(inside dpkg-query -W -f '${Status}' avi2orv 2>/dev/null | grep -v not-installed || true) ]] ||
  fail "avi2orv is still known to dpkg: $(inside dpkg-query -W -f '${Status}' avi2orv)"
usr_files >"$work/usr-after"
left=$(diff "$work/usr-before" "$work/usr-after" || true)
[[ -z $left ]] || fail "/usr differs from before the package:"$'\n'"$left"

if ((failed)); then echo "$failed check(s) failed"; exit 1; fi
echo "package check: 1 passed, 0 failed"
