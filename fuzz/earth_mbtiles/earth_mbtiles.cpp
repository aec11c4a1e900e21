// The earth layer's MBTiles reader: the input is the SQLite file; the store
// is opened for reading (metadata, levels, bounds) and the tiles of levels
// 0 to 2 it may hold are read and decoded, as images and as heights.
#include <osg/Notify>

#include "earthtiles.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    osg::setNotifyLevel(osg::FATAL);
    const std::string path = fuzzsupport::writeScratch("input.mbtiles", data, size);
    earth::Drivers::MBTilesOptions options;
    options.url(path);
    fuzzsupport::readTiles(options, 3);
    return 0;
}
