# Test helpers shared by every module.
#
# suite_add_tests()
#   Adds the calling module's tests/ folder; the one way a module adds its
#   tests. They see the module's internal headers (beside its sources, not
#   exported). Nothing is added when SUITE_TESTS is off.
#
# suite_add_test(<name>
#   SOURCES <files...>
#   LIBS <targets...>
#   LABELS <unit|gui|gl|db|net...>
#   [GUI]            test main creates a QApplication (else a QCoreApplication)
#   [SANITIZE]       also runs in the sanitizer tree: the tests of a reader of
#                    outside bytes (unit tests only, never gui or gl)
#   [SHARED_MARIADB] uses the run's one MariaDB server: requires the CTest
#                    fixture "suite_mariadb" (testing/mariadb), whose setup
#                    test starts it before the first such test and whose
#                    cleanup test stops it after the last; LocalMariaDb
#                    attaches to it through SUITE_MARIADB_SHARED
#   [SIMD_PATHS]     runs again as <name>_baseline, and on a machine with
#                    AVX-512 also as <name>_avx2, with the vector loops
#                    capped by SUITE_SIMD (platform/simd): with the uncapped
#                    run, every build of the loops that the machine can run
#                    is tried
#   [TIMEOUT <s>]
#   [ENVIRONMENT <VAR=value...>])
#
# The sanitizer tree (SUITE_FUZZ, cmake/SuiteFuzz.cmake) builds and runs only
# the SANITIZE tests and the fuzz targets: the target suite_sanitized builds
# them and what they need, nothing else.
# Every test runs with TZ, LANG and a private temporary base folder pinned.
# Tests labelled gl or gui run through testing/run-with-display.sh, which
# starts a private Xvfb when no display is available.

include_guard(GLOBAL)
enable_testing()

find_package(GTest REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core)
# Qt's test library puts the build folder on every user's compile line
# (QT_TESTCASE_BUILDDIR, read only by QFINDTESTDATA, which the suite does not
# use): those compiles would miss the compiler cache in another checkout.
# Found here, at the top, the target is the one every folder sees.
find_package(Qt5 5.15 QUIET COMPONENTS Test)
if(TARGET Qt5::Test)
  get_target_property(_qt_test_defs Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER _qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
  set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_defs}")
endif()

option(SUITE_TESTS "Build the tests of every module that is built" ON)
set(SUITE_PYTHON /usr/bin/python3 CACHE FILEPATH "Debian's interpreter, used by test peers")
set(SUITE_TEST_TZ "Asia/Shanghai" CACHE STRING "Time zone pinned for tests")
# A test program's own sources are glue around the code under test: without
# optimisation they compile about three times faster, and the libraries they
# link keep the build type's optimisation. The test header sets of
# cmake/SuitePch.cmake are compiled with the same flags.
set(SUITE_TEST_OPT "-O0" CACHE STRING "Optimisation flags of the test programs' own sources")
# The run's shared MariaDB server (its server.ini: port, socket, password).
set(SUITE_SHARED_MARIADB_DIR ${CMAKE_BINARY_DIR}/testtmp/shared-mariadb)

# Software GL (Mesa's llvmpipe) draws on threads of its own: on a machine of
# many processors a GL test counts as two, so that a parallel run does not
# crowd the private displays (ten and more at once) until frames come later
# than the tests wait for. With few processors only one or two run at once
# anyway, and counting two would leave every GL test to run alone.
if(NOT DEFINED SUITE_GL_TEST_PROCESSORS)
  execute_process(COMMAND nproc OUTPUT_VARIABLE _suite_nproc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_suite_nproc GREATER_EQUAL 8)
    set(SUITE_GL_TEST_PROCESSORS 2)
  else()
    set(SUITE_GL_TEST_PROCESSORS 1)
  endif()
endif()

# The capped runs of SIMD_PATHS tests. Without AVX-512 the uncapped run is
# the AVX2 one already (or the baseline), so no run of its own is added.
if(NOT DEFINED SUITE_SIMD_CAPS)
  set(SUITE_SIMD_CAPS baseline)
  if(EXISTS /proc/cpuinfo)
    file(STRINGS /proc/cpuinfo _suite_flags REGEX "^flags" LIMIT_COUNT 1)
    if(_suite_flags MATCHES " avx512f( |$)")
      set(SUITE_SIMD_CAPS avx2 baseline)
    endif()
  endif()
endif()

function(suite_add_tests)
  if(SUITE_TESTS)
    # A module's tests see its internal headers, which lie beside its sources.
    include_directories(${CMAKE_CURRENT_SOURCE_DIR})
    add_subdirectory(tests)
  endif()
endfunction()

