// TFS sets: the packager that writes them and the "tfs" feature source
// that reads them (layout in TFS.h).
#include <earth/FileUtils.h>
#include <earth/TFS.h>
#include <earth/XmlUtils.h>

#include "GdalSupport.h"
#include "OgrGeometry.h"
#include "TileCodec.h"

#include <osg/Notify>

#include <ogr_geometry.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace earth {

namespace Drivers {

// Writes a set of features as a quadtree of GeoJSON files with a tfs.xml description, and reads
// such a set back as a feature source. On the way out, package() reads, reprojects and filters the
// features, fits one level-0 tile around them, and hands them to Packaging::tile, which recurses
// from that root; tfs.xml follows once the tiles have succeeded. On the way in, open() rebuilds
// the same one-root tiling from tfs.xml, and createFeatureCursor() turns tile keys into files and
// lets the OGR driver parse them. Both directions name files through tilePath, so a change to it
// or to the tiling must suit writer and reader alike.
TFSFeatureOptions::TFSFeatureOptions(const ConfigOptions& options) : FeatureSourceOptions(options)
{
    driver() = "tfs";
    _conf.getIfSet("url", _url);
    _conf.getIfSet("format", _format);
}

Config TFSFeatureOptions::getConfig() const
{
    Config conf = FeatureSourceOptions::getConfig();
    conf.addIfSet("url", _url);
    conf.addIfSet("format", _format);
    return conf;
}

} // namespace Drivers

