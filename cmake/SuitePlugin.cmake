# Tool plug-ins of the globe platform (plugins/README.md).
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
#
# suite_add_plugin_e2e_test(<test>
#   SOURCES <files...>
#   PLUGINS <plug-in targets...>
#   [LIBS <targets...>]
#   [LABELS <more labels...>]
#   [TIMEOUT <s>]
#   [ENVIRONMENT <VAR=value...>])
#
# An end-to-end test of plug-ins in the real globehost, through the harness
# of testing/globehost (globehostharness.h): labels e2e, gl, db and plugin, a display
# (the caller's or a private Xvfb), the run's one MariaDB (the CTest fixture
# suite_mariadb, started before the first such test and stopped after the
# last), and globehost and the named plug-ins built before the test.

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
  if(TARGET suite_host_sanitized)
    add_dependencies(suite_host_sanitized ${name})
  endif()
endfunction()

function(suite_add_plugin_e2e_test name)
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(E "" "TIMEOUT" "SOURCES;PLUGINS;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  suite_needs(globehost testing/globehost testing/mariadb)
  if(NOT E_TIMEOUT)
    set(E_TIMEOUT 300)
  endif()
  suite_add_test(${name} GUI SHARED_MARIADB
    SOURCES ${E_SOURCES}
    LIBS globehost_harness ${E_LIBS}
    LABELS e2e gl db plugin ${E_LABELS}
    TIMEOUT ${E_TIMEOUT}
    ENVIRONMENT ${E_ENVIRONMENT})
  if(TARGET ${name})
    add_dependencies(${name} globehost ${E_PLUGINS})
    if(TARGET suite_host_sanitized)
      add_dependencies(suite_host_sanitized ${name})
    endif()
  endif()
endfunction()
