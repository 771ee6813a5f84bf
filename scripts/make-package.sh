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
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_UI=ON
cmake --build "$build"
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/kelvane_*_amd64.deb)
echo "Package: $package"
dpkg-deb -f "$package" Package Version Depends Recommends
echo "lintian:"
lintian --info --display-info --pedantic --tag-display-limit 0 "$package" || true
