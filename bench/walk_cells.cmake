# Tile acquisition: the rectangle walk's cost per cell, degrees against metres.
add_executable(walk_cells_bench ${CMAKE_CURRENT_LIST_DIR}/walk_cells_bench.cpp)
target_link_libraries(walk_cells_bench PRIVATE rastrel_acquisition rastrel_crs rastrel_services benchmark::benchmark
  Qt6::Core)
target_compile_definitions(walk_cells_bench PRIVATE RASTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