namespace {

using Features::Feature;
using Features::FeatureList;

// A tile's file: rows count from the south, as in TMS.
std::string tilePath(const std::string& folder, const TileKey& key)
{
    // TileKey rows count from the north, so the row is flipped with the number of rows at this
    // level. With a single root tile, level 2 has 4 rows: key x 1, y 0 (the northernmost) becomes
    // folder/2/1/3.json.
    unsigned wide = 0, high = 0;
    key.getProfile()->getNumTiles(key.getLOD(), wide, high);
    return folder + "/" + std::to_string(key.getLOD()) + "/" + std::to_string(key.getTileX()) + "/" +
           std::to_string(high - 1 - key.getTileY()) + ".json";
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    // The bytes are taken as unsigned so that those of multi-byte UTF-8 characters stay above 0x20
    // and pass through unchanged; as signed chars they could be negative and would be escaped as
    // control characters.
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string jsonValue(const Features::AttributeValue& v)
{
    switch (v.type) {
    case Features::ATTRTYPE_INT: return std::to_string(v.intValue);
    case Features::ATTRTYPE_BOOL: return v.boolValue ? "true" : "false";
    case Features::ATTRTYPE_DOUBLE: {
        // JSON has no notation for NaN or infinity, and writing one would make the whole tile
        // unparsable.
        if (!std::isfinite(v.doubleValue))
            return "null";
        std::string n = tiles::formatNumber(v.doubleValue);
        // A reader infers the attribute's type from the text, so a double written as 3 would come
        // back as an integer; it becomes 3.0, while 2.5 or 1e+20 is left alone.
        if (n.find_first_of(".eE") == std::string::npos)
            n += ".0"; // still a real number when read back
        return n;
    }
    default: return jsonString(v.stringValue);
    }
}

// A GeoJSON FeatureCollection of the features; false when a geometry
// cannot be written.
bool toGeoJSON(const FeatureList& features, std::string& out)
{
    std::ostringstream json;
    json << "{\"type\":\"FeatureCollection\",\"features\":[";
    for (size_t i = 0; i < features.size(); ++i) {
        const Feature* f = features[i].get();
        // The smart pointer frees the OGR geometry at the end of each turn, also on the early
        // return below.
        Symbology::ogr::OGRGeometryPtr g = Symbology::ogr::ogrPtr(Symbology::ogr::toOGR(f->getGeometry()));
        char* text = g ? g->exportToJson() : nullptr;
        if (!text)
            return false;
        json << (i ? ",\n" : "\n") << "{\"type\":\"Feature\",\"id\":" << f->getFID() << ",\"geometry\":" << text
             << ",\"properties\":{";
        // GDAL allocated the text, so GDAL's own free must release it, and only after it has been
        // streamed above.
        CPLFree(text);
        bool first = true;
        for (const auto& attr : f->getAttrs()) {
            json << (first ? "" : ",") << jsonString(attr.first) << ":" << jsonValue(attr.second);
            first = false;
        }
        json << "}}";
    }
    json << "\n]}\n";
    // The output is assigned on success alone; after a false return the caller's string is as it
    // was.
    out = json.str();
    return true;
}

// The area of the bounding box in squared units of the coordinate system, used just to rank
// features by size. An L-shape spanning 2 by 3 counts as 6; a point or an axis-parallel line
// counts as 0 and so ranks last.
double area(const Feature* f)
{
    const Symbology::Bounds b = f->getGeometry()->getBounds();
    return b.isValid() ? (b.xMax() - b.xMin()) * (b.yMax() - b.yMin()) : 0.0;
}

// Holds the settings and the file count for one recursive descent through the tile tree. The first
// level must not exceed the maximum level, which package() checks beforehand.
class Packaging
{
public:
    Packaging(const std::string& folder, unsigned firstLevel, unsigned maxLevel, unsigned maxFeatures, bool crop)
        : _folder(folder), _firstLevel(firstLevel), _maxLevel(maxLevel), _maxFeatures(maxFeatures), _crop(crop)
    {
    }

    // Keeps what belongs on this tile, writes it, and passes the remainder to the four children.
    // The list is taken by value because it is sorted and emptied here. The recursion ends when
    // nothing remains, at the latest on the maximum level, where everything left is kept.
    Status tile(const TileKey& key, FeatureList features)
    {
        if (features.empty())
            return Status();
        FeatureList keep;
        // Above the first level nothing is kept, so the whole list moves on to the children.
        if (key.getLOD() >= _firstLevel) {
            // The limit does not apply on the maximum level, since there is no deeper tile to take
            // the surplus. With a limit of 10 and 25 features, a coarser tile keeps 10 and sends
            // 15 down.
            if (features.size() <= _maxFeatures || key.getLOD() >= _maxLevel) {
                keep.swap(features);
            } else { // the largest stay on the coarse tile
                // Stable, so features of equal size, such as points, stay in reading order and the
                // same input gives the same tiles.
                std::stable_sort(features.begin(), features.end(),
                                 [](const osg::ref_ptr<Feature>& a, const osg::ref_ptr<Feature>& b) {
                                     return area(a.get()) > area(b.get());
                                 });
                keep.assign(features.begin(), features.begin() + _maxFeatures);
                features.erase(features.begin(), features.begin() + _maxFeatures);
            }
        }
        // A tile that keeps nothing gets no file; the reader takes a missing file for an empty
        // tile.
        if (!keep.empty()) {
            std::string json, why;
            const std::string path = tilePath(_folder, key);
            std::error_code ec;
            // The error code form does not throw; a folder that could not be made shows up as a
            // failed write below.
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
            if (!toGeoJSON(keep, json))
                return Status(Status::GeneralError, "a feature of tile " + key.str() + " has no writable geometry");
            if (!tiles::writeFileAtomically(path, json.data(), json.size(), &why))
                return Status(Status::GeneralError, why);
            ++_tilesWritten;
        }
        if (features.empty())
            return Status();
        FeatureList children[4];
        if (_crop) {
            for (unsigned q = 0; q < 4; ++q)
                children[q] = cropTo(features, key.createChildKey(q).getExtent());
        } else { // whole, in the quadrant (0 NW, 1 NE, 2 SW, 3 SE) of its centre
            double midX, midY;
            key.getExtent().getCentroid(midX, midY);
            // The bounding box centre decides, so each feature goes to exactly one child and may
            // reach beyond that tile's edges. A centre on a dividing line counts as north or east,
            // and one outside the tile still falls to a side. East and south of the middle gives 2
            // + 1 = 3, the SE child.
            for (const auto& f : features) {
                const osg::Vec3d c = f->getGeometry()->getBounds().center();
                children[(c.y() >= midY ? 0 : 2) + (c.x() >= midX ? 1 : 0)].push_back(f);
            }
        }
        // Depth first; the first failure stops the descent, and the files written until then stay
        // on disk.
        for (unsigned q = 0; q < 4; ++q) {
            Status s = this->tile(key.createChildKey(q), children[q]);
            if (s.isError())
                return s;
        }
        return Status();
    }

    unsigned tilesWritten() const { return _tilesWritten; }

private:
    // The features, or their pieces, inside a child tile.
    static FeatureList cropTo(const FeatureList& features, const GeoExtent& child)
    {
        FeatureList out;
        const Symbology::Bounds box(child.west(), child.south(), child.east(), child.north());
        for (const auto& f : features) {
            const Symbology::Bounds b = f->getGeometry()->getBounds();
            // A cheap test on the boxes spares most features the costly geometric crop.
            if (!b.intersects2d(box))
                continue;
            // A feature wholly inside needs no cutting, so the same object is passed on rather
            // than a copy.
            if (b.xMin() >= box.xMin() && b.xMax() <= box.xMax() && b.yMin() >= box.yMin() && b.yMax() <= box.yMax()) {
                out.push_back(f);
                continue;
            }
            osg::ref_ptr<Symbology::Geometry> piece;
            if (f->getGeometry()->crop(box, piece)) {
                // The piece goes into a new feature because the original's whole geometry is still
                // needed when the sibling tiles are cut from it.
                osg::ref_ptr<Feature> copy = new Feature(*f);
                copy->setGeometry(piece.get());
                out.push_back(copy);
            }
        }
        return out;
    }

    std::string _folder;
    unsigned _firstLevel, _maxLevel, _maxFeatures;
    bool _crop;
    unsigned _tilesWritten = 0;
};

} // namespace

namespace Util {

TFSPackager::TFSPackager() = default;

// Runs in a fixed order: check the settings, read and reproject, settle the level-0 extent, drop
// what lies outside, write the tiles, then write tfs.xml. Each failing step logs its reason and
// returns it.
Status TFSPackager::package(Features::FeatureSource* source, const std::string& destination,
                            const std::string& layername, const std::string& description)
{
    auto fail = [](Status s) {
        OSG_WARN << "earth: TFS packaging: " << s.message() << std::endl;
        return s;
    };
    if (!source || source->getStatus().isError() || !source->getFeatureProfile())
        return fail(Status(Status::ConfigurationError, "the feature source is not open"));
    if (destination.empty())
        return fail(Status(Status::ConfigurationError, "no destination folder"));
    if (_firstLevel > _maxLevel)
        return fail(Status(Status::ConfigurationError, "the first level lies below the maximum level"));

    // The source's own system applies unless a destination system is named; one that cannot be
    // created is an error, not a reason to fall back.
    osg::ref_ptr<const SpatialReference> srs = source->getFeatureProfile()->getSRS();
    if (!_destSRS.empty()) {
        srs = SpatialReference::create(_destSRS);
        if (!srs)
            return fail(Status(Status::ConfigurationError, "unknown destination system \"" + _destSRS + "\""));
    }
    if (!srs)
        return fail(Status(Status::ConfigurationError, "the feature source has no coordinate system"));

    osg::ref_ptr<Features::FeatureCursor> cursor = source->createFeatureCursor(_query);
    if (!cursor)
        return fail(Status(Status::ResourceUnavailable, "the features cannot be read"));
    FeatureList read, features;
    cursor->fill(read);
    GeoExtent dataExtent(srs.get());
    for (const auto& f : read) {
        // Features without a valid geometry have no place in a tile and are passed over without a
        // message.
        if (!f->getGeometry() || !f->getGeometry()->isValid())
            continue;
        osg::ref_ptr<Feature> copy = f;
        // Only features in another system are copied before transforming, so the objects handed
        // out by the source are not altered; the rest are shared.
        if (f->getSRS() && !f->getSRS()->isEquivalentTo(srs.get())) {
            copy = new Feature(*f);
            if (!copy->transform(srs.get()))
                return fail(Status(Status::GeneralError, "feature " + std::to_string(f->getFID()) +
                                                             " does not transform into the destination system"));
        }
        features.push_back(copy);
        dataExtent.expandToInclude(copy->getExtent());
    }

    // An explicitly set extent takes precedence over the data's. The source's declared extent
    // steps in when the result is invalid, for instance when no feature was read.
    GeoExtent lod0 = _lod0Extent.isValid() ? _lod0Extent.transform(srs.get()) : dataExtent;
    if (!lod0.isValid())
        lod0 = source->getFeatureProfile()->getExtent().transform(srs.get());
    if (!lod0.isValid())
        return fail(Status(Status::ConfigurationError, "no extent for the level-0 tile"));
    // a single point or a straight line still gets a tile with an area
    const double pad = 1e-9 * std::max({1.0, std::fabs(lod0.west()), std::fabs(lod0.north())});
    // The padding grows with the coordinates so that it does not vanish in rounding. A single
    // point at 10, 50 gets 1e-9 * 50 = 5e-8, which makes the east edge 10.00000005; an extent
    // already wider than that is unchanged.
    lod0 = GeoExtent(srs.get(), lod0.west(), lod0.south(), std::max(lod0.east(), lod0.west() + pad),
                     std::max(lod0.north(), lod0.south() + pad));

    // what lies wholly outside the level-0 tile is left out (and said)
    const Symbology::Bounds box(lod0.west(), lod0.south(), lod0.east(), lod0.north());
    const size_t before = features.size();
    // The test is on bounding boxes, so a feature that reaches only partly into the tile stays in
    // the list with its full geometry.
    features.erase(std::remove_if(features.begin(), features.end(),
                                  [&](const osg::ref_ptr<Feature>& f) {
                                      return !f->getGeometry()->getBounds().intersects2d(box);
                                  }),
                   features.end());
    if (features.size() < before)
        OSG_NOTICE << "earth: TFS packaging: " << before - features.size()
                   << " features outside the level-0 extent left out" << std::endl;

    std::error_code ec;
    // The error code is not consulted, because what counts is whether a folder is there
    // afterwards; one that existed before will do.
    std::filesystem::create_directories(destination, ec);
    if (!std::filesystem::is_directory(destination))
        return fail(Status(Status::ResourceUnavailable, "cannot make the folder \"" + destination + "\""));

    // One column and one row at level 0 make the whole extent a single root tile; open() builds
    // the same tiling from the bounding box in tfs.xml.
    osg::ref_ptr<Profile> tiling = Profile::create(srs.get(), lod0.west(), lod0.south(), lod0.east(), lod0.north(), 1, 1);
    // Any method other than cropping assigns whole features by their centre.
    Packaging packaging(destination, _firstLevel, _maxLevel, _maxFeatures, _method == Features::CropFilter::METHOD_CROPPING);
    // The list is passed as a copy, so its size is still intact for the message at the end.
    Status s = packaging.tile(TileKey(0, 0, 0, tiling.get()), features);
    if (s.isError())
        return fail(s);

    osg::ref_ptr<XmlElement> layer = new XmlElement("Layer");
    layer->addSubElement("Title", layername);
    layer->addSubElement("Abstract", description);
    layer->addSubElement("FirstLevel", std::to_string(_firstLevel));
    layer->addSubElement("MaxLevel", std::to_string(_maxLevel));
    // An EPSG code is preferred as the short form; a system without one is written out as WKT.
    layer->addSubElement("SRS", srs->getEPSG() > 0 ? "EPSG:" + std::to_string(srs->getEPSG()) : srs->getWKT());
    // These are the padded bounds that the tiling was made from, not the raw data extent; other
    // bounds would shift every tile for the reader.
    layer->addSubElement("BoundingBox",
                         XmlAttributes{{"minx", tiles::formatNumber(lod0.west())},
                                       {"miny", tiles::formatNumber(lod0.south())},
                                       {"maxx", tiles::formatNumber(lod0.east())},
                                       {"maxy", tiles::formatNumber(lod0.north())}},
                         "");
    osg::ref_ptr<XmlDocument> doc = new XmlDocument();
    doc->setName(""); // the layer is the file's root
    doc->getChildren().push_back(layer.get());
    std::ostringstream xml;
    doc->store(xml);
    std::string why;
    const std::string text = xml.str();
    if (!tiles::writeFileAtomically(destination + "/tfs.xml", text.data(), text.size(), &why))
        return fail(Status(Status::GeneralError, why));
    OSG_INFO << "earth: TFS set \"" << destination << "\": " << features.size() << " features in "
             << packaging.tilesWritten() << " tiles" << std::endl;
    return Status();
}

} // namespace Util

namespace Features {
namespace {

// Serves a set from disk. open() fills the folder and the feature profile, which the cursor
// methods depend on, and the tile files are opened afresh for each query.
class TFSFeatureSource : public FeatureSource
{
public:
    explicit TFSFeatureSource(const Drivers::TFSFeatureOptions& o) : FeatureSource(new Drivers::TFSFeatureOptions(o))
    {
    }

