// The osgDB reader of KML and KMZ files, registered when the library loads.
#include <earth/ElevationQuery.h>
#include <earth/KML.h>
#include <earth/MapNode.h>

#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/MatrixTransform>
#include <osg/Notify>
#include <osg/Point>
#include <osgDB/Archive>
#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>
#include <osgDB/Registry>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "GdalSupport.h"
#include "KMLParse.h"

namespace earth {

using namespace Symbology;
using osgDB::ReaderWriter;

namespace {

// The largest KML document read from a KMZ archive. A zip holds a thousand
// times its size of repeated text, and the parser needs many times the
// document's size again; pipeline and annotation documents are far smaller.
constexpr size_t kMaxArchivedKml = size_t(16) << 20;

// A whole file through GDAL's virtual file system (plain or in a zip); with a
// limit, a file longer than that is refused (false, `tooLong` set).
bool readAll(const std::string& path, std::string& out, size_t limit = 0, bool* tooLong = nullptr)
{
    VSILFILE* f = VSIFOpenL(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    char buf[65536];
    size_t n;
    bool longer = false;
    while ((n = VSIFReadL(buf, 1, sizeof(buf), f)) > 0) {
        // Tested before appending, so out never grows past the limit, however far a zip entry
        // expands. A document of exactly 16 MB is 256 full buffers and still passes; one byte more
        // is refused. A limit of 0 means none.
        if (limit && out.size() + n > limit) {
            longer = true;
            break;
        }
        out.append(buf, n);
    }
    VSIFCloseL(f);
    // Not reached when the file cannot be opened, so a caller that reads the flag must set it to
    // false beforehand, as readArchived() does.
    if (tooLong)
        *tooLong = longer;
    if (longer)
        out.clear();
    return !longer;
}

// The text of a KML document inside a KMZ, within kMaxArchivedKml.
bool readArchived(const std::string& inside, const std::string& kmz, std::string& text, std::string& why)
{
    bool tooLong = false;
    if (readAll(inside, text, kMaxArchivedKml, &tooLong))
        return true;
    // The flag tells the two failures apart; the shift turns the byte limit back into megabytes,
    // 16 here.
    why = tooLong ? "KML document in \"" + kmz + "\" larger than " + std::to_string(kMaxArchivedKml >> 20)
                        + " MB: not read"
                  : "cannot read \"" + kmz + "\"";
    return false;
}

// The KML document inside a KMZ: "doc.kml", else the first ".kml" at the top.
std::string kmzDocument(const std::string& kmz, std::string& why)
{
    gdal::registerAll();
    const std::string root = "/vsizip/" + kmz;
    char** names = VSIReadDir(root.c_str());
    if (!names) {
        why = "not a KMZ (zip) archive: \"" + kmz + "\"";
        return std::string();
    }
    std::string found;
    // With "a.kml", "doc.kml" and "b.kml", a.kml is taken first, doc.kml replaces it, and b.kml is
    // passed over because found is no longer empty. The extension is matched in any case, the name
    // "doc.kml" only in lower case.
    for (char** n = names; *n; ++n) {
        const std::string name = *n;
        if (osgDB::getLowerCaseFileExtension(name) != "kml")
            continue;
        if (name == "doc.kml" || found.empty())
            found = name;
    }
    // The list belongs to the caller of VSIReadDir; found is a copy and outlives it.
    CSLDestroy(names);
    if (found.empty())
        why = "no KML document inside \"" + kmz + "\"";
    return found.empty() ? std::string() : root + "/" + found;
}

// Heights of a point (WGS84 degrees) as the file's altitude mode asks.
double heightOf(const osg::Vec3d& p, AltitudeSymbol::Clamping clamping, ElevationQuery& ground)
{
    // The file's own altitude is used as it stands, without asking for the terrain.
    if (clamping == AltitudeSymbol::CLAMP_NONE || clamping == AltitudeSymbol::CLAMP_ABSOLUTE)
        return p.z();
    const float h = ground.getElevation(GeoPoint(SpatialReference::get("wgs84"), p.x(), p.y(), 0, ALTMODE_ABSOLUTE));
    // Where no elevation is known the ground counts as 0. For an altitude of 50 over terrain at
    // 200, the relative mode gives 250 and the clamped one 200; without data they give 50 and 0.
    const double terrain = h == NO_DATA_VALUE ? 0.0 : h;
    return clamping == AltitudeSymbol::CLAMP_TO_TERRAIN ? terrain : terrain + p.z();
}

// One placemark as lines and points in world coordinates, around a local
// origin so single-precision vertices keep their accuracy.
osg::Node* buildPlacemark(const Features::Feature& f, const MapNode* mapNode, ElevationQuery& ground)
{
    const Style& style = f.style().get();
    const LineSymbol* line = style.get<LineSymbol>();
    const PolygonSymbol* poly = style.get<PolygonSymbol>();
    const AltitudeSymbol* alt = style.get<AltitudeSymbol>();
    // placemark() in the parser gives each feature an altitude symbol; the fallback matches its
    // default for a missing altitudeMode.
    const AltitudeSymbol::Clamping clamping = alt ? alt->clamping().get() : AltitudeSymbol::CLAMP_TO_TERRAIN;
    // This is 10000 m for a placemark with tessellate set, for which the parser creates a line
    // symbol even if the file gives no line style.
    const double maxSegment = line ? line->tessellationSize()->as(Units::METERS) : 0.0;
    const SpatialReference* wgs = f.getSRS();
    const SpatialReference* mapSRS = mapNode->getMapSRS();

    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    // One origin serves all parts of the placemark, since they hang under a single transform. It
    // is the first point that can be converted to world coordinates.
    osg::Vec3d origin;
    bool haveOrigin = false;
    GeometryIterator parts(const_cast<Geometry*>(f.getGeometry()), true);
    while (parts.hasMore()) {
        const Geometry* part = parts.next();
        const bool isPoints = part->getType() == Geometry::TYPE_POINTSET;
        const bool closed = part->getType() == Geometry::TYPE_RING || part->getType() == Geometry::TYPE_POLYGON;
        // Point sets keep this copy; for lines and rings tessellateLine() is given the vector to
        // fill.
        std::vector<osg::Vec3d> points(part->begin(), part->end());
        if (!isPoints)
            Features::tessellateLine(std::vector<osg::Vec3d>(part->begin(), part->end()), closed, wgs,
                                     GEOINTERP_GREAT_CIRCLE, 1, maxSegment, points);
        osg::ref_ptr<osg::Vec3Array> verts = new osg::Vec3Array();
        for (osg::Vec3d p : points) {
            // Heights are looked up after tessellation, so the points added along a line follow
            // the ground below them too.
            p.z() = heightOf(p, clamping, ground);
            osg::Vec3d inMap, world;
            // A point that cannot be converted is left out, and the strip then joins its
            // neighbours directly.
            if (!wgs->transform(p, mapSRS, inMap) || !mapSRS->transformToWorld(inMap, world))
                continue;
            if (!haveOrigin) {
                origin = world;
                haveOrigin = true;
            }
            // The subtraction is done in doubles and only the small difference is narrowed. At 6.4
            // million metres, about the earth's radius, neighbouring floats are 0.5 m apart.
            verts->push_back(osg::Vec3(world - origin));
        }
        if (verts->empty())
            continue;
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
        g->setVertexArray(verts.get());
        osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array();
        // The line colour comes first, then the polygon's fill colour with an alpha of 1, then
        // yellow. The stroke is tested as well as the symbol, because a line symbol may exist for
        // tessellation alone.
        Color c = Color::Yellow;
        if (line && line->stroke().isSet())
            c = line->stroke()->color();
        else if (poly && poly->fill().isSet())
            c = Color(poly->fill()->color(), 1.0f);
        colors->push_back(c);
        g->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
        // Each part is a strip of its own, so parts are not joined to each other. Polygons are
        // drawn as their boundary lines and not filled.
        g->addPrimitiveSet(new osg::DrawArrays(isPoints ? GL_POINTS : GL_LINE_STRIP, 0, verts->size()));
        geode->addDrawable(g.get());
    }
    // Nothing could be drawn; the geode is freed by its ref_ptr, and readKML() skips the null.
    if (geode->getNumDrawables() == 0)
        return nullptr;
    osg::StateSet* ss = geode->getOrCreateStateSet();
    // unlit in the file's colours, also under the sky's lighting override
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    const float width = line && line->stroke().isSet() ? line->stroke()->width().get() : 2.0f;
    ss->setAttributeAndModes(new osg::LineWidth(width));
    ss->setAttributeAndModes(new osg::Point(6.0f));
    osg::ref_ptr<osg::MatrixTransform> xform = new osg::MatrixTransform(osg::Matrixd::translate(origin));
    xform->setName(f.getString("name"));
    xform->addChild(geode.get());
    // Handed over without a reference held, so the caller must take it up at once, as addChild()
    // does in readKML().
    return xform.release();
}

ReaderWriter::ReadResult readKML(const std::string& text, const std::string& location, const osgDB::Options* options)
{
    // Plugin data is an untyped pointer, so whoever sets this key must store a MapNode there.
    // Without options or without the key the read is refused, as heights and world coordinates
    // need the map.
    const MapNode* mapNode =
        options ? static_cast<const MapNode*>(options->getPluginData("osgEarth::MapNode")) : nullptr;
    if (!mapNode)
        return ReaderWriter::ReadResult("[KML] MapNode instance required");
    kml::Document doc;
    std::string why;
    if (!kml::parse(text, doc, why))
        return ReaderWriter::ReadResult("KML not readable: \"" + location + "\": " + why);

    // options cannot be null here, since mapNode came from it. The caller's vector must outlive
    // the read; it is added to and not cleared, and a document that fails to parse adds nothing.
    if (auto* coords = static_cast<std::vector<osg::Vec3d>*>(
            const_cast<void*>(options->getPluginData("pipeLineCoors"))))
        coords->insert(coords->end(), doc.lineCoordinates.begin(), doc.lineCoordinates.end());

    osg::ref_ptr<osg::Group> group = new osg::Group();
    group->setName(doc.name.empty() ? osgDB::getSimpleFileName(location) : doc.name);
    ElevationQuery ground(mapNode->getMap()); // one query keeps the height tiles it read
    for (const auto& f : doc.placemarks)
        if (osg::Node* n = buildPlacemark(*f, mapNode, ground))
            group->addChild(n);
    return group.release();
}

// An open KMZ as osgDB sees it. It keeps only the path and the name of the main document; calls go
// to GDAL's zip file system anew, so close() has nothing to release.
class KMZArchive : public osgDB::Archive
{
public:
    KMZArchive(const std::string& path, const std::string& master) : _path(path), _master(master) {}
    void close() override {}
    std::string getArchiveFileName() const override { return _path; }
    std::string getMasterFileName() const override { return _master; }
    bool fileExists(const std::string& name) const override
    {
        VSIStatBufL st;
        return VSIStatL(inside(name).c_str(), &st) == 0;
    }
    osgDB::FileType getFileType(const std::string& name) const override
    {
        VSIStatBufL st;
        if (VSIStatL(inside(name).c_str(), &st) != 0)
            return osgDB::FILE_NOT_FOUND;
        return VSI_ISDIR(st.st_mode) ? osgDB::DIRECTORY : osgDB::REGULAR_FILE;
    }
    bool getFileNames(FileNameList& out) const override
    {
        // Lists subfolders too, unlike the search for the main document, which looks at the top
        // level only. The loop allows for a null list.
        char** names = VSIReadDirRecursive(("/vsizip/" + _path).c_str());
        for (char** n = names; n && *n; ++n)
            out.push_back(*n);
        CSLDestroy(names);
        return true;
    }
    ReadResult readNode(const std::string& name, const Options* options) const override
    {
        std::string text, why;
        // Asked first so that a missing entry is reported as not found, while one that exists but
        // is too large or unreadable gives an error with its reason.
        if (!fileExists(name))
            return ReadResult(ReadResult::FILE_NOT_FOUND);
        if (!readArchived(inside(name), _path, text, why))
            return ReadResult(why);
        return readKML(text, _path + "/" + name, options);
    }
    ReadResult readObject(const std::string& name, const Options* options) const override
    {
        return readNode(name, options);
    }
    // Images, height fields and shaders are not read through this class, and nothing is written;
    // osgDB is told so with FILE_NOT_HANDLED.
    ReadResult readImage(const std::string&, const Options*) const override { return ReadResult::FILE_NOT_HANDLED; }
    ReadResult readHeightField(const std::string&, const Options*) const override
    {
        return ReadResult::FILE_NOT_HANDLED;
    }
    ReadResult readShader(const std::string&, const Options*) const override { return ReadResult::FILE_NOT_HANDLED; }
    WriteResult writeObject(const osg::Object&, const std::string&, const Options*) const override
    {
        return WriteResult::FILE_NOT_HANDLED;
    }
    WriteResult writeImage(const osg::Image&, const std::string&, const Options*) const override
    {
        return WriteResult::FILE_NOT_HANDLED;
    }
    WriteResult writeHeightField(const osg::HeightField&, const std::string&, const Options*) const override
    {
        return WriteResult::FILE_NOT_HANDLED;
    }
    WriteResult writeNode(const osg::Node&, const std::string&, const Options*) const override
    {
        return WriteResult::FILE_NOT_HANDLED;
    }
    WriteResult writeShader(const osg::Shader&, const std::string&, const Options*) const override
    {
        return WriteResult::FILE_NOT_HANDLED;
    }

private:
    // For the archive "/data/a.kmz" and the name "doc.kml" this gives
    // "/vsizip//data/a.kmz/doc.kml"; the double slash is how GDAL marks an absolute path.
    std::string inside(const std::string& name) const { return "/vsizip/" + _path + "/" + name; }
    std::string _path, _master;
};

class ReaderWriterKML : public ReaderWriter
{
public:
    ReaderWriterKML()
    {
        supportsExtension("kml", "Keyhole Markup Language");
        supportsExtension("kmz", "Keyhole Markup Language, zipped");
        // Lets osgDB resolve a path that goes on past the archive, such as "a.kmz/doc.kml", by way
        // of openArchive().
        osgDB::Registry::instance()->addArchiveExtension("kmz");
    }
    const char* className() const override { return "KML/KMZ reader"; }

    ReadResult readObject(const std::string& file, const Options* options) const override
    {
        return readNode(file, options);
    }

    ReadResult readNode(const std::string& file, const Options* options) const override
    {
        const std::string ext = osgDB::getLowerCaseFileExtension(file);
        if (!acceptsExtension(ext))
            return ReadResult::FILE_NOT_HANDLED;
        const std::string path = osgDB::findDataFile(file, options);
        if (path.empty())
            return ReadResult::FILE_NOT_FOUND;
        // inner is what gets read and path is what messages and the fallback group name use; for a
        // plain KML file they are the same.
        std::string inner = path, why;
        if (ext == "kmz") {
            inner = kmzDocument(path, why);
            if (inner.empty())
                return ReadResult(why);
        }
        std::string text;
        // The size limit holds for documents from an archive; a plain file is read whole.
        if (ext == "kmz" ? !readArchived(inner, path, text, why) : !readAll(inner, text))
            return ReadResult(ext == "kmz" ? why : "cannot read \"" + path + "\"");
        return readKML(text, path, options);
    }

    // A stream has no extension to go by, so its content is taken as KML text, not as a zip. The
    // word "stream" stands in for the file name in messages and as the fallback group name.
    ReadResult readNode(std::istream& in, const Options* options) const override
    {
        std::ostringstream text;
        text << in.rdbuf();
        return readKML(text.str(), "stream", options);
    }

    ReadResult openArchive(const std::string& file, ArchiveStatus status, unsigned int,
                           const Options* options) const override
    {
        if (osgDB::getLowerCaseFileExtension(file) != "kmz")
            return ReadResult::FILE_NOT_HANDLED;
        if (status != READ)
            return ReadResult("KMZ archives are read only");
        const std::string path = osgDB::findDataFile(file, options);
        if (path.empty())
            return ReadResult::FILE_NOT_FOUND;
        std::string why;
        const std::string doc = kmzDocument(path, why);
        if (doc.empty())
            return ReadResult(why);
        // Keeps the part after the last slash, "doc.kml" for example, because the archive's
        // methods expect names relative to the archive and put the prefix back with inside().
        return new KMZArchive(path, doc.substr(doc.find_last_of('/') + 1));
    }
};

// Its constructor adds the reader to osgDB's registry and its destructor takes it out again, so no
// other code has to name the class.
osgDB::RegisterReaderWriterProxy<ReaderWriterKML> g_kmlReader;

} // namespace
} // namespace earth
