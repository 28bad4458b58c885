# The doors between the parts of the house, checked from the sources' #include lines when the
# build is configured (and again whenever a source changes): configuring fails on a file
#  - outside the file service (src/platform/files) that includes its private dfile_int.h;
#  - of the tool outside book/ that includes the record store's store.h;
#  - of the tool that includes a header of another room of the tool but its face, ROOM/ROOM.h
#    (so none outside sync/ includes the sync's private sync_p.h or sync_run.h).
# The tests look inside the parts they test and are not checked.
# Included by the top CMakeLists.txt, or run alone: cmake -DROSTRA_ROOT=DIR -P cmake/doors.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
endif()

function(rostra_check_doors root)
  file(GLOB_RECURSE sources RELATIVE ${root} ${root}/src/*.cpp ${root}/src/*.h
    ${root}/tools/*.cpp ${root}/tools/*.h ${root}/bench/*.cpp ${root}/bench/*.h ${root}/fuzz/*.cpp)
  set(wrong)
  foreach(file ${sources})
    file(STRINGS ${root}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    set(room "")
    if(file MATCHES "^tools/rostra-tool/([^/]+)/")
      set(room "${CMAKE_MATCH_1}")
    endif()
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      if(header MATCHES "(^|/)dfile_int\\.h$" AND NOT file MATCHES "^src/platform/files/")
        list(APPEND wrong "${file}: includes ${header}, the file service's own (platform/files/dfile.h is its face)")
      endif()
      if(file MATCHES "^tools/rostra-tool/" AND header STREQUAL "store.h" AND NOT room STREQUAL "book")
        list(APPEND wrong "${file}: includes store.h, which only book/ includes (book/book.h is the data file's face)")
      endif()
      if(file MATCHES "^tools/rostra-tool/" AND header MATCHES "^([a-z_]+)/([^/]+)$")
        set(other "${CMAKE_MATCH_1}")
        set(name "${CMAKE_MATCH_2}")
        if(EXISTS ${root}/tools/rostra-tool/${other} AND NOT other STREQUAL room AND NOT name STREQUAL "${other}.h")
          list(APPEND wrong "${file}: includes ${header}, inside ${other}/ (its face is ${other}/${other}.h)")
        endif()
      endif()
    endforeach()
  endforeach()
  if(wrong)
    list(JOIN wrong "\n  " told)
    message(FATAL_ERROR "An include reaches past a door:\n  ${told}")
  endif()
  foreach(file ${sources})
    list(APPEND watched ${root}/${file})
  endforeach()
  set(ROSTRA_DOORS_WATCHED ${watched} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  rostra_check_doors(${ROSTRA_ROOT})
else()
  rostra_check_doors(${PROJECT_SOURCE_DIR})
  # An include added later is caught at the next build: any source changed configures again.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ROSTRA_DOORS_WATCHED})
endif()
