#!/bin/sh
# Builds the Debian package of Kelvane: a Release build for /usr, packed by
# CPack's DEB generator from the install rules, its runtime dependencies
# computed by dpkg-shlibdeps; then prints lintian's remarks.
#   scripts/make-package.sh [BUILD_DIR]   (default: build-package)
# gives BUILD_DIR/kelvane_VERSION_amd64.deb.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-package}
scripts/install-deps.sh
# Debian's hardening flags (fortified functions, read-only relocations bound now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_UI=ON \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build"
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/kelvane_*_amd64.deb)
echo "Package: $package"
dpkg-deb -f "$package" Package Version Depends Recommends
echo "lintian:"
lintian --info --display-info --pedantic --tag-display-limit 0 "$package" || true
