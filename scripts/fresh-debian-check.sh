#!/usr/bin/env bash
# Runs the README's `make check` on a stock Debian 12 with nothing from this
# machine: a minimal bookworm root made by debootstrap, a clean clone of HEAD
# and a copy of ../shared side by side in it, as root in a chroot.
#
#   sudo bash scripts/fresh-debian-check.sh [--keep] [ROOT]
#
# ROOT defaults to /var/tmp/varnel-fresh-root and must not exist yet. --keep
# leaves the root behind for a look afterwards (it is removed otherwise). The
# log goes to ROOT.log. Downloads several GB from the Debian mirror this
# machine's apt uses and from the npm registry; takes an hour or more.
set -euo pipefail

KEEP=0
if [ "${1:-}" = "--keep" ]; then KEEP=1; shift; fi
ROOT="${1:-/var/tmp/varnel-fresh-root}"
ROOT="$(realpath -m "$ROOT")"
SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SHARED="$(cd "$SRC/.." && pwd)/shared"
LOG="$ROOT.log"

[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-check: run as root (debootstrap, mount, chroot)" >&2; exit 1; }
[ "$ROOT" != / ] && [ ! -e "$ROOT" ] || { echo "fresh-debian-check: $ROOT exists; remove it or name another" >&2; exit 1; }
[ -d "$SHARED" ] || { echo "fresh-debian-check: no $SHARED beside the repository" >&2; exit 1; }

say() { echo "fresh-debian-check: $*" | tee -a "$LOG"; }

MOUNTED=()
cleanup() {
  local i
  for ((i = ${#MOUNTED[@]} - 1; i >= 0; i--)); do
    umount "${MOUNTED[i]}" 2>/dev/null || umount -l "${MOUNTED[i]}" || true
  done
  MOUNTED=()
  if [ "$KEEP" -eq 0 ] && [ -d "$ROOT" ]; then
    if grep -q " $ROOT/" /proc/mounts; then
      echo "fresh-debian-check: $ROOT still has mounts; left in place" >&2
    else
      rm -rf --one-file-system "$ROOT"
    fi
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_in() { # mount_in TARGET MOUNT-ARGS...
  local target="$ROOT/$1"; shift
  mkdir -p "$target"
  mount "$@" "$target"
  MOUNTED+=("$target")
}

# The Debian mirrors this machine's apt reads: the first source of bookworm
# and of bookworm-security, in one-line or deb822 form.
mirror_for() { # mirror_for SUITE DEFAULT
  local f uri
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri="$(awk -v s="$1" '$1 == "deb" { for (i = 2; i < NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($(i + 1) == s) { print $i; exit } break } }' "$f")"
    [ -n "$uri" ] && { echo "${uri%/}"; return; }
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri="$(awk -v s="$1" '
      /^[[:space:]]*$/ { if (u != "" && ok) { print u; exit } u = ""; ok = 0; next }
      tolower($1) == "uris:" { u = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == s) ok = 1 }
      END { if (u != "" && ok) print u }' "$f" | head -n 1)"
    [ -n "$uri" ] && { echo "${uri%/}"; return; }
  done
  echo "$2"
}
MIRROR="$(mirror_for bookworm http://deb.debian.org/debian)"
SECURITY="$(mirror_for bookworm-security http://deb.debian.org/debian-security)"

: >"$LOG.tmp" && mv "$LOG.tmp" "$LOG"
START=$(date +%s)
say "root $ROOT, mirror $MIRROR, security $SECURITY, HEAD $(git -C "$SRC" rev-parse --short HEAD)"

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >>"$LOG" 2>&1 ||
    { apt-get update -qq >>"$LOG" 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >>"$LOG" 2>&1; }
fi

# make is what a newcomer types first; everything else comes from the
# project's install script.
say "debootstrap (minbase)"
debootstrap --variant=minbase --include=make bookworm "$ROOT" "$MIRROR" >>"$LOG" 2>&1 ||
  { say "debootstrap failed; see $LOG"; exit 1; }

cat >"$ROOT/etc/apt/sources.list" <<EOF
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb $SECURITY bookworm-security main
EOF
# How this machine reaches the mirror (proxy, or Release files served past
# their Valid-Until date), so that apt in the root can read the same mirror.
apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' \
  >"$ROOT/etc/apt/apt.conf.d/99mirror-access" || true
cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
# Likewise how it reaches the npm registry: certificate authorities of its
# own (an intercepting proxy's), which the root's ca-certificates takes in
# when the install script installs it, and npm's CA file setting.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$ROOT/usr/local/share/ca-certificates"
  cp -L /usr/local/share/ca-certificates/*.crt "$ROOT/usr/local/share/ca-certificates/"
fi
cafile="$(npm config get cafile 2>/dev/null || true)"
case "$cafile" in /*) echo "cafile=$cafile" >"$ROOT/etc/npmrc" ;; esac

say "clean clone of HEAD and a copy of ../shared"
mkdir -p "$ROOT/work"
git clone -q --no-hardlinks --no-checkout "$(git -C "$SRC" rev-parse --path-format=absolute --git-common-dir)" "$ROOT/work/main"
git -C "$ROOT/work/main" checkout -q --detach "$(git -C "$SRC" rev-parse HEAD)"
cp -a "$SHARED" "$ROOT/work/shared"

mount_in proc -t proc proc
mount_in sys --bind /sys
mount_in dev --bind /dev
mount_in dev/pts --bind /dev/pts
mount_in dev/shm -t tmpfs -o mode=1777 shm

say "make check in the root (log: $LOG)"
set +e
chroot "$ROOT" /usr/bin/env -i HOME=/root TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/sh -c 'cd /work/main && make check' >>"$LOG" 2>&1
rc=$?
set -e

minutes=$(( ($(date +%s) - START + 59) / 60 ))
summary="$(grep -E 'tests passed|tests failed' "$LOG" | tail -n 1 || true)"
say "make check exit $rc after $minutes min; ${summary:-no ctest summary}"
grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|Not Run|Subprocess)' "$LOG" || true
exit $rc
