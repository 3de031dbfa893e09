# Tile acquisition: the rectangle walk against plain PROJ.
add_executable(tiles_bench ${CMAKE_CURRENT_LIST_DIR}/tiles_bench.cpp)
target_link_libraries(tiles_bench PRIVATE rastrel_acquisition rastrel_workflows rastrel_crs rastrel_services benchmark::benchmark
  PkgConfig::PROJ Qt6::Core)
target_compile_definitions(tiles_bench PRIVATE RASTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
