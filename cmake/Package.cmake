# The Debian package, made by CPack from the install rules (cmake/Install.cmake):
#   cmake --build build --target package   ->   build/avi2orv_<version>_amd64.deb
# The library dependencies come from dpkg-shlibdeps over the installed ELF files;
# the fonts are named by the program itself, so the package asks for them too.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME avi2orv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "avi2orv developers <avi2orv@example.org>" CACHE STRING "The package's Maintainer field (name <address>)")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a stretch of an AVI video into numbered JPEG stills")
set(CPACK_PACKAGE_DESCRIPTION [=[avi2orv writes every frame of a marked stretch of an AVI video (or every
frame outside it) as a numbered JPEG still into a frames folder, from which the
NEMBRA PC link of the Orvanta system picks them up. Any codec that FFmpeg
decodes inside an AVI works, and files of any length convert whole.
.
The package holds the desktop program, avi2orv-batch (the same conversion
from the command line, for scripts) and avi2orv-make-sample, which writes a
small AVI to try them with.]=])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libavformat is also loaded at run time, for fourccs outside the program's own
# table (platform/decoder/container/codec_tags.cpp); named here as well, so the
# dependency stays should the decoding core stop linking it. libavfilter is
# loaded at run time alone, for HDR pictures (platform/decoder/picture/filter_library.cpp),
# so dpkg-shlibdeps cannot see it.
string(REGEX MATCH "^[0-9]+" avformat_major "${AVFORMAT_VERSION}")
string(REGEX MATCH "^[0-9]+" avfilter_major "${AVFILTER_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, libavformat${avformat_major}, libavfilter${avfilter_major}")
# HDR pictures are tone-mapped as players show them on a Vulkan device; without
# a driver, by FFmpeg's plain filters.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mesa-vulkan-drivers")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# CPack writes a postinst and a postrm that run ldconfig for any library under
# /usr/lib, a private one too. The private folder is not on the loader's path, so
# they would do nothing, and a postrm keeps a removed package listed by dpkg
# until it is purged. Naming both as extra control files stops CPack writing
# them; the files do not exist, so the package has no maintainer scripts (CPack
# says "missing file" for each).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/no-ldconfig/postinst
  ${CMAKE_BINARY_DIR}/packaging/no-ldconfig/postrm)

include(CPack)
