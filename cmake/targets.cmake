# Libraries and programs. README.md beside this file describes the functions.

set(OLVEX_STAGE "${PROJECT_BINARY_DIR}/stage")
file(MAKE_DIRECTORY "${OLVEX_STAGE}/bin" "${OLVEX_STAGE}/lib" "${OLVEX_STAGE}/Applications" "${OLVEX_STAGE}/Library")

function(olvex_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK;LINK_PRIVATE")
  add_library(${target} STATIC ${arg_SOURCES})
  target_link_libraries(${target} PUBLIC ${arg_LINK} PRIVATE ${arg_LINK_PRIVATE})
endfunction()

# Puts a binary into the installation. It finds the platform libraries relative to itself, so the tree can be moved.
function(_olvex_stage target folder rpath)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${folder}"
    RUNTIME_OUTPUT_DIRECTORY "${folder}"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${rpath}")
endfunction()

function(olvex_platform_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK;LINK_PRIVATE")
  add_library(${target} SHARED ${arg_SOURCES})
  target_link_libraries(${target} PUBLIC ${arg_LINK} PRIVATE ${arg_LINK_PRIVATE})
  target_link_options(${target} PRIVATE LINKER:-z,nodelete)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME olvex_${target} CXX_VISIBILITY_PRESET default)
  _olvex_stage(${target} "${OLVEX_STAGE}/lib" "$ORIGIN")
endfunction()

function(olvex_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNSTAGED" "" "SOURCES;LINK;NEEDS")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK})
  if(arg_NEEDS)
    add_dependencies(${target} ${arg_NEEDS})
  endif()
  if(NOT arg_UNSTAGED)
    _olvex_stage(${target} "${OLVEX_STAGE}/bin" "$ORIGIN/../lib")
  endif()
endfunction()
