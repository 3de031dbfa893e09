# The reference host with its window shown (under Xvfb, started by the
# benchmark when there is no display): walks of 100, 1,600 and 6,400 tiles
# (RASTREL_BENCH_SIZES=N,N,... changes them), time per tile and memory,
# against the window-less host. Runs itself on a private bus.
add_executable(host_window_bench ${CMAKE_CURRENT_LIST_DIR}/host_window_bench.cpp)
target_link_libraries(host_window_bench PRIVATE rastrel_placement rastrel_hostbus benchmark::benchmark Qt6::Gui Qt6::Core)
target_compile_definitions(host_window_bench PRIVATE CADHOST_PROGRAM="${RASTREL_OUTPUT_DIR}/rastrel-cadhost")
add_dependencies(host_window_bench rastrel-cadhost)
