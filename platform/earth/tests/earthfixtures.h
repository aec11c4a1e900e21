// Test data of the earth layer, made once per test program with GDAL
// (fixtures/make_fixtures.py) in the test's temporary folder.
#pragma once

#include <string>

namespace earthtest {

// The folder holding world_rgb.tif, dem.tif, image.mbtiles, dem.mbtiles and
// tms/; empty when the fixtures could not be made.
const std::string& fixtureDir();

} // namespace earthtest
