# mirelund_windows_resources(<var> NAME <program> DESCRIPTION <text> MANIFEST <file> [ICON <file>]):
# sets <var> to a resource script that gives the program NAME.exe its manifest, the version
# information of the project and, when given, its icon.
function(mirelund_windows_resources out_var)
  cmake_parse_arguments(arg "" "NAME;DESCRIPTION;MANIFEST;ICON" "" ${ARGN})
  set(icon_line "")
  if(arg_ICON)
    set(icon_line "1 ICON \"${arg_ICON}\"")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resources.rc.in ${script} @ONLY)
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${arg_MANIFEST};${arg_ICON}")
  set(${out_var} ${script} PARENT_SCOPE)
endfunction()
