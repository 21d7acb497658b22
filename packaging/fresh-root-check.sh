#!/usr/bin/env bash
# Installs the package into a fresh Debian 12 root the way a user would
# (`apt install ./varnel_*.deb`) and uses it there: the manual page, wordmill
# and pdf2swf on a sample PDF, and varnel's batch mode when it has one; then
# what a new user meets: one version everywhere, one main menu category, the
# message without a display, and an encrypted PDF converted with its password
# from a password file, the password in no file, log or process list.
# Needs root, debootstrap and Debian's mirror; takes several minutes, so it
# is not part of `make check`.
#
#   packaging/fresh-root-check.sh build/package/varnel_1.8_amd64.deb SAMPLE.pdf [ROOT]
#
# ENCRYPTED=FILE.pdf PASSWORD=TEXT in the environment add the password
# trial (the corpus README gives the encrypted sample's password).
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
fail() { echo "fresh-root-check: $*" >&2; exit 1; }

echo "== one version: package, --version, AppStream"
pkg_version=$(in_root dpkg-query -W -f '${Version}' varnel)
cli_version=$(in_root varnel --version | head -n 1)
metainfo=$root$(in_root dpkg -L varnel | grep '/metainfo/.*\.xml$' | head -n 1)
echo "package $pkg_version; $cli_version; $(grep -o '<release [^>]*>' "$metainfo" | head -n 1)"
case "$cli_version" in *"$pkg_version"*) ;; *) fail "varnel --version says '$cli_version', the package $pkg_version" ;; esac
grep -q "<release version=\"$pkg_version\"" "$metainfo" || fail "AppStream names no release $pkg_version"

echo "== one main category in the desktop entry"
categories=$(grep '^Categories=' "$root$(in_root dpkg -L varnel | grep '/applications/.*\.desktop$' | head -n 1)")
echo "$categories"
mains=$(echo "$categories" | tr '=;' '\n\n' | grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[ "$mains" -eq 1 ] || fail "$mains main categories"

echo "== no display: a message that names the batch mode, exit 2"
set +e
msg=$(in_root varnel "$sample_in" 2>&1)
rc=$?
set -e
echo "exit $rc: $msg"
[ "$rc" -eq 2 ] && echo "$msg" | grep -q -- 'varnel --convert' || fail "no display gave exit $rc"

if [ -n "${ENCRYPTED:-}" ] && [ -n "${PASSWORD:-}" ]; then
  echo "== an encrypted PDF with its password from a file"
  cp "$ENCRYPTED" "$root/tmp/encrypted.pdf"
  umask_old=$(umask); umask 077
  printf '%s\n' "$PASSWORD" >"$root/tmp/password.txt"
  umask "$umask_old"
  for kind in rtf swf; do
    set +e
    in_root varnel --convert --kind "$kind" --password-file /tmp/password.txt --out "/tmp/enc-$kind" \
      /tmp/encrypted.pdf >"$root/tmp/enc-$kind.log" 2>&1 &
    pid=$!
    seen=0
    # the command lines of every process while the job runs
    while kill -0 "$pid" 2>/dev/null; do
      if ps -eo args= | grep -F -- "$PASSWORD" | grep -vq grep; then seen=1; fi
    done
    wait "$pid"
    rc=$?
    set -e
    echo "$kind: exit $rc, $(ls "$root/tmp/enc-$kind")"
    [ "$rc" -eq 0 ] || { cat "$root/tmp/enc-$kind.log"; fail "the encrypted PDF did not convert to $kind"; }
    [ "$seen" -eq 0 ] || fail "the password showed in the process list"
  done
  if grep -rlF -- "$PASSWORD" "$root/tmp" "$root/root" 2>/dev/null | grep -v '/tmp/password.txt$'; then
    fail "the password is written in the files above"
  fi
fi
echo "== installed into $root: all good"
