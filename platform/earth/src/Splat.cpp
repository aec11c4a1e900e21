#include <earth/FileUtils.h>
#include <earth/Splat.h>
#include <earth/XmlUtils.h>

#include <osg/Notify>
#include <osgDB/ReadFile>

#include <algorithm>
#include <cmath>

namespace earth {
namespace Splat {

SplatCatalog* SplatCatalog::read(const std::string& location, const osgDB::Options* options)
{
    osg::ref_ptr<XmlDocument> doc = XmlDocument::load(location, options);
    XmlElement* root = doc.valid() ? doc->getSubElement("catalog") : nullptr;
    if (!root) {
        OSG_NOTICE << "earth: no splat catalog in \"" << location << "\"" << std::endl;
        return nullptr;
    }
    osg::ref_ptr<SplatCatalog> catalog = new SplatCatalog();
    catalog->_name = root->getAttr("name");
    for (const auto& n : root->getChildren()) {
        auto* c = static_cast<XmlElement*>(n.get());
        if (!n->isElement() || c->getName() != "class")
            continue;
        XmlElement* range = c->getSubElement("range");
        const std::string file = range ? range->getSubElementText("primary") : std::string();
        if (file.empty())
            continue;
        const std::string path = getFullPath(location, toUnixPath(file));
        osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(path, options);
        if (image.valid() && image->s() > 0 && image->t() > 0)
            catalog->_textures[c->getAttr("name")] = image;
        else
            OSG_WARN << "earth: splat texture \"" << path << "\" cannot be read; class \"" << c->getAttr("name")
                     << "\" left out" << std::endl;
    }
    if (catalog->_textures.empty()) {
        OSG_NOTICE << "earth: splat catalog \"" << location << "\" names no readable texture" << std::endl;
        return nullptr;
    }
    return catalog.release();
}

osg::Image* SplatCatalog::getTexture(const std::string& lcClass) const
{
    auto it = _textures.find(lcClass);
    return it == _textures.end() ? nullptr : it->second.get();
}

namespace {

const unsigned kSamples = 32; // coverage samples across a tile

class SplatTileSource : public TileSource
{
public:
    SplatTileSource(LandCoverLayer* landCover, SplatCatalog* catalog)
        : TileSource(TileSourceOptions()), _landCover(landCover), _catalog(catalog)
    {
    }

    Status initialize(const osgDB::Options*) override
    {
        if (!_landCover.valid() || !_catalog.valid())
            return _status = Status(Status::ConfigurationError, "a splat layer needs land cover and a catalog");
        Status s = _landCover->open();
        if (s.isError())
            return _status = s;
        _profile = Profile::create("global-geodetic");
        _dataExtent = _profile->getExtent();
        const unsigned deepest = _landCover->options().maxDataLevel().isSet() ? *_landCover->options().maxDataLevel() : 14u;
        _maxLevel = std::min(23u, deepest + 5); // the textures' detail goes finer than the coverage
        _dataExtents.assign(1, DataExtent(_dataExtent, 0, _maxLevel));
        for (const std::string& name : _landCover->getClassNames())
            _textures.push_back(_catalog->getTexture(name));
        return _status = Status();
    }

    osg::Image* createImage(const TileKey& key) override
    {
        std::vector<int> cover;
        if (!_landCover->createCoverage(key, kSamples, cover))
            return nullptr;
        const unsigned size = _tileSize;
        osg::ref_ptr<osg::Image> image = new osg::Image();
        image->allocateImage(size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        auto sampleAt = [&](int i, int j) {
            i = std::min(int(kSamples) - 1, std::max(0, i));
            j = std::min(int(kSamples) - 1, std::max(0, j));
            return cover[size_t(j) * kSamples + i];
        };
        for (unsigned y = 0; y < size; ++y)
            for (unsigned x = 0; x < size; ++x) {
                // the four coverage samples around the pixel and their weights
                const double u = (x + 0.5) * kSamples / size - 0.5, v = (y + 0.5) * kSamples / size - 0.5;
                const int i0 = int(std::floor(u)), j0 = int(std::floor(v));
                const double fu = u - i0, fv = v - j0;
                const double w[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
                const int k[4] = {sampleAt(i0, j0), sampleAt(i0 + 1, j0), sampleAt(i0, j0 + 1), sampleAt(i0 + 1, j0 + 1)};
                osg::Vec4d sum; // premultiplied
                for (int q = 0; q < 4; ++q) {
                    const osg::Image* t = k[q] >= 0 ? _textures[k[q]].get() : nullptr;
                    if (!t || w[q] <= 0.0)
                        continue;
                    const osg::Vec4 c = t->getColor(x * t->s() / size, y * t->t() / size);
                    sum += osg::Vec4d(c.r() * c.a(), c.g() * c.a(), c.b() * c.a(), c.a()) * w[q];
                }
                unsigned char* px = image->data(x, y);
                const double a = sum.w();
                for (int c = 0; c < 3; ++c)
                    px[c] = a > 0 ? (unsigned char)std::lround(std::min(1.0, sum[c] / a) * 255.0) : 0;
                px[3] = (unsigned char)std::lround(std::min(1.0, a) * 255.0);
            }
        return image.release();
    }

private:
    osg::ref_ptr<LandCoverLayer> _landCover;
    osg::ref_ptr<SplatCatalog> _catalog;
    std::vector<osg::ref_ptr<osg::Image>> _textures; // by class index
};

} // namespace

SplatLayer::SplatLayer(const std::string& name, LandCoverLayer* landCover, SplatCatalog* catalog)
    : ImageLayer(ImageLayerOptions(name, TileSourceOptions()), new SplatTileSource(landCover, catalog))
{
}

} // namespace Splat
} // namespace earth
