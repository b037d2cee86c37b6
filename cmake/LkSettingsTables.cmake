# lk_settings_tables(out_var TABLES file.txt)
#     Generates the settings table resources and their name strings from one readable table file
#     (see cmake/settings_tables.py) and puts the path of the generated .rc file into out_var.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(lk_settings_tables out_var)
  cmake_parse_arguments(A "" "TABLES" "" ${ARGN})
  get_filename_component(source ${A_TABLES} ABSOLUTE)
  get_filename_component(stem ${A_TABLES} NAME_WE)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${stem})
  set(rc ${out_dir}/${stem}.rc)
  add_custom_command(
    OUTPUT ${rc}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/settings_tables.py ${source} ${rc} ${out_dir}
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/settings_tables.py
    COMMENT "Generating settings tables from ${A_TABLES}"
    VERBATIM)
  set(${out_var} ${rc} PARENT_SCOPE)
endfunction()
