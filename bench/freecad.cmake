# FreeCAD with Rastrel's bridge (under Xvfb when there is no display): walks
# of 100, 1,600 and 6,400 tiles, time per tile against the window-less
# reference host and growth along the walk. Runs on a private bus.
add_executable(freecad_bench ${CMAKE_CURRENT_LIST_DIR}/freecad_bench.cpp)
target_link_libraries(freecad_bench PRIVATE rastrel_placement rastrel_hostbus benchmark::benchmark Qt6::Gui Qt6::Core)
target_compile_definitions(freecad_bench PRIVATE CADHOST_PROGRAM="${RASTREL_OUTPUT_DIR}/rastrel-cadhost"
  FREECAD_BRIDGE_DIR="${RASTREL_OUTPUT_DIR}/freecad")
add_dependencies(freecad_bench rastrel-cadhost rastrel_freecad_bridge)
