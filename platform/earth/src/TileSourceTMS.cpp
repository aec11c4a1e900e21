// The "tms" driver: a folder of tiles <level>/<x>/<y>.<ext> (rows from the
// south) described by a TileMap XML document. Writing puts each tile in
// place through a temporary file and a rename, and keeps the description
// in step with the levels written.
#include <earth/FileUtils.h>
#include <earth/TileSource.h>
#include <earth/XmlUtils.h>

#include <osg/Image>
#include <osg/Notify>
#include <osg/Shape>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "GdalSupport.h"
#include "TileCodec.h"
#include "TileDrivers.h"
#include "XmlEscape.h"

namespace earth {

using namespace tiles;

namespace {

// Maps tile keys to files below the folder of a TileMap document, and reads or writes that
// document. initialize() settles the paths, then openForReading() fills the profile, extension,
// extent and _hrefs from the XML, or openForWriting() takes them from the options and writes a
// first description. _hrefs, the folder of each known level, links the two halves: readTile()
// looks levels up in it and writeTile() adds new ones. It is shared under _mutex, while file
// access happens outside the lock. If levels were added, the destructor writes the description
// again.
class TMSTileSource : public EncodedTileSource
{
public:
    explicit TMSTileSource(const TileSourceOptions& o) : EncodedTileSource(o) {}

    Status initialize(const osgDB::Options*) override
    {
        gdal::registerAll();
        _path = toUnixPath(_options.url());
        if (_path.empty())
            return Status(Status::ConfigurationError, "no TMS description named");
        // A folder may be named instead of the document: "/data/world/" becomes
        // "/data/world/tilemapresource.xml", with "/data/world/" as _base.
        if (_path.back() == '/')
            _path += "tilemapresource.xml";
        // Keeps the trailing slash, so names can be appended directly. A path without a slash
        // gives an empty _base, that is, the current directory.
        _base = _path.substr(0, _path.find_last_of('/') + 1);
        return isWritable() ? openForWriting() : openForReading();
    }

protected:
    ~TMSTileSource() override
    {
        // Needed only when a tile went to a level that the description written at opening did not
        // list.
        if (isWritable() && _status.isOK() && _levelsChanged)
            writeDescription();
    }

private:
    Status openForReading()
    {
        osg::ref_ptr<XmlDocument> doc = XmlDocument::load(_path);
        if (!doc)
            return Status(Status::ResourceUnavailable, "TMS description not readable: \"" + _path + "\"");
        const Config tileMap = doc->getConfig().child("TileMap");
        if (tileMap.empty())
            return Status(Status::ConfigurationError, "no TileMap in \"" + _path + "\"");

        const std::string srs = tileMap.value("SRS");
        const std::string profileName = tileMap.child("TileSets").value("profile");
        // A profile in the options overrides the document. Otherwise either the TileSets profile
        // name or the SRS code is enough; EPSG:900913 and OSGEO:41001 are older codes for the same
        // spherical mercator as EPSG:3857.
        _profile = profileFromOptions();
        if (!_profile) {
            if (profileName == "global-geodetic" || profileName == "geodetic" || srs == "EPSG:4326")
                _profile = Profile::create("global-geodetic");
            else if (profileName == "mercator" || profileName == "global-mercator" || srs == "EPSG:3857" ||
                     srs == "EPSG:900913" || srs == "OSGEO:41001")
                _profile = Profile::create("spherical-mercator");
        }
        if (!_profile)
            return Status(Status::ConfigurationError, "unsupported TMS profile in \"" + _path + "\"");

        const Config& format = tileMap.child("TileFormat");
        _extension = format.value("extension");
        if (_extension.empty())
            _extension = "png";
        _tileSize = format.value<unsigned>("width", 256);

        const Config& box = tileMap.child("BoundingBox");
        // Missing attributes count as 0, so an absent box has no width and the extent falls back
        // to the whole profile below.
        const double minx = box.value<double>("minx", 0), miny = box.value<double>("miny", 0);
        const double maxx = box.value<double>("maxx", 0), maxy = box.value<double>("maxy", 0);
        GeoExtent bounds(_profile->getSRS(), minx, miny, maxx, maxy);
        // gdal2tiles gives the box in degrees whatever the profile; sets of
        // a projected profile written here before give it in the profile's
        // own units, which for real data lie far outside the degree ranges.
        const bool degrees = minx >= -180 && maxx <= 180 && miny >= -90 && maxy <= 90;
        // A box from -10 to 20 is taken as degrees and transformed, one from -1113194 to 2226389
        // is used as it stands. A geographic profile needs no conversion in either case.
        if (!_profile->getSRS()->isGeographic() && degrees) {
            const double limit = 85.0511287798;  // where the mercator square ends
            // Latitudes are cut at the limit before the transform, because mercator's y grows
            // without bound towards the poles.
            bounds = GeoExtent(_profile->getSRS()->getGeographicSRS(), minx, std::max(miny, -limit), maxx,
                               std::min(maxy, limit))
                         .transform(_profile->getSRS());
        }
        _dataExtent = bounds.isValid() && bounds.width() > 0 ? bounds : _profile->getExtent();

        // Stays true if the document lists no TileSet, which is an error below.
        bool first = true;
        for (const Config& set : tileMap.child("TileSets").children("TileSet")) {
            const unsigned order = set.value<unsigned>("order", 0);
            // The order attribute is the level. Orders 0, 1 and 5 give the range 0 to 5, and
            // readTile() finds no folder for 2 to 4. If an order occurs twice, the later href
            // wins.
            _hrefs[order] = set.value("href");
            _minLevel = first ? order : std::min(_minLevel, order);
            _maxLevel = first ? order : std::max(_maxLevel, order);
            first = false;
        }
        if (first)
            return Status(Status::ConfigurationError, "no TileSet in \"" + _path + "\"");
        _dataExtents.assign(1, DataExtent(_dataExtent, _minLevel, _maxLevel));
        return Status();
    }

