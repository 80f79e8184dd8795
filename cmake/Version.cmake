# The program's version, from project(): one header for every program that
# shows it (the about box, avi2orv-batch --version). The package takes the
# same number.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/app/version.h @ONLY)
add_library(avi2orv_version INTERFACE)
target_include_directories(avi2orv_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
