# Precompiled headers shared by the whole tree.
#
# Most of the build's time went into parsing the same third-party headers
# (Qt, OpenSceneGraph, GDAL, GoogleTest) again in every source file. A few
# header sets are compiled once per tree and every C++ target reuses one:
#
#   base       the standard library, OpenSceneGraph and GDAL
#   core       base and Qt's non-GUI modules (Core, Network, Sql)
#   gui        core and QtGui
#   widgets    gui and QtWidgets
#   test-core, test-gui, test-widgets: the same and GoogleTest, QtTest, for
#              the programs made by suite_add_test()
#
# A target gets the set of the Qt modules it links, directly or through the
# targets it links: a header set may not change what a file means, and Qt's
# headers do (the keyword macros "slots" and "signals"; QtWidgets turns qApp
# into a QApplication, so the gui and widgets sets take every header of QtGui
# and QtWidgets but the two application classes'). suite_apply_pch() (called at the end of the top-level
# CMakeLists.txt) gives every target of the tree its set. A target keeps out
# with
#   set_target_properties(<target> PROPERTIES SUITE_PCH OFF)
# and suite_add_test() marks its programs with SUITE_PCH test.
#
# Only headers outside this tree belong here: a change to one of ours must
# not recompile everything. Qt's version tag is left out of the sets. X11
# headers stay out (their macros clash with Qt and OpenSceneGraph names).
#
# -DSUITE_PCH=OFF builds without them, to check that every file includes what
# it uses. They are off by default with GCC, which takes a precompiled header
# only where every macro stands as it did when the header was compiled (the
# targets differ in Qt's module macros).
include_guard(GLOBAL)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_suite_pch_default ON)
else()
  set(_suite_pch_default OFF)
endif()
option(SUITE_PCH "Share precompiled third-party headers between targets" ${_suite_pch_default})

# A user of a set names its header with a plain -include; clang's driver then
# takes the precompiled <header>.pch beside it. ccache rewrites that path
# relative to the checkout, where CMake's own form (-Xclang -include-pch) would
# keep it absolute. The compiled set holds the folder it was made in, so
# ccache hashes the set's .sum file instead (CCACHE_PCH_EXTSUM, written by
# _suite_pch_carrier): what the set holds reaches each user's hash anyway
# through the headers its dependency list names. A cache filled by one
# checkout then serves another checkout of the same tree.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()

set(_suite_pch_base
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <fstream> <functional> <iostream> <limits> <list> <map>
  <memory> <mutex> <set> <sstream> <string> <thread> <unordered_map> <utility>
  <vector>
  <osg/ref_ptr> <osg/Referenced> <osg/Notify> <osg/Vec3d> <osg/Matrixd>
  <osg/Node> <osg/Group> <osg/Geode> <osg/Geometry> <osg/MatrixTransform>
  <osg/Image> <osg/Texture2D> <osg/StateSet> <osg/Uniform> <osg/Camera>
  <osg/CoordinateSystemNode> <osg/PagedLOD>
  <osgDB/ReadFile> <osgDB/Registry> <osgDB/DatabasePager>
  <osgGA/GUIEventHandler> <osgUtil/CullVisitor> <osgViewer/View>
  <gdal_priv.h> <cpl_conv.h> <cpl_error.h>)
set(_suite_pch_core ${_suite_pch_base} <QtCore/QtCore> <QtNetwork/QtNetwork> <QtSql/QtSql>)
# The written Qt sets are named from the build folder's root (an include
# folder of the carriers): the generated cmake_pch.hxx, which ccache hashes
# for every user, then names no checkout.
set(_suite_pch_gui ${_suite_pch_core} <suite_pch/QtGuiSet.h>)
set(_suite_pch_widgets ${_suite_pch_gui} <suite_pch/QtWidgetsSet.h>)
set(_suite_pch_gtest <gtest/gtest.h> <gmock/gmock.h> <QtTest/QSignalSpy> <QtTest/QTest>)
set(_suite_pch_test-core ${_suite_pch_core} ${_suite_pch_gtest})
set(_suite_pch_test-gui ${_suite_pch_gui} ${_suite_pch_gtest})
set(_suite_pch_test-widgets ${_suite_pch_widgets} ${_suite_pch_gtest})

