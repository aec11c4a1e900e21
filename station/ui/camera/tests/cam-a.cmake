# Camera list, add/edit dialog, map page, marker pop-up and configuration page.

# These pages draw nothing with OpenGL: Qt and the map's web view go without
# GLX here, whose start on Mesa's software driver costs seconds of CPU in
# every process (the test's and each Skylook it starts).
set(_no_gl QT_XCB_GL_INTEGRATION=none)

suite_needs(testing/simcamera testing/skylookstation)
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)

# The pages' tables (texts, input rules, map messages, duty refusals).
suite_add_test(camera_pages_test GUI
  SOURCES statewidget_test.cpp addcameradialog_test.cpp cameramarkerinfowidget_test.cpp gis_widget_test.cpp
  LIBS SkylookShell suite_testsupport Qt5::Test
  LABELS gui unit
  ENVIRONMENT ${_no_gl})
target_include_directories(camera_pages_test PRIVATE ${CMAKE_SOURCE_DIR}/station/shell)

# The real start-up in this process with simulated cameras: list, map,
# add/edit/delete, configuration, sync and card clearing, marker pop-up.
suite_add_test(camera_window_test GUI
  SOURCES camerawindow_test.cpp
  LIBS SkylookShell simcamera skylookstation Qt5::Test
  LABELS gui net db
  TIMEOUT 240
  ENVIRONMENT ${_no_gl})
target_include_directories(camera_window_test PRIVATE ${CMAKE_SOURCE_DIR}/station/shell)

# The real Skylook as its own process, driven through the X server.
suite_add_test(camera_e2e_test GUI
  SOURCES camera_e2e_test.cpp
  LIBS SkylookShell simcamera skylookstation suite_testsupport SkylookLink
  LABELS gui net e2e
  TIMEOUT 240
  ENVIRONMENT ${_no_gl})
target_include_directories(camera_e2e_test PRIVATE ${CMAKE_SOURCE_DIR}/station/shell)
add_dependencies(camera_e2e_test Skylook)
