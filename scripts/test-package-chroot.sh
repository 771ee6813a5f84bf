#!/bin/bash
# Installs the Debian package into a fresh Debian 12 made with debootstrap
# and runs both programs from PATH there, as a new user's machine would:
#   scripts/test-package-chroot.sh PACKAGE.deb [CHROOT_DIR]
# Needs root (debootstrap, chroot, mounting /proc) and the Debian mirror of
# /etc/apt/sources.list.d; the chroot is made once and reused when it exists.
set -eu
package=$(realpath "$1")
root=${2:-/var/tmp/kelvane-bookworm}
mirror=${KELVANE_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "debootstrap is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
    debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

cp "$package" "$root/tmp/kelvane.deb"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/kelvane.deb
in_root dpkg -s kelvane | grep -E '^(Status|Version|Depends):'

failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
check "kelvane-batch is on PATH" in_root sh -c 'command -v kelvane-batch'
check "kelvane is on PATH" in_root sh -c 'command -v kelvane'
in_root kelvane-batch --version
in_root kelvane --version
in_root sh -c 'mkdir -p /tmp/in && printf "BM\072\0\0\0\0\0\0\0\066\0\0\0\050\0\0\0\001\0\0\0\001\0\0\0\001\0\030\0\0\0\0\0\004\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\020\040\060\0" > /tmp/in/dot.bmp'
check "kelvane-batch converts" in_root kelvane-batch -p -f jpeg -q 90 /tmp/in /tmp/out
check "the JPEG is there" in_root test -s /tmp/out/dot.jpg
check "kelvane-batch --help" in_root sh -c 'kelvane-batch --help | head -1 | grep -q "^Usage: kelvane-batch"'
check "man pages are installed" in_root test -s /usr/share/man/man1/kelvane-batch.1.gz
check "the window says it has no display" in_root sh -c \
    'kelvane 2>/tmp/err; test $? -eq 1 && test "$(wc -l < /tmp/err)" -eq 1 && cat /tmp/err'
check "the window starts offscreen and shows its pages" in_root sh -c \
    'mkdir -p /tmp/shots /tmp/run && chmod 700 /tmp/run &&
     XDG_RUNTIME_DIR=/tmp/run QT_QPA_PLATFORM=offscreen KELVANE_SCREENSHOTS=/tmp/shots kelvane /tmp/in &&
     ls /tmp/shots && test -s /tmp/shots/input-page.png'
check "its help pages are found" in_root sh -c 'kelvane --help | grep "^ヘルプ: " | cut -d" " -f2 | xargs test -f'
if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
