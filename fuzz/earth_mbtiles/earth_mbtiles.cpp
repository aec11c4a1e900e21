// The earth layer's MBTiles reader: the input is the SQLite file; the store
// is opened for reading (metadata, levels, bounds) and the tiles of levels
// 0 to 2 it may hold are read and decoded, as images and as heights.
#include <earth/Profile.h>
#include <earth/TileSource.h>

#include <osg/Image>
#include <osg/Notify>
#include <osg/Shape>

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    osg::setNotifyLevel(osg::FATAL);
    const std::string path = fuzzsupport::writeScratch("input.mbtiles", data, size);
    earth::Drivers::MBTilesOptions options;
    options.url(path);
    osg::ref_ptr<earth::TileSource> source = earth::TileSource::create(options);
    if (!source || !source->open().isOK() || !source->getProfile())
        return 0;
    const earth::Profile* profile = source->getProfile();
    for (unsigned lod = 0; lod < 3; ++lod) {
        unsigned w = 0, h = 0;
        profile->getNumTiles(lod, w, h);
        for (unsigned x = 0; x < w && x < 4; ++x)
            for (unsigned y = 0; y < h && y < 4; ++y) {
                const earth::TileKey key(lod, x, y, profile);
                if (!source->hasData(key))
                    continue;
                osg::ref_ptr<osg::Image> image = source->createImage(key);
                osg::ref_ptr<osg::HeightField> hf = source->createHeightField(key);
            }
    }
    return 0;
}
