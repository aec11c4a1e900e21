# Precompiled headers shared by the whole tree.
#
# Most of the build's time went into parsing the same third-party headers
# (Qt, OpenSceneGraph, GDAL, GoogleTest) again in every source file. Two
# header sets are compiled once per tree and every C++ target reuses one:
#
#   lib   the standard library, Qt, OpenSceneGraph and GDAL: libraries,
#         plug-ins, programs, benchmarks and fuzz targets that use Qt
#   base  the same without Qt, for targets that do not use it (Qt's keyword
#         macros, such as "slots", would change their code)
#   test  lib and GoogleTest: the programs made by suite_add_test()
#
# suite_apply_pch() (called at the end of the top-level CMakeLists.txt) gives
# every target of the tree its set. A target keeps out with
#   set_target_properties(<target> PROPERTIES SUITE_PCH OFF)
# and suite_add_test() marks its programs with SUITE_PCH test.
#
# Only headers outside this tree belong here: a change to one of ours must
# not recompile everything. Qt's version tag is left out of the set, so that
# a target which does not link Qt can still use it. X11 headers stay out (their
# macros clash with Qt and OpenSceneGraph names).
#
# SUITE_PCH=OFF builds without them, to check that every file includes what
# it uses.
include_guard(GLOBAL)

option(SUITE_PCH "Share precompiled third-party headers between targets" ON)

set(_suite_pch_std
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <fstream> <functional> <iostream> <limits> <list> <map>
  <memory> <mutex> <set> <sstream> <string> <thread> <unordered_map> <utility>
  <vector>)
set(_suite_pch_qt
  <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <QtNetwork/QtNetwork>
  <QtSql/QtSql>)
set(_suite_pch_base ${_suite_pch_std}
  <osg/ref_ptr> <osg/Referenced> <osg/Notify> <osg/Vec3d> <osg/Matrixd>
  <osg/Node> <osg/Group> <osg/Geode> <osg/Geometry> <osg/MatrixTransform>
  <osg/Image> <osg/Texture2D> <osg/StateSet> <osg/Uniform> <osg/Camera>
  <osg/CoordinateSystemNode> <osg/PagedLOD>
  <osgDB/ReadFile> <osgDB/Registry> <osgDB/DatabasePager>
  <osgGA/GUIEventHandler> <osgUtil/CullVisitor> <osgViewer/View>
  <gdal_priv.h> <cpl_conv.h> <cpl_error.h>)
set(_suite_pch_lib ${_suite_pch_base} ${_suite_pch_qt})
set(_suite_pch_test ${_suite_pch_lib} <gtest/gtest.h> <gmock/gmock.h>
  <QtTest/QSignalSpy> <QtTest/QTest>)

# Makes the target that carries one header set.
function(_suite_pch_carrier family)
  set(_carrier suite_pch_${family})
  if(TARGET ${_carrier})
    return()
  endif()
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Sql Test)
  find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osgDB osgUtil osgGA osgViewer)
  find_package(GDAL REQUIRED)
  set(_src ${CMAKE_BINARY_DIR}/suite_pch/${family}.cpp)
  file(WRITE ${_src} "// The ${family} header set is compiled from this target.\n")
  add_library(${_carrier} OBJECT ${_src})
  target_include_directories(${_carrier} SYSTEM PRIVATE ${OPENSCENEGRAPH_INCLUDE_DIRS})
  target_link_libraries(${_carrier} PRIVATE GDAL::GDAL)
  if(NOT family STREQUAL "base")
    target_link_libraries(${_carrier} PRIVATE Qt5::Widgets Qt5::Network Qt5::Sql Qt5::Test)
    target_compile_definitions(${_carrier} PRIVATE QT_NO_VERSION_TAGGING)
  endif()
  if(family STREQUAL "test")
    find_package(GTest REQUIRED)
    target_link_libraries(${_carrier} PRIVATE GTest::gtest GTest::gmock)
  endif()
  target_precompile_headers(${_carrier} PRIVATE ${_suite_pch_${family}})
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

# True when the target links Qt, directly or through the targets it links.
function(_suite_uses_qt target out)
  set(_seen)
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(_t MATCHES "^Qt5::")
      set(${out} TRUE PARENT_SCOPE)
      return()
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
  set(${out} FALSE PARENT_SCOPE)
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
    get_target_property(_family ${_t} SUITE_PCH)
    if(_family STREQUAL "OFF")
      continue()
    endif()
    if(NOT _family)
      _suite_uses_qt(${_t} _qt)
      if(_qt)
        set(_family lib)
      else()
        set(_family base)
      endif()
    endif()
    get_target_property(_sources ${_t} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    get_target_property(_automoc ${_t} AUTOMOC)
    if(NOT _sources AND NOT _automoc)
      continue()
    endif()
    _suite_pch_carrier(${_family})
    target_precompile_headers(${_t} REUSE_FROM suite_pch_${_family})
  endforeach()
endfunction()
