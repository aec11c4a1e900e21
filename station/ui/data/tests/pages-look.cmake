# The save folder's captures going through registration.

suite_needs(testing/savefolder)

# The real SkylookProcess registers the bands of the save folder's captures.
suite_add_test(savefolder_registration_test
  SOURCES savefolderregistration_test.cpp
  LIBS savefolder suite_testsupport
  LABELS unit)
add_dependencies(savefolder_registration_test SkylookProcess)
target_compile_definitions(savefolder_registration_test PRIVATE SKYPROC_DRIVER="$<TARGET_FILE:SkylookProcess>")
