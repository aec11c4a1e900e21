/*
 * Turns land cover rasters into grids of class indices for map tiles. Two XML loaders fill the
 * options with class names and with mappings from raster values to class names.
 * LandCoverLayer::open() then opens the rasters and replaces the mapped names with indices into
 * one shared name list. createCoverage() opens the layer on demand, walks the samples of a tile
 * and takes the first coverage that yields a class. One mutex guards both opening and reading,
 * since GDAL datasets are shared between calls.
 */
#include <earth/FileUtils.h>
#include <earth/LandCover.h>
#include <earth/XmlUtils.h>

#include "GdalSupport.h"

#include <osg/Notify>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace earth {

namespace {

// The elements of a name under a file's root element; the document that
// owns them (null when the file cannot be read).
osg::ref_ptr<XmlDocument> elements(const std::string& location, const std::string& name, std::vector<XmlElement*>& out)
{
    // The pointers put in out belong to this document, so the caller has to hold the returned
    // reference for as long as it uses them.
    osg::ref_ptr<XmlDocument> doc = XmlDocument::load(location);
    if (doc.valid())
        for (const auto& root : doc->getChildren())
            if (root->isElement())
                for (const auto& n : static_cast<XmlElement*>(root.get())->getChildren())
                    if (n->isElement() && static_cast<XmlElement*>(n.get())->getName() == name)
                        out.push_back(static_cast<XmlElement*>(n.get()));
    return doc;
}

bool toInt(const std::string& text, int& out)
{
    // strtol stops at the first character it can't use, so "12a" leaves end on the "a" and is
    // refused. Empty text leaves end on the terminator and would pass as 0, hence the separate
    // test. On failure out keeps its old value.
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end)
        return false;
    out = int(v);
    return true;
}

// A repeatable number in [-1, 1] for a sample of the global grid.
double jitter(long long x, long long y, unsigned salt)
{
    // Unsigned arithmetic wraps by definition, so negative cell numbers hash repeatably too.
    // Different salts give unrelated offsets for the same cell.
    unsigned long long h = (unsigned long long)(x)*0x9E3779B97F4A7C15ull ^ (unsigned long long)(y)*0xC2B2AE3D27D4EB4Full ^ salt;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    // The remainder lies in 0 to 2000000, so 500000 becomes 0.5 - 1.0 = -0.5.
    return (h % 2000001) / 1000000.0 - 1.0;
}

} // namespace

bool LandCoverDictionaryOptions::loadFromXML(const std::string& location)
{
    std::vector<LandCoverClass> read;
    std::vector<XmlElement*> found;
    osg::ref_ptr<XmlDocument> doc = elements(location, "class", found);
    for (XmlElement* e : found) {
        LandCoverClass c;
        c.name = e->getAttr("name");
        // A class without a usable number takes the count of classes accepted so far: two such
        // classes at the start get 0 and 1. A nameless element is dropped and uses up no number.
        if (!toInt(e->getAttr("value"), c.value))
            c.value = int(read.size());
        if (!c.name.empty())
            read.push_back(c);
    }
    if (read.empty())
        return false;
    // Replaces the former list, and only once something was read, so a failed load leaves the old
    // classes in place.
    _classes = read;
    return true;
}

LandCoverDictionary::LandCoverDictionary(const LandCoverDictionaryOptions& options) : _options(options)
{
    setName("land cover dictionary");
}

// Searches in list order, so the first of several equal names wins; null when there is no match.
const LandCoverClass* LandCoverDictionary::getClassByName(const std::string& name) const
{
    for (const LandCoverClass& c : _options.classes())
        if (c.name == name)
            return &c;
    return nullptr;
}

bool LandCoverCoverageLayerOptions::loadMappingsFromXML(const std::string& location)
{
    std::vector<LandCoverValueMapping> read;
    std::vector<XmlElement*> found;
    osg::ref_ptr<XmlDocument> doc = elements(location, "mapping", found);
    for (XmlElement* e : found) {
        LandCoverValueMapping m;
        m.lcClass = e->getAttr("class");
        if (toInt(e->getAttr("value"), m.value) && !m.lcClass.empty())
            read.push_back(m);
    }
    if (read.empty())
        return false;
    // Appends, unlike the class list, so mappings from several files add up. When two map the same
    // raster value, the later one wins in open().
    _mappings.insert(_mappings.end(), read.begin(), read.end());
    return true;
}

// One coverage raster: its values read by whole rows of pixels.
struct LandCoverLayer::Coverage
{
    GDALDatasetH ds = nullptr;
    // GDAL's affine terms: gt[0] and gt[3] are the origin, gt[1] and gt[5] the pixel size, with
    // gt[5] negative when rows run southwards.
    double gt[6] = {0, 1, 0, 0, 0, -1};
    int width = 0, height = 0;
    std::map<int, int> classOf; // raster value -> class index
    float warp = 0.0f;
    // Also closes a dataset that open() rejects, because its unique_ptr is dropped there.
    ~Coverage()
    {
        if (ds)
            GDALClose(ds);
    }
    // The class index at a point; -1 outside or unmapped.
    int classAt(double lon, double lat) const
    {
        // With an origin of (-180, 90) and one-degree pixels, lon 10.5 and lat 45.2 give px 190.5
        // and py 44.8, so pixel (190, 44) is read.
        const double px = (lon - gt[0]) / gt[1], py = (lat - gt[3]) / gt[5];
        // written so that a point that is not a number (a raster with a zero
        // or infinite pixel size) is outside too
        if (!(px >= 0 && py >= 0 && px < width && py < height))
            return -1;
        int value = 0;
        if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, int(px), int(py), 1, 1, &value, 1, 1, GDT_Int32, 0, 0) !=
            CE_None)
            return -1;
        auto it = classOf.find(value);
        return it == classOf.end() ? -1 : it->second;
    }
};

