# Fresh Debian 12 roots to try the project in, as on a machine where nothing was
# installed. Sourced; needs root. The functions:
#   fresh_root_host_tools PACKAGE...   installs on this machine what is missing of them
#   fresh_root_make ROOT               a pristine minimal root (debootstrap --variant=minbase,
#                                      cached as a tarball) with this machine's apt sources
#   fresh_root_copy_in ROOT DIR [--worktree]
#                                      this checkout into ROOT's DIR: HEAD through git archive,
#                                      or with --worktree its files as they are now
#   fresh_root_run ROOT [NAME=VALUE]... -- COMMAND...
#                                      COMMAND in ROOT as root with a clean login environment
#   fresh_root_remove ROOT             keeps the downloaded packages, then removes ROOT
# Every run inside has a mount and PID namespace of its own: /proc, /sys and /dev
# are mounted there only, so they vanish with the run whatever way it ends, no
# process it started outlives it, and nothing removed on this side can reach
# through a mount into this machine's own folders.

FRESH_ROOT_SUITE=bookworm
FRESH_ROOT_CACHE=${XDG_CACHE_HOME:+$XDG_CACHE_HOME/avi2orv-fresh-debian}
FRESH_ROOT_CACHE=${FRESH_ROOT_CACHE:-/var/tmp/avi2orv-fresh-debian}
FRESH_ROOT_LIBRARY=$(realpath "${BASH_SOURCE[0]}")

fresh_root_host_tools() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "Installing on this machine: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The host's apt source files (one-line .list and deb822 .sources).
fresh_root_host_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [[ -f $f ]]; then echo "$f"; fi
  done
}

# The Debian mirror of the host's sources that serves the suite itself.
fresh_root_mirror() {
  local f mirror=
  for f in $(fresh_root_host_sources); do
    if [[ $f == *.sources ]]; then
      # deb822: one paragraph a source; the first URI of one that is enabled and
      # of type deb for the suite.
      mirror=$(awk -v suite="$FRESH_ROOT_SUITE" 'BEGIN { RS = "" }
        { types = uris = suites = ""; enabled = 1
          n = split($0, lines, "\n")
          for (i = 1; i <= n; i++) {
            if (lines[i] ~ /^Types:/) types = " " substr(lines[i], 7) " "
            if (lines[i] ~ /^URIs:/) uris = substr(lines[i], 6)
            if (lines[i] ~ /^Suites:/) suites = " " substr(lines[i], 8) " "
            if (lines[i] ~ /^Enabled: *no/) enabled = 0
          }
          gsub(/[ \t]+/, " ", types); gsub(/[ \t]+/, " ", suites)
          if (enabled && types ~ / deb / && index(suites, " " suite " ")) { split(uris, u, " "); print u[1]; exit } }' "$f")
    else
      mirror=$(awk -v suite="$FRESH_ROOT_SUITE" '$1 == "deb" {
          sub(/^deb[ \t]+(\[[^]]*\][ \t]+)?/, ""); if ($2 == suite) { print $1; exit } }' "$f")
    fi
    [[ -n $mirror ]] && break
  done
  echo "${mirror:-http://deb.debian.org/debian}"
}

# The pristine root as a tarball, made once (debootstrap takes minutes, unpacking seconds).
fresh_root_pristine() {
  local tarball=$FRESH_ROOT_CACHE/$FRESH_ROOT_SUITE-minbase.tar
  mkdir -p "$FRESH_ROOT_CACHE"
  (
    flock 9
    [[ -s $tarball ]] && exit 0
    local work=$FRESH_ROOT_CACHE/bootstrap.$$ mirror
    mirror=$(fresh_root_mirror)
    echo "Making a minimal $FRESH_ROOT_SUITE root from $mirror (once; cached in $tarball)" >&2
    # Its own mount namespace: debootstrap's mounts inside the root end with it.
    if ! unshare --mount --propagation private \
        debootstrap --variant=minbase "$FRESH_ROOT_SUITE" "$work" "$mirror" >"$work.log" 2>&1; then
      tail -n 20 "$work.log" >&2
      fresh_root_delete "$work"
      exit 1
    fi
    find "$work/var/cache/apt/archives" -name '*.deb' -delete
    tar -C "$work" --numeric-owner -cf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    fresh_root_delete "$work"
    rm -f "$work.log"
  ) 9>"$FRESH_ROOT_CACHE/lock" || return 1
  echo "$tarball"
}

fresh_root_make() {
  local root=$1 tarball
  tarball=$(fresh_root_pristine) || return 1
  mkdir -p "$root"
  tar -C "$root" --numeric-owner -xf "$tarball"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  fresh_root_copy_sources "$root"
  # Packages downloaded by earlier roots, as hard links: apt checks them against
  # its index as it would a fresh download, and the download is all it saves.
  mkdir -p "$FRESH_ROOT_CACHE/packages"
  find "$FRESH_ROOT_CACHE/packages" -name '*.deb' -exec ln -f -t "$root/var/cache/apt/archives" {} +
}

# The host's source files replace debootstrap's, with the keyrings they name.
fresh_root_copy_sources() {
  local root=$1 f key
  rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  for f in $(fresh_root_host_sources); do
    cp "$f" "$root$f"
    for key in $(grep -ioE 'signed-by[=:] *[^] ]+' "$f" | sed -E 's/^[^=:]*[=:] *//'); do
      if [[ -f $key && ! -e $root$key ]]; then install -D -m 644 "$key" "$root$key"; fi
    done
  done
}

# The checkout this file belongs to.
fresh_root_copy_in() {
  local root=$1 dir=$2 mode=${3:-}
  mkdir -p "$root$dir"
  (
    cd "$(dirname "$FRESH_ROOT_LIBRARY")/.."
    if [[ $mode == --worktree ]]; then
      git ls-files -z --cached --others --exclude-standard \
        | while IFS= read -r -d '' f; do if [[ -e $f || -L $f ]]; then printf '%s\0' "$f"; fi; done \
        | tar --null -T - -cf -
    else
      git archive --format=tar HEAD
    fi
  ) | tar -C "$root$dir" -xf -
}

# Inside the run's own namespaces: the kernel's file systems, the devices, and the
# host's /tmp, where X servers find each other's displays (sockets and lock files;
# a test's Xvfb would otherwise take a display another program has).
fresh_root_mount() {
  local root=$1
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount --bind /tmp "$root/tmp"
}

fresh_root_run() {
  local root=$1 environment=()
  shift
  while [[ $1 != -- ]]; do environment+=("$1"); shift; done
  shift
  # The run ends with the shell that started it, and all inside ends with the run.
  setpriv --pdeathsig KILL unshare --mount --pid --kill-child --propagation private bash -c '
    set -e; source "$1"; root=$2; shift 2
    fresh_root_mount "$root"
    exec chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM="${TERM:-dumb}" "$@"
  ' fresh-root "$FRESH_ROOT_LIBRARY" "$root" "${environment[@]}" "$@"
}

# rm -rf, but never while anything is mounted below the folder.
fresh_root_delete() {
  local dir=$1
  [[ -d $dir ]] || return 0
  if findmnt -rn -o TARGET | grep -q "^$(realpath "$dir")\(/\|$\)"; then
    echo "fresh root: $dir has mounts below it; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$dir"
}

fresh_root_remove() {
  local root=$1
  if [[ -d $root/var/cache/apt/archives ]]; then
    mkdir -p "$FRESH_ROOT_CACHE/packages"
    find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec ln -f -t "$FRESH_ROOT_CACHE/packages" {} +
  fi
  fresh_root_delete "$root"
}
