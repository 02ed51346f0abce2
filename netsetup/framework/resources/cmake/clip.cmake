# Makes one movie: runs gst-launch-1.0 on the pipeline text INPUT (lines starting with "#" are comments) and writes
# its Ogg stream to OUTPUT; CAPTION, when given, takes the place of the words of its text overlay. A pipeline that
# fails, or writes nothing, stops the build.
file(STRINGS "${INPUT}" lines)
set(pipeline "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[ \t]*#")
    string(APPEND pipeline " ${line}")
  endif()
endforeach()
string(STRIP "${pipeline}" pipeline)
# With CAPTION, the movie shows those words in place of the pipeline's own.
if(DEFINED CAPTION)
  string(REGEX REPLACE " text=\"[^\"]*\"" " text=\"${CAPTION}\"" captioned "${pipeline}")
  if(captioned STREQUAL pipeline)
    message(FATAL_ERROR "The movie ${INPUT} has no text for the caption \"${CAPTION}\"")
  endif()
  set(pipeline "${captioned}")
endif()
file(REMOVE "${OUTPUT}")
# Each argument is one element of the pipeline, so a quoted value with spaces stays whole.
separate_arguments(arguments UNIX_COMMAND "${pipeline}")
execute_process(COMMAND "${GST_LAUNCH}" -q ${arguments} ! filesink "location=${OUTPUT}.part"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT EXISTS "${OUTPUT}.part")
  message(FATAL_ERROR "The movie ${INPUT} could not be made: ${errors}")
endif()
file(SIZE "${OUTPUT}.part" size)
if(size EQUAL 0)
  message(FATAL_ERROR "The movie ${INPUT} came out empty: ${errors}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