    // Works from the options and the caller's extents alone: a description already at _path is not
    // read, and writeDescription() replaces it.
    Status openForWriting()
    {
        // Unlike a set being read, an output has no document to take the profile from, so the
        // options must give it.
        _profile = profileFromOptions();
        if (!_profile)
            return Status(Status::ConfigurationError, "a TMS output needs a profile");
        const std::string formatText = _options.getConfig().value("format");
        _format = TileFormat::fromOption(formatText.empty() ? "png" : formatText);
        if (!_format.valid())
            return Status(Status::ConfigurationError, "unsupported tile format \"" + formatText + "\"");
        _extension = _format.extension;
        _tileSize = _options.getConfig().value<unsigned>("tile_size", 256);
        if (_tileSize == 0 || _tileSize > 4096)
            return Status(Status::ConfigurationError, "bad tile size");

        // bounds and levels from the data extents the caller gave
        _dataExtent = GeoExtent();
        for (const DataExtent& e : _dataExtents) {
            GeoExtent mine = e.transform(_profile->getSRS());
            if (!mine.isValid())
                continue;
            if (_dataExtent.isValid())
                _dataExtent.expandToInclude(mine);
            else
                _dataExtent = mine;
            // Announces each level under its own number, so levels 0 to 3 get the folders "0" to
            // "3". The l < 32 test keeps a huge maximum from filling the map.
            for (unsigned l = e.minLevel().get(); l <= e.maxLevel().get() && l < 32; ++l)
                _hrefs[l] = std::to_string(l);
        }
        if (!_dataExtent.isValid())
            _dataExtent = _profile->getExtent();
        // Levels are left open to 31 whatever was announced; writeTile() records any further ones
        // it meets.
        _minLevel = 0;
        _maxLevel = 31;

        std::error_code ec;
        // The error code is not examined, because a folder that could not be made shows up as a
        // failed write of the description next.
        std::filesystem::create_directories(_base.empty() ? "." : _base, ec);
        // Written before any tile, so an unwritable target is reported on opening and not after
        // tiles have been made.
        if (!writeDescription())
            return Status(Status::ResourceUnavailable, "cannot write the TMS description \"" + _path + "\"");
        return Status();
    }

    // The TileMap document for the levels written or announced, in the
    // form gdal2tiles writes (GDAL recognises "<TileMap version=...").
    bool writeDescription()
    {
        // Copied under the lock, so that building the XML and writing the file do not hold up
        // other threads. Callers must not hold _mutex, as it is taken here.
        std::map<unsigned, std::string> hrefs;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            hrefs = _hrefs;
        }
        const GeoExtent& pe = _profile->getExtent();
        osg::ref_ptr<const Profile> geodetic = Profile::create("global-geodetic");
        const SpatialReference* srs = _profile->getSRS();
        // A set marked "local" can be opened again only if its SRS code is one openForReading()
        // knows or the options name a profile.
        const std::string profileName = _profile->isEquivalentTo(geodetic.get())
                                            ? "global-geodetic"
                                            : (srs->isSphericalMercator() ? "global-mercator" : "local");
        std::ostringstream x;
        // The SRS falls back to WKT when there is no EPSG code. The bounding box is in the
        // profile's own units, the case openForReading() tells apart from degrees by its size.
        x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          << "<TileMap version=\"1.0.0\" tilemapservice=\"http://tms.osgeo.org/1.0.0\">\n"
          << "  <Title></Title>\n  <Abstract></Abstract>\n"
          << "  <SRS>" << xmlEscape(srs->getEPSG() > 0 ? "EPSG:" + std::to_string(srs->getEPSG()) : srs->getWKT())
          << "</SRS>\n"
          << "  <BoundingBox minx=\"" << formatNumber(_dataExtent.xMin()) << "\" miny=\"" << formatNumber(_dataExtent.yMin())
          << "\" maxx=\"" << formatNumber(_dataExtent.xMax()) << "\" maxy=\"" << formatNumber(_dataExtent.yMax()) << "\"/>\n"
          << "  <Origin x=\"" << formatNumber(pe.xMin()) << "\" y=\"" << formatNumber(pe.yMin()) << "\"/>\n"
          << "  <TileFormat width=\"" << _tileSize << "\" height=\"" << _tileSize << "\" mime-type=\""
          << _format.mimeType << "\" extension=\"" << _format.extension << "\"/>\n"
          << "  <TileSets profile=\"" << profileName << "\">\n";
        for (const auto& level : hrefs) {
            double w, h;
            // Units per pixel is the tile's width over its pixel count: a tile 512 units wide with
            // 256 pixels gives 2.
            _profile->getTileDimensions(level.first, w, h);
            x << "    <TileSet href=\"" << xmlEscape(level.second) << "\" units-per-pixel=\""
              << formatNumber(w / _tileSize) << "\" order=\"" << level.first << "\"/>\n";
        }
        x << "  </TileSets>\n</TileMap>\n";
        const std::string text = x.str();
        std::string why;
        if (!writeFileAtomically(_path, text.data(), text.size(), &why)) {
            OSG_WARN << "earth: " << why << std::endl;
            return false;
        }
        return true;
    }

