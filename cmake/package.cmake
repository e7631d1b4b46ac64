# The Debian package: `cpack -G DEB` in the build folder (or scripts/package.sh) writes
# velmora_<version>_amd64.deb from the install rules. The shared libraries the program links
# decide the dependencies (dpkg-shlibdeps); the fonts the layout was drawn for are added by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora maintainers <maintainers@velmora.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "study motion in video clips frame by frame")
# Debian's control file wants the long description in lines of at most 80 characters; CPack
# puts the summary before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velmora plays video clips so that you can study motion in them: frame by
frame forwards and backwards, at a chosen number of frames per second,
looped, or at twice the size, with a play list of clips. It plays what
FFmpeg reads: AVI, MPEG-1 and MPEG-2, WMV/ASF, MP4, QuickTime, Matroska,
WebM, MPEG transport streams and more.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # velmora_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.org")

include(CPack)
