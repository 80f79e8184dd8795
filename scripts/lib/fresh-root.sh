# shellcheck shell=bash
# Fresh minimal Debian 12 roots for the checks that need a machine with nothing
# on it, the mounts a chroot into one needs, and runs of a command inside one
# (the checkout copied in). Sourced; runs as root.
#
# The cache /var/tmp/avi2orv-fresh/bookworm-minbase.tar holds the contents of a
# root made by `debootstrap --variant=minbase bookworm` (./bin, ./etc, ...),
# packed with numeric owners. Whoever finds it missing makes it, under a lock,
# so that checks running side by side make it once.

fresh_cache=/var/tmp/avi2orv-fresh
fresh_tar=$fresh_cache/bookworm-minbase.tar

# The host's Debian mirror for bookworm, from its apt sources (deb822 or
# one-line form); the main Debian mirror when it names none.
host_mirror() {
  local mirror
  mirror=$(awk 'BEGIN { RS = ""; FS = "\n" }
    /(^|\n)Suites:([^\n]* )?bookworm( |\n|$)/ && /(^|\n)Types:[^\n]*deb( |\n|$)/ {
      for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); print u[2]; exit } }' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  [[ -n $mirror ]] || mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) break;
      if ($(i + 1) == "bookworm") { print $i; exit } }' /etc/apt/sources.list 2>/dev/null)
  echo "${mirror:-http://deb.debian.org/debian}"
}

# Unmounts everything mounted at or below $1, deepest first.
unmount_under() {
  local dir mount
  dir=$(realpath "$1")
  findmnt -rn -o TARGET | awk -v d="$dir" '$0 == d || index($0, d "/") == 1' | sort -r |
    while read -r mount; do umount "$mount" 2>/dev/null || umount -l "$mount"; done
}

# Removes a root: its mounts first, then its files, never crossing into another
# file system.
remove_root() {
  unmount_under "$1"
  rm -rf --one-file-system "$1"
}

make_fresh_tar() {
  local lock dir
  mkdir -p "$fresh_cache"
  exec {lock}>"$fresh_cache/bookworm-minbase.lock"
  flock "$lock"
  if [[ ! -s $fresh_tar ]]; then
    command -v debootstrap >/dev/null || { echo "fresh-root: debootstrap is not installed" >&2; return 1; }
    dir=$(mktemp -d "$fresh_cache/debootstrap.XXXXXX")
    echo "fresh-root: debootstrap --variant=minbase bookworm from $(host_mirror) (once; cached in $fresh_tar)" >&2
    if debootstrap --variant=minbase bookworm "$dir" "$(host_mirror)" >"$dir.log" 2>&1; then
      chmod 755 "$dir"
      tar -C "$dir" --numeric-owner -cf "$fresh_tar.partial" . && mv "$fresh_tar.partial" "$fresh_tar"
    else
      tail -n 20 "$dir.log" >&2
    fi
    remove_root "$dir"
    rm -f "$dir.log" "$fresh_tar.partial"
  fi
  flock -u "$lock"
  exec {lock}>&-
  [[ -s $fresh_tar ]]
}

# unpack_fresh_root DIR: a fresh root in DIR, from the cache.
unpack_fresh_root() {
  [[ -s $fresh_tar ]] || make_fresh_tar
  mkdir -p "$1"
  tar -C "$1" --numeric-owner -xpf "$fresh_tar"
  chmod 755 "$1"  # the root folder itself, whoever packed it
}

# mount_for_chroot ROOT: proc, sys and dev as a chroot needs them, each only if
# it is not mounted yet; unmount_ours undoes exactly these. dev and sys are
# bound with what is mounted below them, as slaves, so nothing mounted inside
# the root reaches the host.
ours=()
mount_for_chroot() {
  local root=$1
  if ! mountpoint -q "$root/proc"; then
    mount -t proc proc "$root/proc" && ours+=("$root/proc")
  fi
  local dir
  for dir in sys dev; do
    mountpoint -q "$root/$dir" && continue
    mount --rbind "/$dir" "$root/$dir" && ours+=("$root/$dir")
    mount --make-rslave "$root/$dir"
  done
}

