# Bundles. README.md beside this file describes the functions.

set(OLVEX_TEST_BUNDLES "${PROJECT_BINARY_DIR}/test-bundles")

# A plug-in looks for the platform libraries in the lib folder of the tree that holds it, a few folders above its code
# (see below). Test bundles lie outside the installation, so their folder has such a lib too, the installation's, or a
# plug-in carried in a test bundle would not find the libraries that its host has not loaded already.
file(MAKE_DIRECTORY "${OLVEX_TEST_BUNDLES}")
file(RELATIVE_PATH _olvex_stage_lib "${OLVEX_TEST_BUNDLES}" "${OLVEX_STAGE}/lib")
file(CREATE_LINK "${_olvex_stage_lib}" "${OLVEX_TEST_BUNDLES}/lib" SYMBOLIC)

# A bundle's code lies four folders below the installation's root (a program), or deeper (a plug-in of a data
# source, and a plug-in of that, a plug-in that a program carries, or a framework inside a framework inside a
# framework). The nearest candidates come first, so the search ends before it leaves the installation.
set(_olvex_bundle_rpath "")
foreach(depth RANGE 4 16)
  string(REPEAT "/.." ${depth} up)
  list(APPEND _olvex_bundle_rpath "$ORIGIN${up}/lib")
endforeach()

macro(_olvex_default variable value)
  if(NOT DEFINED ${variable})
    set(${variable} "${value}")
  endif()
endmacro()

function(olvex_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SCAN_PLUGIN;TEST_ONLY;FRAMEWORK" "NAME;IDENTIFIER;EXTENSION;TYPE;CREATOR;DESTINATION;VERSION"
                        "SOURCES;LINK;EXPORTS;RESOURCES;FILES;PLUGINS;PLIST")
  _olvex_default(arg_NAME ${target})
  _olvex_default(arg_IDENTIFIER com.olvex.${target})
  if(arg_FRAMEWORK)
    _olvex_default(arg_EXTENSION framework)
    _olvex_default(arg_TYPE FMWK)
    _olvex_default(arg_DESTINATION Library/Frameworks)
  endif()
  _olvex_default(arg_EXTENSION bundle)
  _olvex_default(arg_CREATOR "????")
  _olvex_default(arg_VERSION "${PROJECT_VERSION}")
  if(arg_EXTENSION STREQUAL "app")
    _olvex_default(arg_TYPE APPL)
    _olvex_default(arg_DESTINATION Applications)
  endif()
  _olvex_default(arg_TYPE BNDL)
  _olvex_default(arg_DESTINATION Library/Olvex/Components)
  if(arg_TEST_ONLY)
    set(bundle "${OLVEX_TEST_BUNDLES}/${arg_NAME}.${arg_EXTENSION}")
    set(rpath "${OLVEX_STAGE}/lib")
  else()
    set(bundle "${OLVEX_STAGE}/${arg_DESTINATION}/${arg_NAME}.${arg_EXTENSION}")
    set(rpath "${_olvex_bundle_rpath}")
  endif()
  # A framework keeps everything in its one version, A, and links to it from the top.
  if(arg_FRAMEWORK)
    set(contents "${bundle}/Versions/A")
    set(info "${contents}/Resources/Info.plist")
    file(MAKE_DIRECTORY "${contents}/Resources" "${contents}/Frameworks")
    file(CREATE_LINK A "${bundle}/Versions/Current" SYMBOLIC)
    file(CREATE_LINK Versions/Current/Resources "${bundle}/Resources" SYMBOLIC)
    file(CREATE_LINK Versions/Current/Frameworks "${bundle}/Frameworks" SYMBOLIC)
  else()
    set(contents "${bundle}/Contents")
    set(info "${contents}/Info.plist")
  endif()

  if(NOT arg_SOURCES)
    add_custom_target(${target} ALL)
  else()
    if(arg_EXTENSION STREQUAL "app")
      add_executable(${target} ${arg_SOURCES})
    else()
      add_library(${target} MODULE ${arg_SOURCES})
      _olvex_export_only(${target} ${arg_EXPORTS})
    endif()
    # Every export goes through the guard of platform/core/api/export.h.
    target_link_libraries(${target} PRIVATE ${arg_LINK} platform_core)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${arg_NAME}" PREFIX "")
    _olvex_stage(${target} "${contents}/Linux" "${rpath}")
  endif()
  set_target_properties(${target} PROPERTIES OLVEX_BUNDLE "${bundle}" OLVEX_CONTENTS "${contents}"
                                             OLVEX_PLUGINS "${arg_PLUGINS}")

  set(extra_keys "")
  while(arg_PLIST)
    list(POP_FRONT arg_PLIST key value)
    # A value that is written as property-list XML (an array, a dictionary) goes in as it stands.
    if(value MATCHES "^<")
      string(APPEND extra_keys "  <key>${key}</key>${value}\n")
    else()
      string(APPEND extra_keys "  <key>${key}</key><string>${value}</string>\n")
    endif()
  endwhile()
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Info.plist.in" "${info}" @ONLY)
  set_property(TARGET ${target} PROPERTY OLVEX_FILES "${info}")

  if(arg_RESOURCES)
    olvex_bundle_file(${target} "Resources/${arg_NAME}.rsrc" COMPILER olvex-rescomp FROM ${arg_RESOURCES})
  endif()
  foreach(file IN LISTS arg_FILES)
    cmake_path(GET file FILENAME name)
    olvex_bundle_file(${target} "Resources/${name}" FROM "${file}")
  endforeach()

  set_property(GLOBAL APPEND PROPERTY OLVEX_BUNDLES ${target})
  if(arg_SCAN_PLUGIN)
    set_property(GLOBAL APPEND PROPERTY OLVEX_SCAN_PLUGINS ${target})
  endif()
