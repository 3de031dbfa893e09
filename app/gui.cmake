# Translation, log and the main window's plain modules; then the window,
# its dialogs and the program.

# The diagnostic log (no user interface; the CAD link writes to it).
add_library(rastrel_log STATIC ${CMAKE_CURRENT_LIST_DIR}/Log.cpp)
target_link_libraries(rastrel_log PUBLIC rastrel_shell Qt6::Core)

# The translator: language files applied to live windows and messages.
add_library(rastrel_lang STATIC ${CMAKE_CURRENT_LIST_DIR}/Lang.cpp)
target_link_libraries(rastrel_lang PUBLIC rastrel_shell Qt6::Widgets)

# Options and output folder of the main window, testable without a window.
add_library(rastrel_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MainOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputFolder.cpp
)
target_link_libraries(rastrel_app PUBLIC rastrel_shell Qt6::Core)

# The main window and its dialogs.
add_library(rastrel_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AboutBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBoxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RastrelMain.cpp
)
target_link_libraries(rastrel_gui PUBLIC rastrel_app rastrel_lang rastrel_log rastrel_services rastrel_raster rastrel_crs rastrel_crs_gui
  rastrel_platform_gui Qt6::Widgets PkgConfig::PROJ)

add_executable(rastrel ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(rastrel PRIVATE rastrel_gui)
add_dependencies(rastrel rastrel_data)
install(TARGETS rastrel RUNTIME DESTINATION lib/rastrel)
