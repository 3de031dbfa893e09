# The CAD families (CadFamily.h): the entry points of point and rectangle
# input, the drawing-file query, block insertion and batch mode, and one file
# per family. Part of the link's library.
target_sources(rastrel_cadlink PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../ZtInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FamilyCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputScripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UstnFamily.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AcadFamily.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IcadFamily.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TcadFamily.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DcadFamily.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorelFamily.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FreecadFamily.cpp
)
