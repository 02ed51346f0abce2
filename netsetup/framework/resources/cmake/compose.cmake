# cmake -DINPUT=FILE -DOUTPUT=FILE -P compose.cmake
#
# Writes a sequence definition with each of its include lines replaced by the fragment it names. An include line is
#   <!--#include fragments/NAME.xml KEY=VALUE ...-->
# on a line of its own; each "@KEY@" of the fragment becomes VALUE. A fragment name or key that is missing, and a
# mark that no key fills, stop the build, so a definition is never shipped half made.
file(READ "${INPUT}" text)
cmake_path(GET INPUT PARENT_PATH folder)
string(REGEX MATCHALL "[ ]*<!--#include [^>]*-->\n" markers "${text}")
foreach(marker IN LISTS markers)
  string(REGEX REPLACE "^[ ]*<!--#include ([^ >]+)([^>]*)-->\n$" "\\1" name "${marker}")
  string(REGEX REPLACE "^[ ]*<!--#include ([^ >]+)([^>]*)-->\n$" "\\2" params "${marker}")
  if(NOT EXISTS "${folder}/${name}")
    message(FATAL_ERROR "${INPUT}: no fragment ${name}")
  endif()
  file(READ "${folder}/${name}" fragment)
  string(REGEX MATCHALL "[A-Z_]+=[^ ]+" pairs "${params}")
  foreach(pair IN LISTS pairs)
    string(REGEX REPLACE "=.*$" "" key "${pair}")
    string(REGEX REPLACE "^[^=]*=" "" value "${pair}")
    string(FIND "${fragment}" "@${key}@" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${INPUT}: ${name} has no mark @${key}@")
    endif()
    string(REPLACE "@${key}@" "${value}" fragment "${fragment}")
  endforeach()
  if(fragment MATCHES "@([A-Z_]+)@")
    message(FATAL_ERROR "${INPUT}: ${name} needs a value for @${CMAKE_MATCH_1}@")
  endif()
  string(REPLACE "${marker}" "${fragment}" text "${text}")
endforeach()
file(WRITE "${OUTPUT}.partial" "${text}")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
