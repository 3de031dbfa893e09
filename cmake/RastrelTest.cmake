include(GoogleTest)

# The map servers on loopback (MapServer, MapProxy, support server) that
# tests marked PEERS talk to: started by a CTest fixture, stopped after.
set(RASTREL_PEERS_RUN_DIR ${CMAKE_BINARY_DIR}/peers-run)
add_test(NAME peers_start COMMAND ${CMAKE_COMMAND} -E env PEERS_RUN_DIR=${RASTREL_PEERS_RUN_DIR}
  bash ${CMAKE_SOURCE_DIR}/tests/peers/start.sh)
set_tests_properties(peers_start PROPERTIES FIXTURES_SETUP map_peers TIMEOUT 900)
add_test(NAME peers_stop COMMAND ${CMAKE_COMMAND} -E env PEERS_RUN_DIR=${RASTREL_PEERS_RUN_DIR}
  bash ${CMAKE_SOURCE_DIR}/tests/peers/stop.sh)
set_tests_properties(peers_stop PROPERTIES FIXTURES_CLEANUP map_peers TIMEOUT 60)

# rastrel_add_test(NAME <target> SOURCES ... LIBS ... [GUI] [PEERS] [LABELS ...])
# Tests that start hosts on a private bus carry the label "bus", other
# PEERS tests the label "peers".
# One test binary; its cases are registered with CTest one by one. GUI test
# binaries get a QApplication under the offscreen platform.
function(rastrel_add_test)
  cmake_parse_arguments(T "GUI;PEERS" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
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
  set(extra_props)
  # One label per test: a list would not survive gtest_discover_tests'
  # PROPERTIES, which reads its arguments as key and value pairs.
  if(T_PEERS AND NOT T_LABELS)
    set(T_LABELS peers)
  endif()
  if(T_LABELS)
    list(APPEND extra_props LABELS "${T_LABELS}")
  endif()
  if(T_PEERS)
    # Needs the map servers of tests/peers; they start once per ctest run.
    list(APPEND extra_props FIXTURES_REQUIRED map_peers)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} ${extra_props})
  # The source, program and peers folders are compiled into the test
  # support library (tests/support/TestEnv.cpp); the environment variables
  # RASTREL_SOURCE_DIR, RASTREL_BIN_DIR and RASTREL_PEERS_ENV override them.
endfunction()
