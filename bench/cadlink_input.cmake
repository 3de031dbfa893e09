# CAD link: what the link adds to a point request over the bare host-bus
# call, per family, against real rastrel-cadhost identities on a private bus.
add_executable(cadlink_input_bench ${CMAKE_CURRENT_LIST_DIR}/cadlink_input_bench.cpp)
target_link_libraries(cadlink_input_bench PRIVATE rastrel_cadlink rastrel_hostbus benchmark::benchmark Qt6::DBus Qt6::Gui Qt6::Core)
target_compile_definitions(cadlink_input_bench PRIVATE CADHOST_PROGRAM="${RASTREL_OUTPUT_DIR}/rastrel-cadhost")
add_dependencies(cadlink_input_bench rastrel-cadhost)
