# The MicroStation, TurboCAD, DesignCAD and Corel parts of rastrel-cadhost
# that run without the bus: BASIC, key-ins, command state, VBA stand-ins and
# the DesignCAD and DXF file readers. Included by the folder's CMakeLists.txt
# (and by their tests when the host itself is not configured).
if(NOT TARGET rastrel_cadhost_ustn)
  add_library(rastrel_cadhost_ustn STATIC
    ${CMAKE_CURRENT_LIST_DIR}/family_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ustn_basic.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ustn_keyin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ustn_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ustn_vba.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dcad_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tcad_dxf.cpp
  )
  target_link_libraries(rastrel_cadhost_ustn PUBLIC rastrel_platform rastrel_shell Qt6::Core)
endif()

# The identity modules of these families join the host's core library.
if(TARGET rastrel_cadhost_core)
  target_sources(rastrel_cadhost_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/family_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identity_ustn.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identity_tcad.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identity_dcad.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identity_corel.cpp
  )
  target_link_libraries(rastrel_cadhost_core PUBLIC rastrel_cadhost_ustn)
endif()
