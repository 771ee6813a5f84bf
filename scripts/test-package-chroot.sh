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
# A user of the new machine, with a home of its own.
as_user() {
    chroot --userspec=tester:tester "$root" env -i PATH=/usr/bin:/bin HOME=/home/tester LANG=C.UTF-8 \
        XDG_RUNTIME_DIR=/home/tester/run "$@"
}

cp "$package" "$root/tmp/kelvane.deb"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/kelvane.deb
in_root dpkg -s kelvane | grep -E '^(Status|Version|Depends):'
in_root sh -c 'id tester >/dev/null 2>&1 || useradd --create-home tester'
in_root sh -c 'mkdir -p -m 700 /home/tester/run && chown tester:tester /home/tester/run'

failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
check "kelvane-batch is on PATH" in_root sh -c 'command -v kelvane-batch'
check "kelvane is on PATH" in_root sh -c 'command -v kelvane'
as_user kelvane-batch --version
as_user kelvane --version
as_user sh -c 'mkdir -p ~/in && printf "BM\072\0\0\0\0\0\0\0\066\0\0\0\050\0\0\0\001\0\0\0\001\0\0\0\001\0\030\0\0\0\0\0\004\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\020\040\060\0" > ~/in/dot.bmp'
as_user sh -c 'printf "GIF89a\001\0\001\0\200\0\0\377\377\377\0\0\0!\371\004\001\0\0\0\0,\0\0\0\0\001\0\001\0\0\002\002D\001\0;" > ~/in/pixel.gif'
check "kelvane-batch converts, the GIF by its shipped plug-in" as_user kelvane-batch -p -f jpeg -q 90 /home/tester/in /home/tester/out
check "the JPEGs are there" as_user sh -c 'test -s ~/out/dot.jpg && test -s ~/out/pixel.jpg'
check "kelvane-batch --help" as_user sh -c 'kelvane-batch --help | head -1 | grep -q "^Usage: kelvane-batch"'
check "man pages are installed" in_root test -s /usr/share/man/man1/kelvane-batch.1.gz
check "the window says it has no display" as_user sh -c \
    'kelvane 2>~/err; test $? -eq 1 && test "$(wc -l < ~/err)" -eq 1 && cat ~/err'
# The screenshot mode grabs every page and ends; the name check of the
# file-name page needs an output folder.
as_user sh -c 'mkdir -p ~/.config/kelvane ~/shots ~/out-window &&
    printf "[Awin]\nOPSet=2\nOSPath=/home/tester/out-window\n" > ~/.config/kelvane/kelvane.ini'
check "the window starts offscreen on the folder given and shows its pages" as_user sh -c \
    'QT_QPA_PLATFORM=offscreen KELVANE_SCREENSHOTS=/home/tester/shots timeout 120 kelvane /home/tester/in &&
     ls ~/shots && test -s ~/shots/input-page.png'
check "its help pages are found" as_user sh -c 'kelvane --help | grep "^ヘルプ: " | cut -d" " -f2 | xargs test -f'
check "its shipped plug-ins are found" as_user sh -c 'ls "$(kelvane --help | grep "^プラグイン: " | cut -d" " -f2)"/*.spi'
if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
