# CAD link: time ztEnsureInit takes to detect each identity of a real
# rastrel-cadhost, against a bare look-up of its name on the bus. Runs itself
# on a private bus.
add_executable(detect_bench ${CMAKE_CURRENT_LIST_DIR}/detect_bench.cpp)
target_link_libraries(detect_bench PRIVATE rastrel_cadlink benchmark::benchmark Qt6::Core)
target_compile_definitions(detect_bench PRIVATE CADHOST_PROGRAM="${RASTREL_OUTPUT_DIR}/rastrel-cadhost")
add_dependencies(detect_bench rastrel-cadhost rastrel_data)
