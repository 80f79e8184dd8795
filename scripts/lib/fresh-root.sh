# shellcheck shell=bash
# Fresh minimal Debian 12 roots for the checks that need a machine with nothing
# on it, and the mounts a chroot into one needs. Sourced; runs as root.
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
