# Settings and code pages: reads outside a session against reads inside one,
# decoding of undefined bytes against defined ones.
add_executable(settings_bench ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp)
target_link_libraries(settings_bench PRIVATE rastrel_base rastrel_platform benchmark::benchmark Qt6::Core)
