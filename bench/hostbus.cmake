# Host bus: late-bound calls to a real rastrel-cadhost against a bare bus
# daemon round trip. Runs itself on a private bus.
add_executable(hostbus_bench ${CMAKE_CURRENT_LIST_DIR}/hostbus_bench.cpp)
target_link_libraries(hostbus_bench PRIVATE rastrel_hostbus benchmark::benchmark Qt6::DBus Qt6::Gui Qt6::Core)
target_compile_definitions(hostbus_bench PRIVATE CADHOST_PROGRAM="${RASTREL_OUTPUT_DIR}/rastrel-cadhost")
add_dependencies(hostbus_bench rastrel-cadhost)
