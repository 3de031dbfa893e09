# Bus tests run each case inside dbus-run-session with a private bus whose
# activation folder holds the .service files of the test hosts.
include_guard(GLOBAL)
# Cache entries, so every folder that uses the helpers sees them.
set(RASTREL_TEST_SERVICE_DIR ${CMAKE_BINARY_DIR}/tests/bus-services CACHE INTERNAL "")
set(RASTREL_TEST_BUS_CONFIG ${CMAKE_BINARY_DIR}/tests/bus-session.conf CACHE INTERNAL "")
file(MAKE_DIRECTORY ${RASTREL_TEST_SERVICE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/session.conf.in ${RASTREL_TEST_BUS_CONFIG} @ONLY)
set(RASTREL_PRIVATE_BUS_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_on_private_bus.sh CACHE INTERNAL "")

rastrel_library(rastrel_bus_test_support ${CMAKE_CURRENT_LIST_DIR}/BusTestSupport.cpp)
target_link_libraries(rastrel_bus_test_support PUBLIC rastrel_test_support rastrel_hostbus Qt6::Core Qt6::DBus GTest::gtest)

# rastrel_add_bus_test(<rastrel_add_test arguments>): the test binary runs
# through the private-bus runner (test discovery included). The runner goes
# in as the target's emulator, which the target takes from this variable
# when it is created.
macro(rastrel_add_bus_test)
  set(CMAKE_CROSSCOMPILING_EMULATOR "/bin/sh;${RASTREL_PRIVATE_BUS_RUNNER};${RASTREL_TEST_BUS_CONFIG}")
  rastrel_add_test(${ARGN})
  unset(CMAKE_CROSSCOMPILING_EMULATOR)
endmacro()

# rastrel_bus_service(<ProgID or bus name> <command line>): an activatable host.
function(rastrel_bus_service busname file exec)
  file(WRITE ${RASTREL_TEST_SERVICE_DIR}/${file}.service
    "[D-BUS Service]\nName=${busname}\nExec=${exec}\n")
endfunction()
