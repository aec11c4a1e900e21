/*
 * Normalises paths to forward slashes, resolves relative ones against a referring file, and loads
 * images from such paths through osgDB.
 */
#include <earth/FileUtils.h>
#include <earth/URI.h>

#include <osg/Image>
#include <osg/Notify>
#include <osgDB/ReadFile>

#include <algorithm>

namespace earth {

std::string toUnixPath(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string getFullPath(const std::string& relativeTo, const std::string& path)
{
    const std::string p = toUnixPath(path);
    if (p.empty() || p[0] == '/' || p.find("://") != std::string::npos || relativeTo.empty())
        return p;
    if (p.size() > 1 && p[1] == ':') // a drive letter from Windows data stays as it is
        return p;
    const std::string ref = toUnixPath(relativeTo);
    const size_t slash = ref.find_last_of('/');
    if (slash == std::string::npos)
        return p;
    // Keeps the slash: "img/a.png" relative to "maps/world.earth" becomes "maps/img/a.png".
    return ref.substr(0, slash + 1) + p;
}

} // namespace earth

namespace earth {

URI::URI(const std::string& location) : _full(toUnixPath(location)) {}

osg::Image* URI::getImage(const osgDB::Options* options) const
{
    osg::ref_ptr<osg::Image> image = _full.empty() ? nullptr : osgDB::readRefImageFile(_full, options);
    if (!image.valid())
        OSG_NOTICE << "earth: image \"" << _full << "\" cannot be read" << std::endl;
    // Hands the image over without deleting it; the caller must take a reference. Null means it
    // could not be read.
    return image.release();
}

} // namespace earth