    Status open(const osgDB::Options*) override
    {
        // The cast holds because the constructor stores a TFSFeatureOptions as the options.
        const auto& o = static_cast<const Drivers::TFSFeatureOptions&>(*_options);
        if (!o.url().isSet() || o.url()->empty())
            return _status = Status(Status::ConfigurationError, "no url for the tfs driver");
        if (o.format().isSet() && *o.format() != "json")
            return _status = Status(Status::ConfigurationError, "TFS tiles in \"" + *o.format() + "\" are not read");
        std::string path = toUnixPath(*o.url());
        // The url may name the description or its folder: data/set/tfs.xml gives the folder
        // data/set, and data/set gives the description data/set/tfs.xml.
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".xml") == 0) {
            _folder = std::filesystem::path(path).parent_path().string();
        } else {
            _folder = path;
            path += "/tfs.xml";
        }
        // A bare file name has no parent path; without the dot, tile paths would begin with a
        // slash and point at the file system's root.
        if (_folder.empty())
            _folder = ".";
        osg::ref_ptr<XmlDocument> doc = XmlDocument::load(path);
        XmlElement* layer = doc.valid() ? doc->getSubElement("Layer") : nullptr;
        if (!layer)
            return _status = Status(Status::ResourceUnavailable, "no TFS layer in \"" + path + "\"");
        std::vector<double> levels, bounds;
        XmlElement* box = layer->getSubElement("BoundingBox");
        osg::ref_ptr<const SpatialReference> srs = SpatialReference::get(layer->getSubElementText("SRS"));
        // The order of the conditions matters, as the box must be known to exist before its
        // attributes are read. Each group is joined by commas and parsed in one go, and must give
        // exactly 2 levels and 4 bounds. Levels 0 and 5 pass; 6 and 5 do not, nor does a maximum
        // of 31.
        const bool numbers =
            box && tiles::parseNumbers(layer->getSubElementText("FirstLevel") + "," + layer->getSubElementText("MaxLevel"),
                                       ',', levels) &&
            tiles::parseNumbers(box->getAttr("minx") + "," + box->getAttr("miny") + "," + box->getAttr("maxx") + "," +
                                    box->getAttr("maxy"),
                                ',', bounds) &&
            levels.size() == 2 && bounds.size() == 4 && levels[0] >= 0 && levels[0] <= levels[1] && levels[1] <= 30;
        if (!numbers || !srs)
            return _status = Status(Status::ConfigurationError, "\"" + path + "\" is not a readable TFS description");
        osg::ref_ptr<Profile> tiling = Profile::create(srs.get(), bounds[0], bounds[1], bounds[2], bounds[3], 1, 1);
        if (!tiling || !tiling->isOK())
            return _status = Status(Status::ConfigurationError, "\"" + path + "\" has an empty extent");
        osg::ref_ptr<FeatureProfile> profile = new FeatureProfile(tiling->getExtent());
        profile->setProfile(tiling.get());
        profile->setFirstLevel(unsigned(levels[0]));
        profile->setMaxLevel(unsigned(levels[1]));
        _profile = profile;
        return _status = Status();
    }

