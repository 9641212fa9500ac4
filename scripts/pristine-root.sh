# shellcheck shell=bash
# Pristine Debian bookworm roots for the checks that run in one
# (scripts/fresh-machine.sh, scripts/deb-check.sh); sourced, as root.
#
# The root is made once with `debootstrap --variant=minbase` from the apt
# archive this machine is configured with and cached as a tarball in
# $PEQ_FRESH_CACHE (default /var/cache/peq-fresh-machine); later roots only
# unpack it. pristine_root_open mounts `proc` and `/dev/pts` in the root;
# pristine_roots_close, which the caller's exit trap runs, unmounts every
# root opened and removes it unless told to keep it.

pristine_roots=()

# The archive this machine uses: the first URIs of a deb822 stanza for
# bookworm itself (not -security or -updates), else a one-line source.
pristine_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -r $f ]] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
           uri = ""; suite = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { split(substr($i, 6), u, " "); uri = u[1] }
             if ($i ~ /^Suites:/ && $i ~ /[ \t]bookworm([ \t]|$)/) suite = 1
           }
           if (uri != "" && suite) { print uri; exit }
         }' "$f"
  done | head -n 1
  if [[ -r /etc/apt/sources.list ]]; then
    awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list
  fi
}

# pristine_root_open ROOT LOG: a new pristine root in ROOT (which must not
# exist) with this machine's apt sources, a name server, proc and /dev/pts;
# debootstrap's output goes to LOG. Returns 1 with a message on failure.
pristine_root_open() {
  local root=$1 log=$2 archive cache tarball
  archive=$(pristine_mirror | head -n 1)
  if [[ -z $archive ]]; then
    echo "no apt source for bookworm in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list" >&2
    return 1
  fi
  cache=${PEQ_FRESH_CACHE:-/var/cache/peq-fresh-machine}
  tarball=$cache/bookworm-minbase-$(printf '%s' "$archive" | sha256sum | cut -c1-12).tar.gz
  mkdir -p "$cache"
  if [[ ! -s $tarball ]]; then
    echo "making the pristine root from $archive (once; cached in $tarball)" >&2
    rm -rf --one-file-system "$root.new"
    debootstrap --variant=minbase bookworm "$root.new" "$archive" >>"$log" 2>&1 ||
      { echo "debootstrap failed (see $log)" >&2; rm -rf --one-file-system "$root.new"; return 1; }
    tar -C "$root.new" --numeric-owner -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$root.new"
  fi
  pristine_roots+=("$root")
  mkdir "$root"
  tar -C "$root" --numeric-owner -xzf "$tarball"

  rm -f "$root"/etc/apt/sources.list "$root"/etc/apt/sources.list.d/*
  cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
  if [[ -r /etc/apt/sources.list ]]; then cp /etc/apt/sources.list "$root/etc/apt/"; fi
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # The machine's own certificate authorities (on machines that reach the
  # package registries through a proxy, its authority), as every machine of
  # this kind has them: npm checks the registry's certificate against them.
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  fi
  if [[ -r /etc/ssl/certs/ca-certificates.crt ]]; then
    mkdir -p "$root/etc/ssl/certs"
    cp -L /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
  fi
  mount -t proc proc "$root/proc"
  # Terminals, as on any machine: the tests drive the progress display
  # through a pseudo-terminal.
  mkdir -p "$root/dev/pts"
  mount --bind /dev/pts "$root/dev/pts"
}

# pristine_root_run ROOT COMMAND: runs COMMAND with bash in ROOT, as root,
# with a clean environment (and the machine's NODE_EXTRA_CA_CERTS, where it
# names the authorities npm needs, copied in above).
# It runs in the background and is waited for, so that a signal reaches the
# caller's traps at once.
pristine_root_run() {
  local extra=()
  if [[ -n ${NODE_EXTRA_CA_CERTS:-} && -r $1/$NODE_EXTRA_CA_CERTS ]]; then
    extra=("NODE_EXTRA_CA_CERTS=$NODE_EXTRA_CA_CERTS")
  fi
  chroot "$1" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "${extra[@]}" /bin/bash -c "$2" &
  wait $!
}

# pristine_root_unmount ROOT: stops what still runs in ROOT (an interrupted
# build), then unmounts what pristine_root_open mounted.
pristine_root_unmount() {
  local m p r pids=() root
  root=$(realpath -e "$1" 2>/dev/null) || return 0
  [[ $root != / ]] || return 0
  for p in /proc/[0-9]*; do
    if r=$(readlink "$p/root" 2>/dev/null) && [[ $r == "$root" ]]; then pids+=("${p#/proc/}"); fi
  done
  if [[ ${#pids[@]} -gt 0 ]]; then
    kill -TERM "${pids[@]}" 2>/dev/null || true
    sleep 2
    kill -KILL "${pids[@]}" 2>/dev/null || true
  fi
  for m in "$1/dev/pts" "$1/proc"; do
    if mountpoint -q "$m" 2>/dev/null; then umount "$m" 2>/dev/null || umount -l "$m"; fi
  done
}

# pristine_roots_close [keep]: unmounts every root opened and removes it
# (with "keep", leaves it and says where).
pristine_roots_close() {
  local root
  for root in "${pristine_roots[@]}"; do
    pristine_root_unmount "$root"
    if [[ ${1:-} == keep ]]; then
      echo "root kept in $root" >&2
    elif ! mountpoint -q "$root/proc" && ! mountpoint -q "$root/dev/pts"; then
      rm -rf --one-file-system "$root"
    fi
  done
  pristine_roots=()
}

# pristine_traps WORK KEEP: on every exit path (signals included) closes the
# roots and removes the folder WORK; with KEEP 1 leaves the last root.
pristine_traps() {
  pristine_work=$1 pristine_keep=$2
  trap pristine_exit EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}
pristine_exit() {
  local status=$?
  if [[ $pristine_keep -eq 1 ]]; then
    pristine_roots_close keep
  else
    pristine_roots_close
    rm -rf --one-file-system "$pristine_work"
  fi
  exit $status
}