endfunction()

function(_olvex_export_only target)
  set(globals "")
  foreach(symbol IN LISTS ARGN)
    string(APPEND globals "  global: ${symbol};\n")
    # An export that lives in a static library is pulled in even when nothing in the bundle refers to it.
    target_link_options(${target} PRIVATE "LINKER:--undefined=${symbol}")
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
  file(CONFIGURE OUTPUT "${script}" CONTENT "{\n${globals}  local: *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()

function(olvex_bundle_file target path)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "COMPILER;FROM")
  get_target_property(contents ${target} OLVEX_CONTENTS)
  set(output "${contents}/${path}")
  cmake_path(GET output PARENT_PATH folder)
  list(TRANSFORM arg_FROM PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" REGEX "^[^/]")
  if(arg_COMPILER)
    list(GET arg_COMPILER 0 tool)
    set(command ${arg_COMPILER} "${output}" ${arg_FROM})
  else()
    set(tool "")
    set(command "${CMAKE_COMMAND}" -E copy ${arg_FROM} "${output}")
  endif()
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND ${command}
    DEPENDS ${tool} ${arg_FROM}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${target}_${path}" step)
  add_custom_target(${step} DEPENDS "${output}")
  add_dependencies(${target} ${step})
  set_property(TARGET ${target} APPEND PROPERTY OLVEX_FILES "${output}")
endfunction()

# Copies each bundle's plug-ins into it. Runs last, when every module has declared its bundles.
function(_olvex_embed_plugins)
  get_property(hosts GLOBAL PROPERTY OLVEX_BUNDLES)
  get_property(scan_plugins GLOBAL PROPERTY OLVEX_SCAN_PLUGINS)
  foreach(host IN LISTS hosts)
    get_target_property(plugins ${host} OLVEX_PLUGINS)
    get_target_property(bundle ${host} OLVEX_CONTENTS)
    if("SCAN_PLUGINS" IN_LIST plugins)
      list(REMOVE_ITEM plugins SCAN_PLUGINS)
      list(APPEND plugins ${scan_plugins})
    endif()
    # A family of plug-ins that its own module gathers, such as CARE_PLUGINS, stands for its members.
    foreach(family IN LISTS plugins)
      if(family MATCHES "^[A-Z]+_PLUGINS$")
        get_property(members GLOBAL PROPERTY OLVEX_${family})
        list(REMOVE_ITEM plugins ${family})
        list(APPEND plugins ${members})
      endif()
    endforeach()

    set(names "")
    set(stamps "")
    foreach(plugin IN LISTS plugins)
      get_target_property(source ${plugin} OLVEX_BUNDLE)
      get_target_property(files ${plugin} OLVEX_FILES)
      cmake_path(GET source FILENAME name)
      if(name IN_LIST names)
        continue()  # A plug-in that the host names itself stands in for the common one of that name.
      endif()
      list(APPEND names "${name}")
      set(stamp "${PROJECT_BINARY_DIR}/CMakeFiles/${host}.${plugin}.stamp")
      add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${bundle}/PlugIns/${name}"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${source}" "${bundle}/PlugIns/${name}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${plugin} ${files}
        COMMENT "Copying ${name} into ${host}"
        VERBATIM)
      list(APPEND stamps "${stamp}")
    endforeach()
    if(stamps)
      add_custom_target(${host}_plugins DEPENDS ${stamps})
      add_dependencies(${host} ${host}_plugins)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _olvex_embed_plugins)
