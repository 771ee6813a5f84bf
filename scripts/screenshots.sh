#!/bin/bash
# Starts the window program under Xvfb on a fixture folder and saves a
# screenshot of each of its five pages:
#   scripts/screenshots.sh [BUILD_DIR]   (default: build)
# gives docs/input-page.png, output-page.png, file-name-page.png,
# plugin-page.png and options-page.png. The program runs from a private copy
# with its own settings file, so no real settings are touched;
# KELVANE_SCREENSHOTS tells it to grab its pages into a folder and end. The
# plug-in page lists the test plug-ins when the build has made them.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
program="$build/ui/kelvane"
[ -x "$program" ] || { echo "no $program: build with -DKELVANE_BUILD_UI=ON first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" docs
chmod 700 "$work/run"
in="$work/写真"
out="$work/変換後"
mkdir -p "$out"
scripts/make-example-folder.sh "$in" >/dev/null
cp "$in/sunrise.bmp" "$in/夕焼け_001.bmp"
cp "$in/tall.bmp" "$in/写真 (縦).bmp"
cp "$program" "$work/kelvane"
plugins="$work/プラグイン"
mkdir -p "$plugins"
for plugin in kvx_reader pic; do
  if [ -f "$build/tests/spi_plugins/$plugin.spi" ]; then cp "$build/tests/spi_plugins/$plugin.spi" "$plugins/"; fi
done
cat > "$work/kelvane.ini" <<INI
[Awin]
IPSet=2
OPSet=2
ISPath=$in
OSPath=$out
IH0=$in
OH0=$out
[SImg]
OFmt=2
Resize=1
Size=640
[Path]
SPI=$plugins
INI

XDG_RUNTIME_DIR="$work/run" KELVANE_SCREENSHOTS="$PWD/docs" \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$work/kelvane"
ls -l docs/input-page.png docs/output-page.png docs/file-name-page.png docs/plugin-page.png docs/options-page.png
