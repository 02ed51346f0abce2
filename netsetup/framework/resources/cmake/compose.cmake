# cmake -DINPUT=FILE -DOUTPUT=FILE -P compose.cmake
#
# Writes a sequence definition with each of its include lines replaced by the fragment it names. An include line is
#   <!--#include fragments/NAME.xml KEY=VALUE ...-->
# on a line of its own; each "@KEY@" of the fragment becomes VALUE. A fragment may hold include lines of its own,
# whose names may come from its marks (so that one definition gives a screen more events than another), put in the
# same way once the fragment is in. A fragment name or key that is missing, a mark that no key fills, and includes
# that nest deeper than a few levels (a fragment that names itself) stop the build, so a definition is never shipped
# half made.
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" text)
cmake_path(GET INPUT PARENT_PATH folder)
set(depth 0)
while(TRUE)
  string(REGEX MATCHALL "[ ]*<!--#include [^>]*-->\n" markers "${text}")
  if(NOT markers)
    break()
  endif()
  math(EXPR depth "${depth} + 1")
  if(depth GREATER 4)
    message(FATAL_ERROR "${INPUT}: includes nest deeper than 4 levels")
  endif()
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
endwhile()
file(WRITE "${OUTPUT}.partial" "${text}")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
