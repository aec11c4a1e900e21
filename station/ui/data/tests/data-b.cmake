# Registration and grey-board panels, calibration board page, region drawing
# view, board radiance, region statistics form and chart, and the main
# window's calibration runs.

# These pages draw nothing with OpenGL: Qt and the map's web view go without
# GLX here, whose start on Mesa's software driver costs seconds of CPU in
# every process (the test's and each Skylook it starts).
set(_no_gl QT_XCB_GL_INTEGRATION=none)

suite_needs(testing)
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)

suite_add_test(datab_radiance_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/boardradiance_test.cpp
  LIBS SkylookDataUi suite_testsupport
  LABELS unit)

foreach(_t imagewidget mainwidget registrationpanels datastatisticsform)
  suite_add_test(datab_${_t}_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_t}_test.cpp
    LIBS SkylookDataUi suite_testsupport Qt5::Test QCustomPlot::QCustomPlot
    LABELS gui
    ENVIRONMENT ${_no_gl})
endforeach()

suite_add_test(datab_calibrationruns_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibrationruns_test.cpp
  LIBS SkylookDataUi suite_testsupport Qt5::Test
  LABELS gui db
  ENVIRONMENT ${_no_gl})

foreach(_t radiance imagewidget mainwidget registrationpanels datastatisticsform calibrationruns)
  target_include_directories(datab_${_t}_test PRIVATE ${PROJECT_SOURCE_DIR}/station/shell)
endforeach()

# The real program as its own process, driven through the X server.
suite_needs(testing/skylookstation testing/savefolder)
suite_add_test(datab_calibration_e2e_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration_e2e_test.cpp
  LIBS SkylookDataUi skylookstation savefolder suite_testsupport
  LABELS gui e2e
  TIMEOUT 300
  ENVIRONMENT ${_no_gl})
target_include_directories(datab_calibration_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/station/shell)
add_dependencies(datab_calibration_e2e_test Skylook)
