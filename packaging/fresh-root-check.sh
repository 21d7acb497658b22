#!/usr/bin/env bash
# Installs the package into a fresh Debian 12 root the way a user would
# (`apt install ./varnel_*.deb`) and uses it there: the manual page, wordmill
# and pdf2swf on a sample PDF, and varnel's batch mode when it has one.
# Needs root, debootstrap and Debian's mirror; takes several minutes, so it
# is not part of `make check`.
#
#   packaging/fresh-root-check.sh build/package/varnel_1.8_amd64.deb SAMPLE.pdf [ROOT]
set -euo pipefail

deb=$(realpath "$1")
sample=$(realpath "$2")
root=${3:-$(mktemp -d /tmp/varnel-fresh-root.XXXXXX)}
mirror=${MIRROR:-http://deb.debian.org/debian}

[ "$(id -u)" -eq 0 ] || { echo "fresh-root-check: needs root" >&2; exit 1; }
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap bookworm into $root"
  debootstrap bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log" >&2; exit 1; }
fi
cat >"$root/etc/apt/sources.list" <<LIST
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
LIST

mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

cp "$deb" "$sample" "$root/tmp/"
deb_in=/tmp/$(basename "$deb")
sample_in=/tmp/$(basename "$sample")

echo "== apt install $deb_in (man-db as on a standard system)"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q man-db "$deb_in" | tail -n 3

echo "== the window's face is there"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq fontconfig >/dev/null  # fc-match only
face=$(in_root fc-match -f '%{family[0]}' 'DejaVu Sans')
echo "DejaVu Sans -> $face"
[ "$face" = "DejaVu Sans" ] || { echo "fresh-root-check: the window's face resolves to $face" >&2; exit 1; }
echo "== man wordmill"
in_root env MANWIDTH=80 man -P cat wordmill | head -n 8
echo "== wordmill converts $sample_in"
in_root wordmill "input=$sample_in" output=/tmp/sample.rtf
head -c 40 "$root/tmp/sample.rtf"; echo
echo "== pdf2swf converts $sample_in"
in_root pdf2swf -q -z "$sample_in" -o /tmp/sample.swf
head -c 3 "$root/tmp/sample.swf"; echo
if grep -qa -- --convert "$root/usr/bin/varnel"; then
  echo "== varnel --convert, every kind"
  for kind in doc rtf txt html swf; do
    in_root env QT_QPA_PLATFORM=offscreen varnel --convert --kind "$kind" --out "/tmp/out-$kind" "$sample_in"
    echo "$kind: $(ls "$root/tmp/out-$kind")"
  done
fi
echo "== installed into $root: all good"
