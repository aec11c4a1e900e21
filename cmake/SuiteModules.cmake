# Which module folders are built, and what a module needs of the others.
#
# SUITE_MODULES lists folder prefixes to build (such as "testing;station/link"),
# empty for everything; SUITE_SKIP lists prefixes to leave out. A module names
# the folders it cannot be built without through suite_needs(): when one of
# them is left out, configuration stops with a message instead of dropping a
# program or a test.
include_guard(GLOBAL)

set(SUITE_MODULES "" CACHE STRING "Folder prefixes to build; empty builds everything")
set(SUITE_SKIP "" CACHE STRING "Folder prefixes to leave out")

# True when a folder (relative to the top) is to be built.
function(suite_wanted dir out)
  set(_wanted FALSE)
  if(NOT SUITE_MODULES)
    set(_wanted TRUE)
  endif()
  foreach(_m ${SUITE_MODULES})
    string(FIND "${dir}/" "${_m}/" _pos)
    if(_pos EQUAL 0)
      set(_wanted TRUE)
    endif()
  endforeach()
  foreach(_m ${SUITE_SKIP})
    string(FIND "${dir}/" "${_m}/" _pos)
    if(_pos EQUAL 0)
      set(_wanted FALSE)
    endif()
  endforeach()
  set(${out} ${_wanted} PARENT_SCOPE)
endfunction()

# suite_needs(<folder>...): the calling module uses targets made in these
# folders (relative to the top, such as "station/link" or "testing/simcamera").
function(suite_needs)
  file(RELATIVE_PATH _me ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_dir ${ARGN})
    # The folder and every folder above it that is a module of its own.
    set(_path)
    string(REPLACE "/" ";" _parts ${_dir})
    foreach(_part ${_parts})
      if(_path)
        set(_path "${_path}/${_part}")
      else()
        set(_path ${_part})
      endif()
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${_path}/CMakeLists.txt AND NOT _path STREQUAL _dir)
        continue()
      endif()
      suite_wanted(${_path} _wanted)
      if(NOT _wanted OR NOT EXISTS ${CMAKE_SOURCE_DIR}/${_path}/CMakeLists.txt)
        message(FATAL_ERROR "${_me} needs ${_dir}, which this build leaves out: add \"${_path}\" "
                            "to SUITE_MODULES (or leave ${_me} out too).")
      endif()
    endforeach()
  endforeach()
endfunction()
