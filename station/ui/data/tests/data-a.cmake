# Data browser, processing settings, custom indices and result sheets (data-a).

# These pages draw nothing with OpenGL: Qt and the map's web view go without
# GLX here, whose start on Mesa's software driver costs seconds of CPU in
# every process (the test's and each Skylook it starts).
set(_no_gl QT_XCB_GL_INTEGRATION=none)

suite_needs(testing/savefolder testing/skylookstation)
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)

# Name and folder rules of the data browser and the formula check, as tables.
suite_add_test(dataui_rules_test
  SOURCES datarules_test.cpp
  LIBS SkylookDataUi savefolder
  LABELS unit)

# The pages in this process: slider, settings coupling, index table, browser, sheet.
suite_add_test(dataui_pages_test GUI
  SOURCES datapages_test.cpp
  LIBS SkylookDataUi savefolder Qt5::Test
  LABELS gui
  ENVIRONMENT ${_no_gl})

# The main window's runs and custom index records on a real station database
# and the real processing workers.
suite_add_test(dataui_window_test GUI
  SOURCES datawindow_test.cpp
  LIBS SkylookDataUi savefolder Qt5::Test
  LABELS gui db
  TIMEOUT 300
  ENVIRONMENT ${_no_gl})
# The pages' headers include the shell's (its message box).
foreach(_t dataui_pages_test dataui_window_test)
  target_include_directories(${_t} PRIVATE ${CMAKE_SOURCE_DIR}/station/shell)
endforeach()

# The real Skylook as its own process under the test's display (xdotool).
suite_add_test(dataui_e2e_test GUI
  SOURCES datae2e_test.cpp
  LIBS SkylookDataUi savefolder skylookstation suite_testsupport
  LABELS gui e2e
  TIMEOUT 300
  ENVIRONMENT ${_no_gl})
target_include_directories(dataui_e2e_test PRIVATE ${CMAKE_SOURCE_DIR}/station/shell)
add_dependencies(dataui_e2e_test Skylook)
