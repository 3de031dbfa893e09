# Attaching rasters whose files are already on disk (no network), for every
# identity of the reference host. Runs itself on a private bus.
add_executable(placement_bench ${CMAKE_CURRENT_LIST_DIR}/placement_bench.cpp)
target_link_libraries(placement_bench PRIVATE rastrel_placement rastrel_hostbus benchmark::benchmark Qt6::Gui Qt6::Core)
target_compile_definitions(placement_bench PRIVATE CADHOST_PROGRAM="${RASTREL_OUTPUT_DIR}/rastrel-cadhost")
add_dependencies(placement_bench rastrel-cadhost)
