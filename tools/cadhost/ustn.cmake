# The MicroStation, TurboCAD, DesignCAD and Corel parts of rastrel-cadhost
# that run without the bus: BASIC, key-ins, command state, VBA stand-ins and
# the DesignCAD and DXF file readers. Included by the folder's CMakeLists.txt.
rastrel_library(rastrel_cadhost_ustn
  ${CMAKE_CURRENT_LIST_DIR}/ExchangeGarble.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FamilyFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UstnBasic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UstnKeyin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UstnSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UstnVba.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DcadFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TcadDxf.cpp
)
target_link_libraries(rastrel_cadhost_ustn PUBLIC rastrel_platform rastrel_base Qt6::Core)

# The identity modules of these families join the host's core library.
target_sources(rastrel_cadhost_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FamilySupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IdentityUstn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IdentityTcad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IdentityDcad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IdentityCorel.cpp
)
target_link_libraries(rastrel_cadhost_core PUBLIC rastrel_cadhost_ustn)
