# The rectangle walk of the window program at 100, 1,600 and 6,400 tiles
# against MapServer with no added latency, beside rastrel-cli fetch and curl
# of the same addresses. Needs the map peers (bash tests/peers/start.sh);
# runs itself on a private bus.
add_executable(walk_bench ${CMAKE_CURRENT_LIST_DIR}/walk_bench.cpp)
target_link_libraries(walk_bench PRIVATE rastrel_workflows rastrel_hostbus benchmark::benchmark Qt6::Gui Qt6::Core)
target_compile_definitions(walk_bench PRIVATE CADHOST_PROGRAM="${RASTREL_OUTPUT_DIR}/rastrel-cadhost"
  RASTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" RASTREL_BIN_DIR="${RASTREL_OUTPUT_DIR}" RASTREL_PEERS_ENV_DEFAULT="${CMAKE_BINARY_DIR}/peers-run/peers.env")
add_dependencies(walk_bench rastrel-cadhost rastrel-breakwindow rastrel-cli)
