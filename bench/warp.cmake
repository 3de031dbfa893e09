# North-up warp: a 256 × 256 and a 2048 × 2048 tile of the 1992 system laid
# out north-up in a 2000 zone 7 drawing, our warp against GDAL's gdalwarp
# (in process through GDALWarp, and the program itself) on the same files.
add_executable(warp_bench ${CMAKE_CURRENT_LIST_DIR}/warp_bench.cpp)
target_link_libraries(warp_bench PRIVATE rastrel_acquisition benchmark::benchmark PkgConfig::GDAL Qt6::Gui)
target_compile_definitions(warp_bench PRIVATE RASTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
