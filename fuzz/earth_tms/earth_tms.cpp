// The earth layer's TMS reader: the input up to its first zero byte is the
// "tilemapresource.xml", the rest the bytes of tile 0/0/0 (as .png and
// .jpg); the source is opened and its tiles of levels 0 and 1 are read
// and decoded, as images and as heights.
#include <osg/Notify>

#include "earthtiles.h"
#include "fuzzsupport.h"

#include <cstring>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    osg::setNotifyLevel(osg::FATAL);
    static const bool folders = [] {
        std::filesystem::create_directories(fuzzsupport::scratchFolder() + "/0/0");
        return true;
    }();
    (void)folders;
    const uint8_t* end = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t xmlSize = end ? size_t(end - data) : size;
    const std::string xml = fuzzsupport::writeScratch("tilemapresource.xml", data, xmlSize);
    const size_t tileAt = end ? xmlSize + 1 : size;
    fuzzsupport::writeScratch("0/0/0.png", data + tileAt, size - tileAt);
    fuzzsupport::writeScratch("0/0/0.jpg", data + tileAt, size - tileAt);

    earth::Drivers::TMSOptions options;
    options.url(xml);
    fuzzsupport::readTiles(options, 2);
    return 0;
}
