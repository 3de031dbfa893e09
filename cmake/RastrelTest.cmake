include(GoogleTest)

# rastrel_add_test(NAME <target> SOURCES ... LIBS ... [GUI] [LABELS ...])
# One test binary; its cases are registered with CTest one by one. GUI test
# binaries get a QApplication under the offscreen platform.
function(rastrel_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE rastrel_test_main_gui)
  else()
    target_link_libraries(${T_NAME} PRIVATE rastrel_test_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;RASTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};RASTREL_BIN_DIR=${RASTREL_OUTPUT_DIR}")
endfunction()
