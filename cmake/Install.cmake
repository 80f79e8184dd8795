# What `cmake --install` lays out, as a Debian package does under the prefix
# /usr: the three programs in bin/, the AVI library in a folder of its own,
# lib/avi2orv/, where only the program's run path finds it (it is nobody
# else's library, so it stays off the system's library path), beside the
# converter that avi2orv-batch starts, and under share/
# the desktop entry, the icons, the AppStream metadata, the manual pages and the
# package's documents. Directories get 0755 whatever the umask of the build.
include(GNUInstallDirs)

set(AVI2ORV_LIBRARY_DIR lib/avi2orv)
set(AVI2ORV_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The program dlopens libavifil32.so by name; the dynamic loader looks for it in
# the run path of the executable that makes the call: the private folder, seen
# from bin/. The other programs and the library need no run path.
#
# The installed files are linked as they are installed, not patched at install
# time: CMake's patching pads the build tree's run path with empty entries, and
# an empty entry makes the loader search the current folder. So the build tree
# gets the private folder too, holding a link to the library in bin/.
file(RELATIVE_PATH library_from_bin /${CMAKE_INSTALL_BINDIR} /${AVI2ORV_LIBRARY_DIR})
set_target_properties(avi2orv avi2orv-batch avi2orv-batch-converter avi2orv-make-sample avifil32 PROPERTIES
  BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(avi2orv PROPERTIES INSTALL_RPATH "$ORIGIN/${library_from_bin}")
cmake_path(ABSOLUTE_PATH library_from_bin BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} NORMALIZE
  OUTPUT_VARIABLE build_library_dir)
add_custom_command(OUTPUT ${build_library_dir}/libavifil32.so
  COMMAND ${CMAKE_COMMAND} -E make_directory ${build_library_dir}
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:avifil32> ${build_library_dir}/libavifil32.so
  DEPENDS avifil32
  VERBATIM)
add_custom_target(avi2orv_build_library_dir DEPENDS ${build_library_dir}/libavifil32.so)
add_dependencies(avi2orv avi2orv_build_library_dir)

install(TARGETS avi2orv avi2orv-batch avi2orv-make-sample RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What avi2orv-batch starts (batch/launcher.cpp): the same path from bin/ as in the build tree.
install(TARGETS avi2orv-batch-converter RUNTIME DESTINATION ${AVI2ORV_LIBRARY_DIR})
# A library that nothing executes: 0644, as Debian's tools leave shared objects.
install(TARGETS avifil32 LIBRARY DESTINATION ${AVI2ORV_LIBRARY_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(FILES ${AVI2ORV_PACKAGING_DIR}/avi2orv.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${AVI2ORV_PACKAGING_DIR}/avi2orv.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${AVI2ORV_PACKAGING_DIR}/icons/avi2orv.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${AVI2ORV_PACKAGING_DIR}/icons/avi2orv-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME avi2orv.png)
endforeach()

# Manual pages and the changelog go compressed, without a time stamp in the
# gzip header, so that two builds of one source give the same package.
set(compressed_dir ${CMAKE_BINARY_DIR}/packaging)
set(compressed)
function(avi2orv_compress source output)
  add_custom_command(OUTPUT ${compressed_dir}/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed_dir}
    COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${source} ${compressed_dir}/${output}
    DEPENDS ${source}
    VERBATIM)
  set(compressed ${compressed} ${compressed_dir}/${output} PARENT_SCOPE)
endfunction()

foreach(page avi2orv avi2orv-batch avi2orv-make-sample)
  avi2orv_compress(${AVI2ORV_PACKAGING_DIR}/man/${page}.1 ${page}.1.gz)
  install(FILES ${compressed_dir}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
avi2orv_compress(${AVI2ORV_PACKAGING_DIR}/changelog changelog.gz)
add_custom_target(avi2orv_compressed_docs ALL DEPENDS ${compressed})

# The version has no Debian revision (1.01, not 1.01-1): the package is its own
# upstream, and Debian names the changelog of such a package changelog.gz.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/avi2orv)
install(FILES ${compressed_dir}/changelog.gz ${AVI2ORV_PACKAGING_DIR}/copyright DESTINATION ${doc_dir})

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
