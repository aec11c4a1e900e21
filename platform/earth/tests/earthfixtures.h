// Test data of the earth layer, made once per test program with GDAL
// (fixtures/make_fixtures.py) in the test's temporary folder.
#pragma once

#include <osg/Notify>
#include <osg/ref_ptr>

#include <mutex>
#include <string>
#include <vector>

namespace earthtest {

// The folder holding world_rgb.tif, dem.tif, image.mbtiles, dem.mbtiles and
// tms/; empty when the fixtures could not be made.
const std::string& fixtureDir();

// Collects what OSG's notify writes while it lives (the previous handler
// comes back afterwards).
class OsgLogCapture
{
public:
    OsgLogCapture();
    ~OsgLogCapture();
    std::vector<std::string> lines() const;
    // Whether a line holds the text.
    bool contains(const std::string& text) const;

private:
    struct Handler;
    osg::ref_ptr<Handler> m_handler;
    osg::ref_ptr<osg::NotifyHandler> m_previous;
};

} // namespace earthtest
