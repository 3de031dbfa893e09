# The mosaic of a run: 1,600 PNG tiles of 256 pixels joined into one COG by
# the mosaic output against gdalbuildvrt + gdal_translate -of COG of the same
# tiles, and the peak memory of a 1,600-tile mosaic against a 100-tile one.
add_executable(mosaic_bench ${CMAKE_CURRENT_LIST_DIR}/mosaic_bench.cpp)
target_link_libraries(mosaic_bench PRIVATE rastrel_imaging rastrel_raster benchmark::benchmark Qt6::Gui Qt6::Core)
