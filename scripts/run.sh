#!/bin/sh
# Installs what is missing, builds Kelvane and starts the window on an
# example folder. Without a display it converts the example folder with the
# batch front end instead.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_UI=ON
cmake --build build
[ -d example/in ] || scripts/make-example-folder.sh example/in
mkdir -p example/out
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # First start: the example folders as the start-up folders.
  [ -f build/ui/kelvane.ini ] || printf '[Awin]\nIPSet=2\nOPSet=2\nISPath=%s\nOSPath=%s\n' \
    "$PWD/example/in" "$PWD/example/out" > build/ui/kelvane.ini
  exec build/ui/kelvane
fi
echo "No display: converting example/in into example/out with kelvane-batch."
build/batch/kelvane-batch --settings example/kelvane.ini example/in example/out
ls -l example/out
