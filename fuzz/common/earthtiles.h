// Opens an earth tile source and reads, as images and as heights, the tiles
// of its first levels that it may hold (at most 4 x 4 a level).
#pragma once

#include <earth/Profile.h>
#include <earth/TileSource.h>

#include <osg/Image>
#include <osg/Shape>

namespace fuzzsupport {

inline void readTiles(const earth::TileSourceOptions& options, unsigned levels)
{
    osg::ref_ptr<earth::TileSource> source = earth::TileSource::create(options);
    if (!source || !source->open().isOK() || !source->getProfile())
        return;
    const earth::Profile* profile = source->getProfile();
    for (unsigned lod = 0; lod < levels; ++lod) {
        unsigned w = 0, h = 0;
        profile->getNumTiles(lod, w, h);
        for (unsigned x = 0; x < w && x < 4; ++x)
            for (unsigned y = 0; y < h && y < 4; ++y) {
                const earth::TileKey key(lod, x, y, profile);
                if (!source->hasData(key))
                    continue;
                osg::ref_ptr<osg::Image> image = source->createImage(key);
                osg::ref_ptr<osg::HeightField> heights = source->createHeightField(key);
            }
    }
}

} // namespace fuzzsupport
