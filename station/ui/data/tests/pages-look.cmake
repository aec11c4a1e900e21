# How the pages look at 1600x900 and 1920x1080 (pictures, contrast, reach),
# and the save folder's captures going through registration.

suite_needs(testing/savefolder)
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)

# The main window and the data dialogs in this process; SKYLOOK_SHOT_DIR=<dir>
# saves a PNG of every page visited.
suite_add_test(stationpages_look_test GUI
  SOURCES pageslook_test.cpp
  LIBS SkylookDataUi SkylookCameraUi savefolder Qt5::Test
  LABELS gui db
  TIMEOUT 240
  ENVIRONMENT QT_XCB_GL_INTEGRATION=none)
target_include_directories(stationpages_look_test PRIVATE ${CMAKE_SOURCE_DIR}/station/shell)
target_compile_definitions(stationpages_look_test PRIVATE SKYLOOK_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")

# The real SkylookProcess registers the bands of the save folder's captures.
suite_add_test(savefolder_registration_test
  SOURCES savefolderregistration_test.cpp
  LIBS savefolder suite_testsupport
  LABELS unit)
add_dependencies(savefolder_registration_test SkylookProcess)
target_compile_definitions(savefolder_registration_test PRIVATE SKYPROC_DRIVER="$<TARGET_FILE:SkylookProcess>")
