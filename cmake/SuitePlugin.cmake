# Tool plug-ins of the globe platform.
#
# suite_add_plugin(<name>
#   SOURCES <files...>
#   [LIBS <targets...>]
#   [OUTPUT_DIRECTORY <dir>])
#
# A MODULE library lib<name>.so that exports extern "C" void Create()
# (ENGINE_PLUGIN_ENTRY in engine/EngineExport.h), built with hidden
# visibility like everything else. It goes to build/lib/plugins, the
# globe host's default plug-in folder, unless OUTPUT_DIRECTORY names another.

include_guard(GLOBAL)

function(suite_add_plugin name)
  cmake_parse_arguments(P "" "OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(NOT P_OUTPUT_DIRECTORY)
    set(P_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/plugins)
  endif()
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    AUTOMOC ON
    LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
endfunction()
