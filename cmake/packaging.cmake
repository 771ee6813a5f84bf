# The Debian package, made by CPack's DEB generator from the install rules
# (scripts/make-package.sh). The runtime dependencies come from
# dpkg-shlibdeps over the installed programs, not from a hand-made list.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR "Kelvane developers")
# The project has no mailbox of its own: the address says so (a no-reply
# one on a domain reserved for examples, which no mail reaches). Whoever
# ships the package sets their own (-DKELVANE_PACKAGE_MAINTAINER=...).
set(KELVANE_PACKAGE_MAINTAINER "Kelvane developers <kelvane@users.noreply.example>" CACHE STRING
    "The package's Maintainer field: a name and a mail address")
set(CPACK_PACKAGE_CONTACT "${KELVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast, exact batch image converter with a Japanese window")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvane converts every image of a folder in one run: to BMP, PNG or JPEG,
or by lossless JPEG rotation, with rotation, shrinking that keeps the
aspect ratio, sharpening and grayscale. Outputs reach their place only
complete, and an input is never damaged.
.
The window program (kelvane) is in Japanese. kelvane-batch does the same
conversions on the command line, in Japanese or English.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Japanese texts need a font that has them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
