// Image helpers.
#pragma once

#include <earth/Export.h>

#include <osg/Image>
#include <osg/ref_ptr>

namespace earth {

class EARTH_EXPORT ImageUtils
{
public:
    // A copy of one mipmap level of input at new_s x new_t pixels, in the
    // input's format: bilinear between pixel centres (edges held), or the
    // nearest pixel. False (output untouched) without an input, a level or
    // a size.
    static bool resizeImage(const osg::Image* input, unsigned new_s, unsigned new_t, osg::ref_ptr<osg::Image>& output,
                            unsigned mipmapLevel = 0, bool bilinear = true);
};

} // namespace earth
