#!/bin/bash
# Makes the Debian package of this build with CPack and looks into it: its
# control fields, the runtime dependencies that dpkg-shlibdeps computed, every
# file a user needs, and the installed programs running from the unpacked
# tree; lintian on its contact addresses (the whole of lintian takes its
# time: scripts/make-package.sh runs it).
#   package_test.sh BUILD_DIR VERSION
set -u
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$work/out/kelvane_${version}_amd64.deb
check "the package is named kelvane_${version}_amd64.deb" test -f "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package: kelvane" test "$(field Package)" = kelvane
check "Version: $version" test "$(field Version)" = "$version"
check "Section: graphics" test "$(field Section)" = graphics
check "Architecture: amd64" test "$(field Architecture)" = amd64
# The Maintainer field and the changelog's signature: addresses that lintian
# takes for real ones (not on localhost, well formed, with a name).
check "lintian finds the contact addresses sound" bash -c \
    'test -z "$(lintian --tags bogus-mail-host,bogus-mail-host-in-debian-changelog,malformed-contact,no-phrase,mail-address-loops-or-bounces "$1" 2>/dev/null)"' \
    _ "$deb"
depends=$(field Depends)
echo "Depends: $depends"
# Computed, so each comes with the least version its symbols need.
# The plug-ins' libraries are found in the plug-ins.
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libjpeg62-turbo zlib1g \
    libgif7 libheif1 libtiff6 libwebp7 libopenjp2-7 libraw20; do
    check "depends on $library with a version" bash -c '[[ ", $1" == *", $2 (>= "* ]]' _ "$depends" "$library"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$work/contents"
for path in /usr/bin/kelvane /usr/bin/kelvane-batch \
    /usr/share/applications/org.kelvane.Kelvane.desktop /usr/share/metainfo/org.kelvane.Kelvane.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/org.kelvane.Kelvane.svg \
    /usr/share/icons/hicolor/48x48/apps/org.kelvane.Kelvane.png \
    /usr/share/man/man1/kelvane.1.gz /usr/share/man/man1/kelvane-batch.1.gz \
    /usr/share/bash-completion/completions/kelvane-batch /usr/share/locale/ja/LC_MESSAGES/kelvane.mo \
    /usr/share/kelvane/help/index.html /usr/share/kelvane/help/input.html /usr/share/kelvane/help/en/index.html \
    /usr/share/doc/kelvane/copyright /usr/share/doc/kelvane/changelog.gz; do
    check "holds $path" grep -qx "$path" "$work/contents"
done
for plugin in gif heif jp2 jxl pnm psd raw tga tiff webp; do
    check "holds the $plugin plug-in" grep -q "^/usr/lib/.*kelvane/plugins/$plugin.spi$" "$work/contents"
done
for plugin in heif jxl raw tiff; do
    check "holds the reading part of the $plugin plug-in" \
        grep -q "^/usr/lib/.*kelvane/plugins/$plugin-reader.so$" "$work/contents"
done
check "holds nothing outside /usr" bash -c '! grep -v "^/usr" "$1" | grep -qv "^/$"' _ "$work/contents"

dpkg-deb -x "$deb" "$work/root"
check "the packed kelvane-batch runs" test "$("$work/root/usr/bin/kelvane-batch" --version)" = "kelvane-batch $version"
check "the packed kelvane finds its help pages" bash -c \
    'env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$1/usr/bin/kelvane" --help |
        grep -q "^ヘルプ: $1/usr/bin/../share/kelvane/help/index.html$"' _ "$work/root"
check "the packed kelvane finds its English help pages" bash -c \
    'env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 "$1/usr/bin/kelvane" --help |
        grep -q "^Help: $1/usr/bin/../share/kelvane/help/en/index.html$"' _ "$work/root"

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