# Writes suite_pch/Qt<Module>Set.h: the module's umbrella header without the
# header of its application class (which redefines qApp).
function(_suite_pch_qt_set module app)
  set(_out ${CMAKE_BINARY_DIR}/suite_pch/Qt${module}Set.h)
  get_target_property(_dirs Qt5::${module} INTERFACE_INCLUDE_DIRECTORIES)
  find_file(_umbrella Qt${module}/Qt${module} PATHS ${_dirs} NO_DEFAULT_PATH NO_CACHE)
  if(NOT _umbrella)
    message(FATAL_ERROR "No umbrella header Qt${module} in ${_dirs}")
  endif()
  file(STRINGS ${_umbrella} _lines)
  set(_text "// Qt${module} without ${app} (written by cmake/SuitePch.cmake).\n")
  foreach(_l ${_lines})
    if(_l MATCHES "${app}")
      continue()
    endif()
    # Its own guard, so that a file including the whole module still gets it.
    string(REGEX REPLACE "QT_QT[A-Z]+_MODULE_H" "SUITE_PCH_QT_${module}_SET" _l "${_l}")
    string(REGEX REPLACE "^#include \"(.*)\"$" "#include <Qt${module}/\\1>" _l "${_l}")
    string(APPEND _text "${_l}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${_out} CONTENT "${_text}" @ONLY)
endfunction()

# Makes the target that carries one header set.
function(_suite_pch_carrier family)
  set(_carrier suite_pch_${family})
  set(_extra)
  if(TARGET ${_carrier})
    return()
  endif()
  find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osgDB osgUtil osgGA osgViewer)
  find_package(GDAL REQUIRED)
  set(_src ${CMAKE_BINARY_DIR}/suite_pch/${family}.cpp)
  # Written only when it changes: a newer file would recompile the set.
  file(CONFIGURE OUTPUT ${_src} CONTENT "// The ${family} header set is compiled from this target.\n")
  add_library(${_carrier} OBJECT ${_src})
  target_include_directories(${_carrier} PRIVATE ${CMAKE_BINARY_DIR})
  target_include_directories(${_carrier} SYSTEM PRIVATE ${OPENSCENEGRAPH_INCLUDE_DIRS})
  target_link_libraries(${_carrier} PRIVATE GDAL::GDAL)
  if(NOT family STREQUAL "base")
    find_package(Qt5 5.15 REQUIRED COMPONENTS Core Network Sql)
    target_link_libraries(${_carrier} PRIVATE Qt5::Core Qt5::Network Qt5::Sql)
    target_compile_definitions(${_carrier} PRIVATE QT_NO_VERSION_TAGGING)
  endif()
  if(family MATCHES "(gui|widgets)$")
    find_package(Qt5 5.15 REQUIRED COMPONENTS Gui)
    target_link_libraries(${_carrier} PRIVATE Qt5::Gui)
    _suite_pch_qt_set(Gui qguiapplication.h)
  endif()
  if(family MATCHES "widgets$")
    find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
    target_link_libraries(${_carrier} PRIVATE Qt5::Widgets)
    _suite_pch_qt_set(Widgets qapplication.h)
  endif()
  if(family MATCHES "^test-")
    find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
    find_package(GTest REQUIRED)
    target_link_libraries(${_carrier} PRIVATE Qt5::Test GTest::gtest GTest::gmock)
    # The test programs' own flags (cmake/SuiteTesting.cmake): a set is only
    # loaded by compiles with the same optimisation.
    target_compile_options(${_carrier} PRIVATE ${SUITE_TEST_OPT})
    set(_extra ${SUITE_TEST_OPT})
  endif()
  target_precompile_headers(${_carrier} PRIVATE ${_suite_pch_${family}})
  # What the compiled set depends on, without the folder it is made in.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _config)
  string(REPLACE "${CMAKE_BINARY_DIR}/" "" _headers "${_suite_pch_${family}}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CMakeFiles/${_carrier}.dir/cmake_pch.hxx.pch.sum
       CONTENT "${family}\n${_headers}\n${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_config}} ${_extra}\n" @ONLY)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Same headers, same bytes: ccache then finds every user of the set again.
    target_compile_options(${_carrier} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  set_target_properties(${_carrier} PROPERTIES SUITE_PCH OFF)
endfunction()

function(_suite_pch_targets dir out)
  get_property(_t DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_s ${_subs})
    _suite_pch_targets(${_s} _more)
    list(APPEND _t ${_more})
  endforeach()
  set(${out} ${_t} PARENT_SCOPE)
endfunction()

# The Qt level of a target: "widgets" when it links QtWidgets (or a module on
# it), "gui" when it links QtGui (or a module on it), "core" when it links
# only Qt's other modules, "base" without Qt; through the targets it links
# too.
function(_suite_qt_level target out)
  set(_level base)
  set(_seen)
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(_t MATCHES "^Qt5::")
      if(_t MATCHES "^Qt5::(Core|Network|Sql|Concurrent|Xml|Test|Qml|WebChannel)$")
        if(_level STREQUAL "base")
          set(_level core)
        endif()
      elseif(_t MATCHES "^Qt5::(Gui|OpenGL|Quick|Svg)$")
        set(_level gui)
      else()
        set(${out} widgets PARENT_SCOPE)
        return()
      endif()
    endif()
    if(NOT TARGET ${_t})
      continue()
    endif()
    get_target_property(_libs ${_t} LINK_LIBRARIES)
    get_target_property(_ilibs ${_t} INTERFACE_LINK_LIBRARIES)
    foreach(_l ${_libs} ${_ilibs})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
      if(_l AND NOT _l MATCHES "NOTFOUND$" AND NOT _l MATCHES "^\\$<")
        list(APPEND _todo ${_l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_level} PARENT_SCOPE)
endfunction()

function(suite_apply_pch)
  if(NOT SUITE_PCH)
    return()
  endif()
  _suite_pch_targets(${CMAKE_SOURCE_DIR} _targets)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(NOT _type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(_mark ${_t} SUITE_PCH)
    if(_mark STREQUAL "OFF")
      continue()
    endif()
    get_target_property(_sources ${_t} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    get_target_property(_automoc ${_t} AUTOMOC)
    if(NOT _sources AND NOT _automoc)
      continue()
    endif()
    _suite_qt_level(${_t} _family)
    if(_mark STREQUAL "test")
      if(_family STREQUAL "base")
        set(_family core)
      endif()
      set(_family test-${_family})
    endif()
    _suite_pch_carrier(${_family})
    target_precompile_headers(${_t} REUSE_FROM suite_pch_${_family})
  endforeach()
endfunction()