    // The file is written without the lock, so threads can store different tiles at the same time;
    // only the level bookkeeping is serialised.
    bool writeTile(const TileKey& key, const std::vector<unsigned char>& bytes) override
    {
        unsigned w, h;
        _profile->getNumTiles(key.getLOD(), w, h);
        const std::string folder = _base + std::to_string(key.getLOD()) + "/" + std::to_string(key.getTileX());
        std::error_code ec;
        // A folder that exists already is no error, and one that cannot be made is noticed when
        // the file write fails.
        std::filesystem::create_directories(folder, ec);
        // File rows count from the south: with 8 rows at the level, y = 2 is stored as row 5.
        const std::string file = folder + "/" + std::to_string(h - 1 - key.getTileY()) + "." + _extension;
        std::string why;
        if (!writeFileAtomically(file, bytes.data(), bytes.size(), &why)) {
            // exchange() returns the previous value, so exactly one thread logs the first failure
            // and later ones only return false.
            if (!_reportedWriteError.exchange(true))
                OSG_WARN << "earth: TMS tile not stored: " << why << std::endl;
            return false;
        }
        std::lock_guard<std::mutex> lock(_mutex);
        // emplace() leaves a known level alone and reports true only for a new one. Coming after
        // the write, it does not record a level whose tile failed.
        if (_hrefs.emplace(key.getLOD(), std::to_string(key.getLOD())).second)
            _levelsChanged = true;
        return true;
    }

    // Returns the encoded bytes of one file. An unknown level, a missing file and an empty file
    // all count as no tile, without a message.
    bool readTile(const TileKey& key, std::vector<unsigned char>& data) override
    {
        if (!hasData(key))
            return false;
        std::string href;
        {
            // Held just for the lookup; href is a copy, so the file can be read after the lock is
            // released.
            std::lock_guard<std::mutex> lock(_mutex);
            auto it = _hrefs.find(key.getLOD());
            if (it == _hrefs.end())
                return false;
            href = toUnixPath(it->second);
        }
        unsigned w, h;
        _profile->getNumTiles(key.getLOD(), w, h);
        // A TileSet without an href falls back to the level number, the same name the writer uses.
        if (href.empty())
            href = std::to_string(key.getLOD());
        // An href that starts with a slash or contains "://" is used as it stands, others are
        // relative to the document: _base "/data/world/" and href "3" give "/data/world/3".
        const std::string folder = href[0] == '/' || href.find("://") != std::string::npos ? href : _base + href;
        const std::string file = folder + "/" + std::to_string(key.getTileX()) + "/" +
                                 std::to_string(h - 1 - key.getTileY()) + "." + _extension;
        std::ifstream in(file.c_str(), std::ios::binary);
        if (!in)
            return false;
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !data.empty();
    }

    std::string _path, _base, _extension;
    // Level to folder name, as in the href attributes of the TileSets.
    std::map<unsigned, std::string> _hrefs; // written under _mutex while writing
    // Set when a tile brings in a level _hrefs did not have; tells the destructor to rewrite the
    // description.
    bool _levelsChanged = false;
    // Atomic because writeTile() touches it before taking _mutex.
    std::atomic<bool> _reportedWriteError{false};
};

} // namespace

// Only constructs the source; the description is read or written in initialize(), which also
// reports errors.
TileSource* createTMSSource(const TileSourceOptions& options)
{
    return new TMSTileSource(options);
}

} // namespace earth