    // One tile (when the query names a key), else every tile of the set.
    FeatureCursor* createFeatureCursor(const Symbology::Query& query, ProgressCallback* progress) override
    {
        if (_status.isError())
            return nullptr;
        std::vector<std::string> files;
        if (query.tileKey().isSet()) {
            const TileKey& key = *query.tileKey();
            // A key from another tiling yields an empty cursor; a null cursor is kept for errors.
            if (!key.valid() || !key.getProfile()->isEquivalentTo(_profile->getProfile()))
                return new FeatureListCursor(FeatureList());
            // The key is rebuilt on the set's own profile, so that the row flip in tilePath uses
            // this set's row count.
            const std::string path = tilePath(_folder, TileKey(key.getLOD(), key.getTileX(), key.getTileY(),
                                                                _profile->getProfile()));
            if (std::filesystem::exists(path))
                files.push_back(path);
        } else {
            allTiles(files);
        }
        // The tile key has done its work in choosing the files, so it is removed before the query
        // reaches the per-file source; the other criteria still apply there.
        Symbology::Query perTile = query;
        perTile.tileKey().unset();
        FeatureList out;
        for (const std::string& file : files) {
            Drivers::OGRFeatureOptions o;
            o.url() = file;
            osg::ref_ptr<FeatureSource> tile = FeatureSourceFactory::create(o);
            osg::ref_ptr<FeatureCursor> cursor;
            if (tile.valid() && tile->open().isOK())
                cursor = tile->createFeatureCursor(perTile, progress);
            // One unreadable file fails the whole query, so that a caller does not mistake a
            // partial result for the full set.
            if (!cursor) {
                OSG_WARN << "earth: TFS tile \"" << file << "\" cannot be read" << std::endl;
                return nullptr;
            }
            FeatureList features;
            cursor->fill(features);
            for (auto& f : features)
                f->setSRS(_profile->getSRS()); // the set's system, whatever GeoJSON assumes
            out.insert(out.end(), features.begin(), features.end());
        }
        return new FeatureListCursor(out);
    }

private:
    static bool number(const std::filesystem::path& p, unsigned& out)
    {
        const std::string s = p.stem().string();
        // Digits alone are accepted, and at most nine of them: 999999999 still fits an unsigned,
        // so the conversion below can neither throw nor overflow. Stray names such as tmp or -1
        // are refused.
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9)
            return false;
        out = unsigned(std::stoul(s));
        return true;
    }

