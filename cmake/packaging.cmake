# The Debian package, made by CPack from the install rules (scripts/package.sh
# builds it from a Release build; a test packages the test build):
#   cpack -G DEB --config BUILD/CPackConfig.cmake
# Its library dependencies are read from the programs (dpkg-shlibdeps, in
# dpkg-dev); the tools and plugins they start or load are named here.
# lintian finds no error or warning. Two informational tags stay:
# package-contains-documentation-outside-usr-share-doc: Manual.pdf lives in
#   /usr/share/tonvale because the window opens it, and a program must not need
#   /usr/share/doc (which a system may leave out); the doc folder links to it.
# binary-has-unneeded-section .comment: CPack strips with plain strip.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonvale)
set(CPACK_PACKAGE_VENDOR Marrowgate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loudness measurement and delivery for audio post-production")
set(CPACK_PACKAGE_DESCRIPTION
    "Tonvale measures audio and video files against a broadcaster's or a\n"
    "platform's loudness preset (EBU R128, ATSC A-85, streaming targets) with\n"
    "ffmpeg, groups multi-mono sets and stems under their master, and renders\n"
    "loudness-corrected broadcast-wave or MOV deliveries with a report.\n"
    "\n"
    "The package holds the window program tonvale and the command line\n"
    "tonvale-cli for scripts and render nodes.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TONVALE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg and ffprobe do the measuring; Qt draws the SVG icons through a plugin
# that no program links; xdg-open opens the manual and the logs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libqt5svg5")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
