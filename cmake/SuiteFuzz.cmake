# The sanitizer and fuzzing build (SUITE_FUZZ=ON, with clang).
#
# Everything in the tree is compiled with AddressSanitizer and
# UndefinedBehaviorSanitizer (any report stops the program) and with
# libFuzzer's coverage instrumentation, so that the readers' unit tests (those
# suite_add_test() marks SANITIZE) and the fuzz targets of fuzz/ run on the
# same sanitized libraries. The target suite_sanitized builds those and what
# they need, nothing else: scripts/fuzz-build.sh configures such a tree in
# build-fuzz/ and builds that target; fuzz/README.md says how it is used.
#
# suite_add_fuzzer(<name>
#   SOURCES <files...>
#   LIBS <targets...>
#   [INCLUDES <folders...>])   internal header folders of the reader
#   Makes the libFuzzer program fuzz/<name> and a test of the label "fuzz"
#   that runs it once over its seed corpus fuzz/<name>/corpus.
include_guard(GLOBAL)

option(SUITE_FUZZ "Build with ASan, UBSan and libFuzzer instrumentation, and the fuzz targets (clang)" OFF)

if(SUITE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SUITE_FUZZ needs clang (libFuzzer): configure with "
                        "-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  set(_suite_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # -O1, as the sanitizers advise: quicker to build, and reports keep every frame.
  foreach(_lang C CXX)
    string(REPLACE "-O2" "-O1" CMAKE_${_lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${_lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
  add_compile_options(${_suite_san} -fsanitize=fuzzer-no-link)
  add_link_options(${_suite_san})
  add_custom_target(suite_sanitized)
endif()

# The sanitized host (SUITE_SANITIZE=ON, scripts/sanitize-host.sh): the same
# sanitizers without libFuzzer, over the whole tree, so that globehost with
# every plug-in runs the plug-ins' end-to-end tests under them. The target
# suite_host_sanitized builds globehost, the plug-ins and those tests.
option(SUITE_SANITIZE "Build with ASan and UBSan for the host's end-to-end tests (scripts/sanitize-host.sh)" OFF)
if(SUITE_SANITIZE AND NOT SUITE_FUZZ)
  set(_suite_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_suite_san})
  add_link_options(${_suite_san})
  add_custom_target(suite_host_sanitized)
endif()

function(suite_add_fuzzer name)
  if(NOT SUITE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(suite_sanitized ${name})
  # Replays the seed corpus (the regression inputs included) once.
  add_test(NAME fuzz_${name}
           COMMAND $<TARGET_FILE:${name}> -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/${name}/corpus)
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300
    ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;QT_QPA_PLATFORM=offscreen")
endfunction()
