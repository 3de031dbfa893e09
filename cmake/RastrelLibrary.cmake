# rastrel_library(<name> <sources...>): the static library of one folder.
# Its headers and those of the libraries it links are included rooted at the
# source folder ("base/Messages.h"); the include folder is PUBLIC, so whatever
# links the library, a new library or a program, compiles against it as is.
function(rastrel_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${RASTREL_SOURCE_ROOT})
endfunction()
