include(GoogleTest)

# Under the sanitizers, LeakSanitizer's tracking of the thread-local storage of
# libraries opened at run time (libavifil32.so) misreads glibc's blocks when
# one happens to begin at a certain offset in its page, and its tracer then
# crashes at exit after a passing test (google/sanitizers#1322). Without that
# tracking, storage it no longer knows can only show as a leak, never hide one.
set(AVI2ORV_TEST_PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
if(AVI2ORV_SANITIZE)
  list(APPEND AVI2ORV_TEST_PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=set:intercept_tls_get_addr=0")
endif()

# avi2orv_add_test(NAME SOURCES ... LIBS ... [QT])
# A GoogleTest executable in bin/, its cases registered one by one with CTest.
# QT tests get a QApplication on the offscreen platform (see tests/support).
function(avi2orv_add_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE avi2orv_test_qt_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} avi2orv_test_support avi2orv_warnings GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ${AVI2ORV_TEST_PROPERTIES}
    TEST_PREFIX "${name}.")
endfunction()
