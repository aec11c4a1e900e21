// A resource location (a file path; "\" taken as "/").
#pragma once

#include <earth/Export.h>

#include <string>

namespace osg {
class Image;
}
namespace osgDB {
class Options;
}

namespace earth {

class EARTH_EXPORT URI
{
public:
    URI() = default;
    URI(const std::string& location);
    const std::string& full() const { return _full; }
    bool empty() const { return _full.empty(); }
    // The image there, read through osgDB (a new reference for the caller
    // to hold); null, with a log line, when it cannot be read.
    osg::Image* getImage(const osgDB::Options* options = nullptr) const;

private:
    std::string _full;
};

} // namespace earth
