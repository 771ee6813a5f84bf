#!/bin/bash
# Installs the build into a staging folder (DESTDIR) and runs the installed
# programs from there: they find their help pages, message catalogs and
# plug-in folder from their own place, print their versions and convert; the
# desktop entry, the metainfo, the man pages, the icons and the completion
# pass their own tools.
#   staged_install_test.sh BUILD_DIR TEST_LOCALES VERSION
set -u
build=$1 locales=$2 version=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
check() {  # description, then the command
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
for tool in desktop-file-validate appstreamcli man groff pngcheck; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$stage.log" 2>&1 || { cat "$stage.log"; exit 1; }
rm -f "$stage.log"
root=$stage/usr
bin=$root/bin
export XDG_RUNTIME_DIR=$stage/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

check "kelvane-batch --version" test "$("$bin/kelvane-batch" --version)" = "kelvane-batch $version"
check "kelvane --version" test "$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/kelvane" --version)" = "kelvane $version"
help_line=$(env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$bin/kelvane" --help |
    grep '^ヘルプ: ')
help_page=${help_line#ヘルプ: }
check "the window's help pages are the installed ones ($help_page)" \
    test "$(realpath "$help_page")" = "$root/share/kelvane/help/index.html"
check "the Japanese catalog is found from the installed place" env LOCPATH="$locales" LANGUAGE= LC_ALL=ja_JP.UTF-8 \
    bash -c '"$1" --bogus 2>&1 | grep -q "不明なオプション --bogus"' _ "$bin/kelvane-batch"
check "English under the C locale" env LANGUAGE= LC_ALL=C \
    bash -c '"$1" --bogus 2>&1 | grep -q "unknown option --bogus"' _ "$bin/kelvane-batch"
plugin_line=$(env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$bin/kelvane" --help |
    grep '^プラグイン: ')
plugin_folder=$(realpath "${plugin_line#プラグイン: }")
check "the window's shipped plug-ins are the installed ones ($plugin_folder)" \
    bash -c '[[ $1 == $2/lib/* ]] && ls "$1"/*.spi' _ "$plugin_folder" "$root"

# A conversion by the installed program.
mkdir "$stage/in"
printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x10\x20\x30\0' \
    > "$stage/in/dot.bmp"
# A GIF, which only a shipped plug-in reads.
printf 'GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0!\xf9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02D\x01\0;' \
    > "$stage/in/pixel.gif"
# A TIFF, read by the part of tiff.spi that it loads from beside itself.
printf 'II*\0\x08\0\0\0\x0a\0\0\x01\x03\0\x01\0\0\0\x01\0\0\0\x01\x01\x03\0\x01\0\0\0\x01\0\0\0\x02\x01\x03\0\x01\0\0\0\x08\0\0\0\x03\x01\x03\0\x01\0\0\0\x01\0\0\0\x06\x01\x03\0\x01\0\0\0\x02\0\0\0\x11\x01\x04\0\x01\0\0\0\x86\0\0\0\x15\x01\x03\0\x01\0\0\0\x03\0\0\0\x16\x01\x03\0\x01\0\0\0\x01\0\0\0\x17\x01\x04\0\x01\0\0\0\x03\0\0\0\x1c\x01\x03\0\x01\0\0\0\x01\0\0\0\0\0\0\0\x30\x20\x10' \
    > "$stage/in/dot3.tif"
check "the installed kelvane-batch converts, the GIF and the TIFF through its shipped plug-ins" \
    bash -c '"$1" --settings "$2/none.ini" --quiet -p -f png "$2/in" "$2/out" && pngcheck -q "$2/out/dot.png" &&
        pngcheck -q "$2/out/pixel.png" && pngcheck -q "$2/out/dot3.png"' _ \
    "$bin/kelvane-batch" "$stage"

check "desktop-file-validate" desktop-file-validate "$root/share/applications/org.kelvane.Kelvane.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$root/share/metainfo/org.kelvane.Kelvane.metainfo.xml"
for page in kelvane kelvane-batch; do
    file=$root/share/man/man1/$page.1.gz
    check "man -l $page.1.gz without warnings" \
        bash -c 'test -z "$(MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null)"' _ "$file"
    check "groff -ww $page.1 without warnings" \
        bash -c 'test -z "$(zcat "$1" | groff -man -ww -z -K utf8 -Tutf8 2>&1)"' _ "$file"
done
check "the scalable icon" test -s "$root/share/icons/hicolor/scalable/apps/org.kelvane.Kelvane.svg"
for size in 16 22 24 32 48 64 128 256; do
    icon=$root/share/icons/hicolor/${size}x$size/apps/org.kelvane.Kelvane.png
    # Width and height from the IHDR chunk, big-endian at bytes 16 and 20.
    check "the ${size}x$size icon" bash -c 'pngcheck -q "$1" && test "$(od -An -tu1 -j16 -N8 "$1" |
        awk "{ print \$1 * 16777216 + \$2 * 65536 + \$3 * 256 + \$4 \"x\" \$5 * 16777216 + \$6 * 65536 + \$7 * 256 + \$8 }")" = "$2x$2"' \
        _ "$icon" "$size"
done
check "the bash completion completes kelvane-batch" bash -c \
    'source "$1"; COMP_WORDS=(kelvane-batch --form); COMP_CWORD=1; _kelvane_batch; test "${COMPREPLY[*]}" = --format' \
    _ "$root/share/bash-completion/completions/kelvane-batch"

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
