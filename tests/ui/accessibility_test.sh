#!/bin/sh
# The window under Xvfb with a session bus and the accessibility bus, walked
# through AT-SPI as a screen reader walks it:
#   accessibility_test.sh PROGRAM ja|en
# The program runs from a private copy, with the catalog where an install
# keeps it, so that its settings file is its own; on the X server, whatever
# platform the other window tests are run on.
set -eu
program=$1
language=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
mkdir -p "$work/bin" "$work/share"
cp "$program" "$work/bin/kelvane"
cp -r "$(dirname "$program")/../share/locale" "$work/share/locale"
program=$work/bin/kelvane
case $language in
  ja) locale=C.UTF-8 ;;
  en) locale=en_US.UTF-8 ;;
esac

cat > "$work/session.sh" <<SESSION
#!/bin/sh
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=\$!
env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=$locale QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" "$program" &
window=\$!
status=0
/usr/bin/python3 "$here/accessible_tree.py" $language || status=\$?
kill \$window \$launcher 2>/dev/null || true
wait \$window 2>/dev/null || true
exit \$status
SESSION
chmod +x "$work/session.sh"
# The X server takes the first display number it can listen on and tells
# which: a number taken by a server in another file-system root (a chroot or
# a container sharing this network namespace, whose lock file this /tmp does
# not show) is passed over, where a guess from the lock files would end on
# the other server's display.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$work"' EXIT
tries=0
until [ -s "$work/display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 300 ] || ! kill -0 $server 2>/dev/null; then
    echo "the X server did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=:$(cat "$work/display") dbus-run-session -- "$work/session.sh" 2>"$work/stderr" || {
  status=$?
  grep -v "fd limit\|Activating service\|Successfully activated\|SpiRegistry daemon" "$work/stderr" >&2 || true
  exit $status
}
