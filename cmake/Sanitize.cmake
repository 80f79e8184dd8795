# The sanitizer build: AddressSanitizer (leaks included) and UBSan over every
# target, any finding a failure. Every target links the run-time settings below,
# so ctest, the scripts and a plain start of a program all run the same way.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
add_library(avi2orv_sanitizer_settings OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_settings.cpp)
link_libraries(avi2orv_sanitizer_settings)