# bind_into ROOT PATH: the host's PATH at the same place in ROOT.
bind_into() {
  mkdir -p "$1$2"
  mount --bind "$2" "$1$2" && ours+=("$1$2")
}

unmount_ours() {
  local i
  for ((i = ${#ours[@]} - 1; i >= 0; i--)); do
    umount -R "${ours[i]}" 2>/dev/null || umount -R -l "${ours[i]}"
  done
  ours=()
}

# install_host_tools PACKAGE...: those of the Debian packages missing on this
# machine, installed (the tools the checks drive from outside a root).
install_host_tools() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "fresh-root: installing on this machine: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >/dev/null
}

# prepare_fresh_root DIR: a fresh root in DIR that fetches its packages as this
# machine does: this machine's apt sources (one-line and deb822 files, with the
# keyrings they name) and name servers. Packages an earlier root downloaded are
# put in its apt cache as hard links: apt checks them against its index as it
# would a fresh download, and the download is all they save.
fresh_downloads=$fresh_cache/packages
prepare_fresh_root() {
  local root=$1 f key
  unpack_fresh_root "$root"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    cp "$f" "$root$f"
    for key in $(grep -ioE 'signed-by[=:] *[^] ]+' "$f" | sed -E 's/^[^=:]*[=:] *//'); do
      if [[ -f $key && ! -e $root$key ]]; then install -D -m 644 "$key" "$root$key"; fi
    done
  done
  mkdir -p "$fresh_downloads"
  find "$fresh_downloads" -name '*.deb' -exec ln -f -t "$root/var/cache/apt/archives" {} +
}

# keep_downloads ROOT: the packages ROOT's apt downloaded, kept for the next root.
keep_downloads() {
  [[ -d $1/var/cache/apt/archives ]] || return 0
  mkdir -p "$fresh_downloads"
  find "$1/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec ln -f -t "$fresh_downloads" {} +
}

# copy_checkout_in ROOT DIR [--worktree]: the checkout this file belongs to, in
# ROOT's DIR: HEAD through git archive, or with --worktree its files as they are
# now (untracked ones too, ignored ones not).
fresh_root_library=$(realpath "${BASH_SOURCE[0]}")
copy_checkout_in() {
  local root=$1 dir=$2 mode=${3:-}
  mkdir -p "$root$dir"
  (
    cd "$(dirname "$fresh_root_library")/../.." || exit
    if [[ $mode == --worktree ]]; then
      git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do if [[ -e $f || -L $f ]]; then printf '%s\0' "$f"; fi; done |
        tar --null -T - -cf -
    else
      git archive --format=tar HEAD
    fi
  ) | tar -C "$root$dir" -xf -
}

# run_in_root [--host-x11] ROOT [NAME=VALUE]... -- COMMAND...: COMMAND in ROOT
# as its root user, with a clean login environment and the variables given.
# The run has a mount and a PID namespace of its own: /proc, /sys and /dev are
# mounted there only, so they vanish with the run however it ends, no process it
# started outlives it, and the run ends when the shell that started it does.
# ROOT keeps its own /tmp: X servers started inside keep their lock files there
# (their process ids mean nothing outside the PID namespace, so a server outside
# would take such a lock for a stale one, and the other way round) and find a
# free display through the sockets, which the network namespace shares.
# --host-x11 binds this machine's X socket folder in, for a program shown on an
# X server of this machine.
run_in_root() {
  local x11=
  if [[ $1 == --host-x11 ]]; then x11=1; shift; fi
  local root=$1 environment=()
  shift
  while [[ $1 != -- ]]; do environment+=("$1"); shift; done
  shift
  setpriv --pdeathsig KILL unshare --mount --pid --kill-child --propagation private bash -c '
    set -e; x11=$1; root=$2; shift 2
    # The root is a mount of its own, as / is on a machine: unshare -m and the
    # like change the propagation of / and fail where it is no mount point.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    if [[ -n $x11 ]]; then mkdir -p "$root/tmp/.X11-unix"; mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"; fi
    exec chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM="${TERM:-dumb}" "$@"
  ' fresh-root "$x11" "$root" "${environment[@]}" "$@"
}