LandCoverLayer::LandCoverLayer(const LandCoverLayerOptions& options) : _options(options)
{
    _status = Status(Status::ResourceUnavailable, "not opened");
}

// Defined here because destroying the coverages needs the complete Coverage type.
LandCoverLayer::~LandCoverLayer() = default;

Status LandCoverLayer::open()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The first outcome is kept, failure included; later calls don't try the rasters again.
    if (_opened)
        return _status;
    _opened = true;
    gdal::registerAll();
    for (const LandCoverCoverageLayerOptions& o : _options.coverages()) {
        const std::string path = toUnixPath(o.driver().url());
        std::unique_ptr<Coverage> c(new Coverage());
        gdal::QuietErrors errors;
        c->ds = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
        OGRSpatialReferenceH srs = c->ds ? GDALGetSpatialRef(c->ds) : nullptr;
        // A raster without a spatial reference is accepted as being in degrees; one with a
        // projected reference is left out.
        if (!c->ds || GDALGetGeoTransform(c->ds, c->gt) != CE_None || (srs && !OSRIsGeographic(srs))) {
            OSG_WARN << "earth: land cover \"" << path << "\" is not a raster in geographic degrees" << errors.suffix()
                     << "; left out" << std::endl;
            continue;
        }
        c->width = GDALGetRasterXSize(c->ds);
        c->height = GDALGetRasterYSize(c->ds);
        c->warp = o.warp().isSet() ? std::max(0.0f, *o.warp()) : 0.0f;
        for (const LandCoverValueMapping& m : o.getMappings()) {
            // Coverages that map to the same class name share one index. insert() may move the
            // list, so the index is taken from the iterator it returns.
            auto it = std::find(_classNames.begin(), _classNames.end(), m.lcClass);
            if (it == _classNames.end())
                it = _classNames.insert(_classNames.end(), m.lcClass);
            c->classOf[m.value] = int(it - _classNames.begin());
        }
        _coverages.push_back(std::move(c));
    }
    _status = _coverages.empty() ? Status(Status::ResourceUnavailable, "no coverage raster could be opened") : Status();
    return _status;
}

bool LandCoverLayer::createCoverage(const TileKey& key, unsigned size, std::vector<int>& out)
{
    // open() locks _mutex itself, so it has to run before the lock below; a std::mutex can't be
    // taken twice by one thread.
    if (!_opened)
        open();
    if (_status.isError() || !key.valid() || size == 0)
        return false;
    std::lock_guard<std::mutex> lock(_mutex); // GDAL handles serve one thread at a time
    const GeoExtent e = key.getExtent().transform(SpatialReference::get("wgs84"));
    // samples no closer than those of the deepest data level
    double stepX = e.width() / size, stepY = e.height() / size;
    const unsigned deepest = _options.maxDataLevel().isSet() ? *_options.maxDataLevel() : 14u;
    if (key.getLOD() > deepest) {
        // With a deepest level of 14, a key at level 16 gets steps 4 times as wide, so about 4 x 4
        // output samples share a value. The cap of 30 keeps the shift within 32 bits.
        const double f = double(1u << std::min(30u, key.getLOD() - deepest));
        stepX *= f, stepY *= f;
    }
    out.assign(size_t(size) * size, -1);
    bool any = false;
    for (unsigned j = 0; j < size; ++j)
        for (unsigned i = 0; i < size; ++i) {
            const double lon = e.west() + (i + 0.5) * e.width() / size;
            const double lat = e.south() + (j + 0.5) * e.height() / size;
            // Cells are counted from zero degrees, not from the tile's corner. floor() matters
            // west and south of zero: with a step of 0.5, lon -0.2 falls in cell -1, whose centre
            // is -0.25.
            const long long gx = (long long)std::floor(lon / stepX), gy = (long long)std::floor(lat / stepY);
            for (const auto& c : _coverages) {
                // Warp is a fraction of the tile's extent: 0.01 on a tile 10 degrees wide shifts
                // the sample by up to 0.1 degree.
                const double sx = (gx + 0.5) * stepX + c->warp * e.width() * jitter(gx, gy, 1);
                const double sy = (gy + 0.5) * stepY + c->warp * e.height() * jitter(gx, gy, 2);
                const int k = c->classAt(sx, sy);
                // Earlier coverages take priority; -1 lets the next one fill the gap.
                if (k >= 0) {
                    out[size_t(j) * size + i] = k;
                    any = true;
                    break;
                }
            }
        }
    return any;
}

} // namespace earth
