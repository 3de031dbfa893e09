# The rectangle walk end to end on the reference host: downloads ahead
# against one cell at a time, 100 tiles from MapServer behind the support
# server's slow-50 fault. Needs the map peers (bash tests/peers/start.sh);
# runs itself on a private bus.
add_executable(workflow_bench ${CMAKE_CURRENT_LIST_DIR}/workflow_bench.cpp)
target_link_libraries(workflow_bench PRIVATE rastrel_workflows rastrel_hostbus benchmark::benchmark Qt6::Gui Qt6::Core)
target_compile_definitions(workflow_bench PRIVATE CADHOST_PROGRAM="${RASTREL_OUTPUT_DIR}/rastrel-cadhost"
  RASTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" RASTREL_BIN_DIR="${RASTREL_OUTPUT_DIR}" RASTREL_PEERS_ENV_DEFAULT="${CMAKE_BINARY_DIR}/peers-run/peers.env")
add_dependencies(workflow_bench rastrel-cadhost rastrel-breakwindow rastrel-cli)
