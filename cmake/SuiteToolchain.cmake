# Compiler, linker and debug information of the whole tree.
#
# Included before project(): unless the caller chose a compiler (CC, CXX or
# CMAKE_<LANG>_COMPILER), clang 14 builds the suite when it is installed. It
# compiles this tree in about half the time g++ takes, and its precompiled
# headers (cmake/SuitePch.cmake) are cheap to load; the sanitizer tree uses it
# anyway. RelWithDebInfo keeps line tables only: enough for a back trace with
# file and line, a fraction of full debug information to compile and link.
#
# suite_toolchain_after_project() (called right after project()) links with
# lld when it is installed, and compiles every target as position-independent
# code, so that executables and libraries can share one precompiled header.
include_guard(GLOBAL)

if(NOT CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
  find_program(_suite_clangxx clang++-14)
  find_program(_suite_clang clang-14)
  if(_suite_clangxx AND _suite_clang)
    set(CMAKE_CXX_COMPILER ${_suite_clangxx})
    if(NOT CMAKE_C_COMPILER AND NOT DEFINED ENV{CC})
      set(CMAKE_C_COMPILER ${_suite_clang})
    endif()
  endif()
endif()

macro(suite_toolchain_after_project)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_suite_lines -gline-tables-only)
  else()
    set(_suite_lines -g1)
  endif()
  foreach(_lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" " ${_suite_lines} " CMAKE_${_lang}_FLAGS_RELWITHDEBINFO
           "${CMAKE_${_lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()

  find_program(SUITE_LLD ld.lld)
  if(SUITE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()

  # Qt demands -fPIC of everything that uses it; the rest follows, so that
  # every target compiles with the same code model.
  add_compile_options(-fPIC)
endmacro()
