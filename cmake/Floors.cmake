# The floors of the tool: one static library per folder, each compiled
# against an include root of its own that holds only the folders it may
# see (its own and those below it), as links into the source tree. An
# include of a higher floor's header then fails to compile, whatever the
# file: `#include "feed/feed_item.h"` in http/ finds no such file.
#
# base/ and base/sys/ are seen apart: base/ (portable text and values) is
# linked header by header, so the floor of base/ does not see base/sys/
# (the system) below it in the folder tree.
#
#   trawlfeed_floor(NAME SOURCES file... SEES folder... [BELOW library])
#
# makes the library trawlfeed_NAME of SOURCES, its include root
# ${CMAKE_BINARY_DIR}/floors/NAME, and links the library BELOW it. Every
# floor library is added to TRAWLFEED_FLOOR_LIBRARIES.
set(TRAWLFEED_FLOOR_LIBRARIES "" CACHE INTERNAL "The libraries of the floors, lowest first")

function(trawlfeed_floor_root root)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS ARGN)
    if(folder STREQUAL "base")
      file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/base/*.h)
      file(MAKE_DIRECTORY ${root}/base)
      foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/base/${name} SYMBOLIC COPY_ON_ERROR)
      endforeach()
    else()
      get_filename_component(parent ${root}/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
endfunction()

function(trawlfeed_floor name)
  cmake_parse_arguments(FLOOR "" "BELOW" "SOURCES;SEES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/floors/${name})
  trawlfeed_floor_root(${root} ${FLOOR_SEES})
  add_library(trawlfeed_${name} STATIC ${FLOOR_SOURCES})
  target_include_directories(trawlfeed_${name} PRIVATE ${root})
  if(FLOOR_BELOW)
    target_link_libraries(trawlfeed_${name} PUBLIC ${FLOOR_BELOW})
  endif()
  set(TRAWLFEED_FLOOR_LIBRARIES ${TRAWLFEED_FLOOR_LIBRARIES} trawlfeed_${name}
      CACHE INTERNAL "The libraries of the floors, lowest first")
endfunction()

# A file of floor NAME that includes a header of a floor above it: the
# test compiles it as the floor's files are compiled (the compiler alone,
# never the build, so that it runs beside the other tests) and passes when
# the compiler finds no such header.
#
#   trawlfeed_floor_probe(NAME SOURCE HEADER)
function(trawlfeed_floor_probe name source header)
  add_test(NAME floors_${name}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
                   -I${CMAKE_BINARY_DIR}/floors/${name} ${CMAKE_SOURCE_DIR}/${source})
  string(REPLACE "." "\\." header_pattern ${header})
  # GCC: "x.h: No such file or directory"; clang: "'x.h' file not found".
  set_tests_properties(floors_${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${header_pattern}'?:? (No such file|file not found)")
endfunction()
