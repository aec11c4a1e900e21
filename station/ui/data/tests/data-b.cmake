# Registration and grey-board panels, calibration board page, region drawing
# view, board radiance, region statistics form and chart, and the main
# window's calibration runs.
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
    LABELS gui)
endforeach()

suite_add_test(datab_calibrationruns_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibrationruns_test.cpp
  LIBS SkylookDataUi suite_testsupport Qt5::Test
  LABELS gui db)

foreach(_t radiance imagewidget mainwidget registrationpanels datastatisticsform calibrationruns)
  target_include_directories(datab_${_t}_test PRIVATE ${PROJECT_SOURCE_DIR}/station/shell)
endforeach()

# The real program as its own process, driven through the X server.
suite_needs(testing/skylookstation testing/savefolder)
suite_add_test(datab_calibration_e2e_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration_e2e_test.cpp
  LIBS SkylookDataUi skylookstation savefolder suite_testsupport
  LABELS gui e2e
  TIMEOUT 300)
target_include_directories(datab_calibration_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/station/shell)
add_dependencies(datab_calibration_e2e_test Skylook)