function(suite_add_test name)
  if(NOT SUITE_TESTS)
    return()
  endif()
  # The test mains come from testing/, which is configured first.
  if(NOT TARGET suite_testmain_core)
    file(RELATIVE_PATH _me ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    message(FATAL_ERROR "${_me}: tests need the folder testing, which this build leaves out: add "
                        "\"testing\" to SUITE_MODULES, or configure with -DSUITE_TESTS=OFF.")
  endif()
  cmake_parse_arguments(T "GUI;SANITIZE;SHARED_MARIADB;SIMD_PATHS" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(T_SANITIZE AND ("gui" IN_LIST T_LABELS OR "gl" IN_LIST T_LABELS OR NOT "unit" IN_LIST T_LABELS))
    message(FATAL_ERROR "${name}: only unit tests without gui or gl run in the sanitizer tree")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${SUITE_TEST_OPT})
  if(SUITE_FUZZ)
    if(NOT T_SANITIZE)
      # Defined, so that the module's CMakeLists can still name it, but never built.
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
      return()
    endif()
    add_dependencies(suite_sanitized ${name})
  endif()
  if(T_GUI)
    target_link_libraries(${name} PRIVATE suite_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE suite_testmain_core)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                           SUITE_PCH test)

  set(_cmd $<TARGET_FILE:${name}>)
  if("gl" IN_LIST T_LABELS OR "gui" IN_LIST T_LABELS)
    set(_cmd ${CMAKE_SOURCE_DIR}/testing/run-with-display.sh ${_cmd})
  endif()
  add_test(NAME ${name} COMMAND ${_cmd})

  set(_tmp ${CMAKE_BINARY_DIR}/testtmp/${name})
  file(MAKE_DIRECTORY ${_tmp})
  set(_env "TZ=${SUITE_TEST_TZ}" "LANG=C.UTF-8" "LC_ALL=C.UTF-8"
           "SUITE_TEST_TMP=${_tmp}" "SUITE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
           "SUITE_BINARY_DIR=${CMAKE_BINARY_DIR}" "SUITE_PYTHON=${SUITE_PYTHON}"
           "QTWEBENGINE_DISABLE_SANDBOX=1" ${T_ENVIRONMENT})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(SUITE_FUZZ OR SUITE_SANITIZE)
    # The sanitizer trees (cmake/SuiteFuzz.cmake) run several times slower.
    # Leaks are left to the fuzz targets: the libraries' process-long caches
    # would be reported here. A global both in a static library and in a
    # shared one that links it is reported only when the two differ. Tests
    # whose measure is speed see SUITE_SANITIZED and skip that check.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
    set(_asan "detect_leaks=0:detect_odr_violation=1")
    set(_ubsan "print_stacktrace=1")
    if(SUITE_SANITIZE)
      # The host and the programs it starts write their reports to files that
      # scripts/sanitize-host.sh collects: a report in a child process whose
      # output the test does not show is still seen.
      set(_asan "${_asan}:log_path=${CMAKE_BINARY_DIR}/sanitizer-reports/asan")
      set(_ubsan "${_ubsan}:log_path=${CMAKE_BINARY_DIR}/sanitizer-reports/ubsan")
    endif()
    list(APPEND _env "ASAN_OPTIONS=${_asan}" "UBSAN_OPTIONS=${_ubsan}" "SUITE_SANITIZED=1")
  endif()
  if(T_SHARED_MARIADB)
    suite_needs(testing/mariadb)
    list(APPEND _env "SUITE_MARIADB_SHARED=${SUITE_SHARED_MARIADB_DIR}")
  endif()
  set(_runs ${name})
  if(T_SIMD_PATHS)
    foreach(_width ${SUITE_SIMD_CAPS})
      # each run its own base folder: the runs may go side by side
      file(MAKE_DIRECTORY ${_tmp}_${_width})
      string(REPLACE "SUITE_TEST_TMP=${_tmp}" "SUITE_TEST_TMP=${_tmp}_${_width}" _wenv "${_env}")
      add_test(NAME ${name}_${_width} COMMAND ${_cmd})
      set_tests_properties(${name}_${_width} PROPERTIES ENVIRONMENT "${_wenv};SUITE_SIMD=${_width}")
      list(APPEND _runs ${name}_${_width})
    endforeach()
  endif()
  set_tests_properties(${_runs} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
  if(T_SHARED_MARIADB)
    set_tests_properties(${_runs} PROPERTIES FIXTURES_REQUIRED suite_mariadb)
  endif()
  if("gl" IN_LIST T_LABELS AND SUITE_GL_TEST_PROCESSORS GREATER 1)
    set_tests_properties(${_runs} PROPERTIES PROCESSORS ${SUITE_GL_TEST_PROCESSORS})
  endif()
endfunction()
