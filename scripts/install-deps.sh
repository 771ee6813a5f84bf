#!/bin/sh
# Installs the Debian packages Kelvane needs to build, test and run; only the
# missing ones, with sudo when not root.
set -eu

packages="cmake ninja-build gcc g++ pkg-config
  zlib1g-dev libdeflate-dev libjpeg62-turbo-dev liblcms2-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-ipafont-gothic
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  pngcheck libpng-dev libjpeg-turbo-progs
  libheif-dev libheif-examples libwebp-dev webp libtiff-dev libtiff-tools
  libavif-dev libavif-bin
  libgif-dev giflib-tools libjxl-dev libjxl-tools imagemagick netpbm
  libopenjp2-7-dev libopenjp2-tools libraw-dev libraw-bin
  gettext locales time libc6-dbg
  desktop-file-utils appstream groff man-db librsvg2-bin
  dpkg-dev lintian debootstrap
  liblcms2-utils libimage-exiftool-perl libgs-common
  xvfb xauth at-spi2-core python3-pyatspi dbus
  munge slurm-wlm jq shellcheck python3 python3-yaml python3-jsonschema"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
else
  as_root="sudo"
fi
echo "Installing:$missing"
$as_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq $missing
