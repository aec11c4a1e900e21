// The earth layer's TMS reader: the input up to its first zero byte is the
// "tilemapresource.xml", the rest the bytes of tile 0/0/0 (as .png and
// .jpg); the source is opened and its tiles of levels 0 and 1 are read.
#include <earth/Profile.h>
#include <earth/TileSource.h>

#include <osg/Image>
#include <osg/Notify>
#include <osg/Shape>

#include "fuzzsupport.h"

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
    osg::ref_ptr<earth::TileSource> source = earth::TileSource::create(options);
    if (!source || !source->open().isOK() || !source->getProfile())
        return 0;
    const earth::Profile* profile = source->getProfile();
    for (unsigned lod = 0; lod < 2; ++lod) {
        unsigned w = 0, h = 0;
        profile->getNumTiles(lod, w, h);
        for (unsigned x = 0; x < w && x < 4; ++x)
            for (unsigned y = 0; y < h && y < 4; ++y) {
                const earth::TileKey key(lod, x, y, profile);
                osg::ref_ptr<osg::Image> image = source->createImage(key);
                osg::ref_ptr<osg::HeightField> hf = source->createHeightField(key);
            }
    }
    return 0;
}
