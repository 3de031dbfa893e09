# Fetching: rastrel-cli fetch --jobs 4 against gdal_translate through GDAL's
# WMS driver, both against MapServer behind the support server's slow-50
# fault. Needs the map peers running (bash tests/peers/start.sh).
add_executable(fetch_bench ${CMAKE_CURRENT_LIST_DIR}/fetch_bench.cpp)
target_link_libraries(fetch_bench PRIVATE rastrel_platform benchmark::benchmark Qt6::Core)
target_compile_definitions(fetch_bench PRIVATE RASTREL_BIN_DIR="${RASTREL_OUTPUT_DIR}"
  RASTREL_PEERS_ENV_DEFAULT="${CMAKE_BINARY_DIR}/peers-run/peers.env")
add_dependencies(fetch_bench rastrel-cli)
