# The camera pages of the detail, exposure, maintenance, transfer and live
# video views, and the system settings.

# These pages draw nothing with OpenGL: Qt and the map's web view go without
# GLX here, whose start on Mesa's software driver costs seconds of CPU in
# every process (the test's and each Skylook it starts).
set(_no_gl QT_XCB_GL_INTEGRATION=none)

suite_needs(testing/simcamera testing/videocam testing/skylookstation testing/ftppeer)
find_package(Qt5 5.15 REQUIRED COMPONENTS Test Widgets)

add_library(camb_station STATIC camb_station.cpp camb_station.h)
target_link_libraries(camb_station PUBLIC SkylookShell simcamera suite_testsupport Qt5::Widgets)
target_include_directories(camb_station PUBLIC $<TARGET_PROPERTY:SkylookShell,SOURCE_DIR>)

suite_add_test(camera_exposure_test GUI
  SOURCES exposuresetwidget_test.cpp
  LIBS camb_station Qt5::Test
  LABELS gui net
  ENVIRONMENT ${_no_gl})

suite_add_test(camera_views_test GUI
  SOURCES cameraviews_test.cpp
  LIBS camb_station Qt5::Test
  LABELS gui
  ENVIRONMENT ${_no_gl})

suite_add_test(camera_system_settings_test GUI
  SOURCES systemsetwidget_test.cpp
  LIBS camb_station Qt5::Test
  LABELS gui db
  ENVIRONMENT ${_no_gl})

suite_add_test(camera_live_view_test GUI
  SOURCES videowidget_test.cpp
  LIBS SkylookCameraUi streamtest suite_testsupport Qt5::Test
  LABELS gui net
  TIMEOUT 180
  ENVIRONMENT ${_no_gl})

suite_add_test(camera_firmware_test GUI
  SOURCES firmwareupgrade_test.cpp
  LIBS camb_station ftppeer Qt5::Test
  LABELS gui net
  TIMEOUT 120
  ENVIRONMENT ${_no_gl})

suite_add_test(camera_transfer_test GUI
  SOURCES transferprogress_test.cpp
  LIBS camb_station
  LABELS gui
  TIMEOUT 120
  ENVIRONMENT ${_no_gl})

# The real program as its own process, driven through the X server.
suite_add_test(camera_system_settings_e2e_test GUI
  SOURCES systemsettings_e2e_test.cpp
  LIBS SkylookCameraUi skylookstation suite_testsupport
  LABELS gui e2e
  TIMEOUT 180
  ENVIRONMENT ${_no_gl})
target_include_directories(camera_system_settings_e2e_test PRIVATE ${CMAKE_SOURCE_DIR}/station/shell)
add_dependencies(camera_system_settings_e2e_test Skylook)
