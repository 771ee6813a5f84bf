#!/bin/bash
# Starts the window program under Xvfb on a fixture folder and saves a
# screenshot of each of its five pages (the input page's preview showing a
# picture, the file-name page after a name check) and of the version window,
# in Japanese and in English, at 100 % and at 200 % (QT_SCALE_FACTOR=2):
#   scripts/screenshots.sh [BUILD_DIR]   (default: build)
# gives docs/input-page.png, output-page.png, file-name-page.png,
# plugin-page.png, options-page.png and version-window.png (Japanese, 100 %),
# and the same in docs/screenshots/ja-200/, en-100/ and en-200/. The plug-in
# page lists the test plug-ins when the build has made them.
# The program runs from a private copy with its own settings file, help
# pages and catalog, so no real settings are touched; KELVANE_SCREENSHOTS tells it to grab
# its windows into a folder and end.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
program="$build/ui/kelvane"
[ -x "$program" ] || { echo "no $program: build with -DKELVANE_BUILD_UI=ON first" >&2; exit 1; }

# A 24-bit BMP of a sunset over hills, for the preview: write_picture FILE W H
write_picture() {
  LC_ALL=C awk -v w="$2" -v h="$3" '
    function le(v, n,  i) { for (i = 0; i < n; i++) { printf "%c", v % 256; v = int(v / 256) } }
    function clamp(v) { v = int(v); return v < 0 ? 0 : v > 255 ? 255 : v }
    BEGIN {
      stride = int((w * 3 + 3) / 4) * 4
      printf "BM"; le(54 + stride * h, 4); le(0, 4); le(54, 4)
      le(40, 4); le(w, 4); le(h, 4); le(1, 2); le(24, 2); le(0, 4); le(stride * h, 4); le(2835, 4); le(2835, 4)
      le(0, 8)
      horizon = h * 0.62; sun_x = w * 0.68; sun_y = h * 0.52; sun_r = h * 0.11
      for (row = 0; row < h; row++) {
        y = h - 1 - row  # rows are stored bottom-up
        for (x = 0; x < w; x++) {
          hill = horizon + h * 0.06 * sin(x / (w * 0.09)) + h * 0.04 * sin(x / (w * 0.037) + 1)
          if (y > hill) {
            t = (y - hill) / (h - hill + 1)
            r = 40 + 30 * t; g = 110 - 50 * t; b = 40 - 10 * t
          } else {
            t = y / horizon
            r = 60 + 195 * t; g = 100 + 70 * t; b = 190 - 110 * t
            d = sqrt((x - sun_x) ^ 2 + (y - sun_y) ^ 2)
            if (d < sun_r) { r = 255; g = 236; b = 150 }
            else if (d < sun_r * 2.2) { k = (sun_r * 2.2 - d) / (sun_r * 1.2) * 0.5; r += (255 - r) * k; g += (220 - g) * k; b += (140 - b) * k }
          }
          printf "%c%c%c", clamp(b), clamp(g), clamp(r)
        }
        for (p = w * 3; p < stride; p++) printf "%c", 0
      }
    }' > "$1"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" docs
chmod 700 "$work/run"
in="$work/写真"
out="$work/変換後"
mkdir -p "$out"
scripts/make-example-folder.sh "$in" >/dev/null
write_picture "$in/夕焼け_001.bmp" 320 200
cp "$in/tall.bmp" "$in/写真 (縦).bmp"
# The program with its help pages beside it and its catalog where an install
# keeps it.
mkdir -p "$work/bin" "$work/share"
cp "$program" "$work/bin/kelvane"
cp -r "$build/ui/help" "$work/bin/help"
cp -r "$build/share/locale" "$work/share/locale"
plugins="$work/プラグイン"
mkdir -p "$plugins"
for plugin in kvx_reader pic; do
  if [ -f "$build/tests/spi_plugins/$plugin.spi" ]; then cp "$build/tests/spi_plugins/$plugin.spi" "$plugins/"; fi
done
cat > "$work/bin/kelvane.ini" <<INI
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

# shoot FOLDER LANG SCALE
shoot() {
  mkdir -p "$1"
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$2" QT_SCALE_FACTOR="$3" XDG_RUNTIME_DIR="$work/run" \
    KELVANE_SCREENSHOTS="$1" xvfb-run -a -s "-screen 0 $((1024 * $3))x$((768 * $3))x24 -dpi 96" "$work/bin/kelvane"
  ls -l "$1"/input-page.png "$1"/output-page.png "$1"/file-name-page.png "$1"/plugin-page.png \
    "$1"/options-page.png "$1"/version-window.png
}
shoot "$PWD/docs" C.UTF-8 1
shoot "$PWD/docs/screenshots/ja-200" C.UTF-8 2
shoot "$PWD/docs/screenshots/en-100" en_US.UTF-8 1
shoot "$PWD/docs/screenshots/en-200" en_US.UTF-8 2