    // The tile files present, by level, column and row.
    void allTiles(std::vector<std::string>& files) const
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (unsigned z = _profile->getFirstLevel(); z <= _profile->getMaxLevel(); ++z) {
            const fs::path level = fs::path(_folder) / std::to_string(z);
            std::vector<std::pair<std::pair<unsigned, unsigned>, std::string>> found;
            // With the error code form a missing level folder simply ends the loop at once, which
            // is normal for a level that received no tiles.
            for (fs::directory_iterator col(level, ec), end; !ec && col != end; col.increment(ec)) {
                unsigned x = 0, y = 0;
                if (!col->is_directory() || !number(col->path(), x))
                    continue;
                for (fs::directory_iterator row(col->path(), ec); !ec && row != end; row.increment(ec))
                    if (row->path().extension() == ".json" && number(row->path(), y))
                        found.push_back({{x, y}, row->path().generic_string()});
                // An error in one column's folder must not be taken for a failure of the walk over
                // the columns.
                ec.clear();
            }
            // Directory order is unspecified. Sorting on the parsed numbers makes the result
            // repeatable and puts column 2 before column 10, which sorting by name would not.
            std::sort(found.begin(), found.end());
            for (const auto& f : found)
                files.push_back(f.second);
            ec.clear();
        }
    }

    // The folder that holds the level folders, set by open().
    std::string _folder;
};

} // namespace

// Returns a new source that has not been opened yet. Options already of the driver's type are used
// directly; others are converted through their configuration, from which the url and format are
// read.
FeatureSource* createTFSFeatureSource(const FeatureSourceOptions& options)
{
    if (auto* tfs = dynamic_cast<const Drivers::TFSFeatureOptions*>(&options))
        return new TFSFeatureSource(*tfs);
    return new TFSFeatureSource(Drivers::TFSFeatureOptions(ConfigOptions(options.getConfig())));
}

} // namespace Features
} // namespace earth
