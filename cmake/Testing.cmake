include(GoogleTest)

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
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TEST_PREFIX "${name}.")
endfunction()
