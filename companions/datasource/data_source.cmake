# olvex_data_source(TARGET NAME name DESCRIPTION file… [USB_PRODUCT id] [MATCH text…] [PLUGINS bundle…])
#
# Lays out the TWAIN data source of one scanner model, "NAME.ds". README.md beside this file shows what it holds.
#
#   DESCRIPTION  the model's hardware description, as text; further files amend the first, the last assignment winning
#   USB_PRODUCT  the model's USB product id, which the description then gets as wUsbDriverIO
#   MATCH        up to three texts, one for each name variant, by which the applications recognise the source;
#                by default NAME
#   PLUGINS      bundles that this model needs beside, or in place of, those marked SCAN_PLUGIN
function(olvex_data_source target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;USB_PRODUCT" "DESCRIPTION;MATCH;PLUGINS")
  _olvex_default(arg_MATCH "${arg_NAME}")
  string(LENGTH "${arg_NAME}" length)
  if(length GREATER 18)
    message(FATAL_ERROR "\"OLVEX Scan ${arg_NAME} HRD\" does not fit the 33 characters that name a description")
  endif()

  string(TOLOWER "${target}" identifier)
  olvex_bundle(${target} NAME "${arg_NAME}" EXTENSION ds TYPE DSrc CREATOR oStW
    IDENTIFIER com.olvex.scan.${identifier}
    DESTINATION "Library/Image Capture/TWAIN Data Sources"
    SOURCES "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/data_source.cpp" LINK scan_shared EXPORTS DS_Entry
    PLUGINS ${arg_PLUGINS} SCAN_PLUGINS)
  target_compile_definitions(${target} PRIVATE "OLVEX_MODEL_NAME=\"${arg_NAME}\"")

  # Tests recompile the description from this copy, with changes of their own.
  set(description "${PROJECT_BINARY_DIR}/descriptions/${arg_NAME}.txt")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  list(TRANSFORM arg_DESCRIPTION PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" REGEX "^[^/]")
  if(arg_USB_PRODUCT)
    file(CONFIGURE OUTPUT "${generated}.usb.txt" CONTENT "wUsbDriverIO = ${arg_USB_PRODUCT}\n")
    list(APPEND arg_DESCRIPTION "${generated}.usb.txt")
  endif()
  set(whole "")
  foreach(file IN LISTS arg_DESCRIPTION)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(READ "${file}" text)
    string(APPEND whole "${text}")
  endforeach()
  file(CONFIGURE OUTPUT "${description}" CONTENT "${whole}" @ONLY)
  set(description_name "OLVEX Scan ${arg_NAME} HRD")
  olvex_bundle_file(${target} "Resources/wxsys/${description_name}"
    COMPILER olvex-hwcomp description FROM ${arg_DESCRIPTION})

  file(CONFIGURE OUTPUT "${generated}.res" CONTENT
    "data 'PRF1' 1000 \"HwInfo Settings\" {\n  u16 0x1000\n  pstring 34 \"${description_name}\"\n}\n")
  olvex_bundle_file(${target} "Resources/${arg_NAME}/OLVEX HardWare Prefs" COMPILER olvex-rescomp FROM "${generated}.res")

  # The applications list only the models for which they hold an identifier file.
  list(JOIN arg_MATCH "\" \"" match)
  file(CONFIGURE OUTPUT "${generated}.identifiers.txt" CONTENT "model = \"${arg_NAME}\" \"${match}\"\n")
  foreach(application ScanStation ScanPrefsTool)
    if(TARGET ${application})
      olvex_bundle_file(${application} "PlugIns/OLVEX Scan ${arg_NAME} IDX"
        COMPILER olvex-hwcomp identifiers FROM "${generated}.identifiers.txt")
    endif()
  endforeach()
endfunction()
