# Coordinate systems: the engine's two kinds of route against plain PROJ.
add_executable(crs_bench ${CMAKE_CURRENT_LIST_DIR}/crs_bench.cpp)
target_link_libraries(crs_bench PRIVATE rastrel_crs benchmark::benchmark PkgConfig::PROJ Qt6::Core)
target_compile_definitions(crs_bench PRIVATE RASTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" RASTREL_BIN_DIR="${RASTREL_OUTPUT_DIR}")
add_dependencies(crs_bench rastrel-cli)
