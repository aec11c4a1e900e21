// Feature source options, the factory and the "ogr" driver.
#include <earth/FeatureSource.h>
#include <earth/FileUtils.h>
#include <earth/Progress.h>

#include "GdalSupport.h"
#include "OgrGeometry.h"

#include <osg/Notify>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <charconv>
#include <mutex>

namespace earth {

// ------------------------------------------------------------------- Query
namespace Symbology {
Query::Query(const Config& conf)
{
    conf.getIfSet("expr", _expression);
}
} // namespace Symbology

namespace Features {

// Appends to out without clearing it. Null results are skipped, so a cursor that returns one does
// not end the loop.
void FeatureCursor::fill(FeatureList& out)
{
    while (hasMore())
        if (Feature* f = nextFeature())
            out.push_back(f);
}

// The list keeps its reference to the returned feature, so a caller that needs it longer than the
// cursor must take its own.
Feature* FeatureListCursor::nextFeature()
{
    return hasMore() ? _list[_next++].get() : nullptr;
}

FeatureSourceOptions::FeatureSourceOptions(const ConfigOptions& options) : ConfigOptions(options)
{
    _conf.getIfSet("name", _name);
    _conf.getIfSet("driver", _driver);
    _conf.getIfSet("open_write", _openWrite);
}

Config FeatureSourceOptions::getConfig() const
{
    Config conf = ConfigOptions::getConfig();
    conf.addIfSet("name", _name);
    conf.addIfSet("driver", _driver);
    conf.addIfSet("open_write", _openWrite);
    return conf;
}

FeatureSource::~FeatureSource() = default;

} // namespace Features

namespace Drivers {

OGRFeatureOptions::OGRFeatureOptions(const ConfigOptions& options) : FeatureSourceOptions(options)
{
    // Set after the base class has read the configuration, so these options name the ogr driver
    // whatever the configuration said.
    driver() = "ogr";
    _conf.getIfSet("url", _url);
    _conf.getIfSet("layer", _layer);
    _conf.getIfSet("build_spatial_index", _buildSpatialIndex);
    if (_conf.hasValue("geometry"))
        _geometry = Symbology::GeometryUtils::geometryFromWKT(_conf.value("geometry"));
}

Config OGRFeatureOptions::getConfig() const
{
    Config conf = FeatureSourceOptions::getConfig();
    conf.addIfSet("url", _url);
    conf.addIfSet("layer", _layer);
    conf.addIfSet("build_spatial_index", _buildSpatialIndex);
    // The geometry travels as WKT text, the same form the constructor parses, so options survive a
    // round trip through Config.
    if (_geometry.valid())
        conf.set("geometry", Symbology::GeometryUtils::geometryToWKT(_geometry.get()));
    return conf;
}

} // namespace Drivers

namespace Features {

FeatureSource* createTFSFeatureSource(const FeatureSourceOptions& options); // TFS.cpp

namespace {

struct GdalCloser
{
    void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
typedef std::unique_ptr<GDALDataset, GdalCloser> DatasetPtr;

// The layer the options name (by name, or by index when the text is a
// number), else the first.
OGRLayer* pickLayer(GDALDataset* ds, const optional<std::string>& name)
{
    if (!name.isSet() || name->empty())
        return ds->GetLayerCount() > 0 ? ds->GetLayer(0) : nullptr;
    // Names come before numbers: a layer called "2" is found here even if it is not the one at
    // index 2.
    if (OGRLayer* l = ds->GetLayerByName(name->c_str()))
        return l;
    int index = -1;
    const std::string& text = name.get();
    const auto r = std::from_chars(text.data(), text.data() + text.size(), index);
    // The whole text must be a number: "2" picks the third layer, while "2a" stops at the letter
    // and gives null.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() ? ds->GetLayer(index) : nullptr;
}

// Returns a feature that nobody references yet; the caller has to hold it.
Feature* toFeature(OGRFeature* f, const SpatialReference* srs)
{
    osg::ref_ptr<Symbology::Geometry> geom = Symbology::ogr::fromOGR(f->GetGeometryRef());
    Feature* out = new Feature(geom.get(), srs, Symbology::Style(), static_cast<FeatureID>(f->GetFID()));
    for (int i = 0; i < f->GetFieldCount(); ++i) {
        // Unset and null fields are left out, so a missing value can be told from a zero or an
        // empty text.
        if (!f->IsFieldSetAndNotNull(i))
            continue;
        const OGRFieldDefn* def = f->GetFieldDefnRef(i);
        const std::string name = def->GetNameRef();
        switch (def->GetType()) {
        case OFTInteger:
            // OGR has no separate boolean type, only a subtype of integer, so it is checked first
            // to keep true and false from turning into 1 and 0.
            if (def->GetSubType() == OFSTBoolean)
                out->set(name, f->GetFieldAsInteger(i) != 0);
            else
                out->set(name, static_cast<long long>(f->GetFieldAsInteger(i)));
            break;
        case OFTInteger64: out->set(name, static_cast<long long>(f->GetFieldAsInteger64(i))); break;
        case OFTReal: out->set(name, f->GetFieldAsDouble(i)); break;
        // Dates, lists and other types are stored as the text OGR formats for them.
        default: out->set(name, std::string(f->GetFieldAsString(i)));
        }
    }
    return out;
}

// Reads one layer of its own dataset handle, one feature ahead.
class OGRFeatureCursor : public FeatureCursor
{
public:
    // Reads the first feature at once, so hasMore() can answer without touching the layer. Filters
    // therefore have to be set on the layer before the cursor is built.
    OGRFeatureCursor(DatasetPtr ds, OGRLayer* layer, const SpatialReference* srs, ProgressCallback* progress)
        : _ds(std::move(ds)), _layer(layer), _srs(srs), _progress(progress)
    {
        // FALSE avoids a full scan just for the progress total; OGR then gives -1 if the count is
        // not cheaply known.
        _total = static_cast<double>(_layer->GetFeatureCount(FALSE));
        _layer->ResetReading();
        fetch();
    }
    bool hasMore() const override { return _next.valid(); }
    Feature* nextFeature() override
    {
        // Holds the current feature while fetch() overwrites _next. release() then hands it over
        // without deleting it, so the caller must take a reference.
        osg::ref_ptr<Feature> f = _next;
        fetch();
        return f.release();
    }

private:
    void fetch()
    {
        _next = nullptr;
        // Stopping leaves _next empty, so to the caller a cancelled read looks just like the end
        // of the data.
        if (_progress.valid() && (_progress->isCanceled() || _progress->reportProgress(_read, _total)))
            return;
        std::unique_ptr<OGRFeature> f(_layer->GetNextFeature());
        if (f) {
            _next = toFeature(f.get(), _srs.get());
            ++_read;
        }
    }

    // The layer belongs to this dataset, so the handle must stay open as long as _layer is used.
    DatasetPtr _ds;
    OGRLayer* _layer;
    osg::ref_ptr<const SpatialReference> _srs;
    osg::ref_ptr<ProgressCallback> _progress;
    osg::ref_ptr<Feature> _next;
    double _read = 0.0, _total = -1.0;
};

// Serves either one inline geometry or a layer of a file. open() settles which, and for a file
// records the path, layer name, coordinate system and count that later cursors rely on.
class OGRFeatureSource : public FeatureSource
{
public:
    explicit OGRFeatureSource(const Drivers::OGRFeatureOptions& o) : FeatureSource(new Drivers::OGRFeatureOptions(o)) {}

    Status open(const osgDB::Options*) override
    {
        gdal::registerAll();
        const Drivers::OGRFeatureOptions& o = options();
        // An inline geometry wins over a url, and its coordinates are taken as WGS84.
        if (o.geometry().valid()) {
            if (!o.geometry()->isValid())
                return _status = Status(Status::ConfigurationError, "the inline geometry is not valid");
            const SpatialReference* wgs = SpatialReference::get("wgs84");
            _inline = new Feature(o.geometry()->clone(), wgs, Symbology::Style(), 0);
            _profile = new FeatureProfile(_inline->getExtent());
            return _status = Status();
        }
        if (!o.url().isSet() || o.url()->empty())
            return _status = Status(Status::ConfigurationError, "no url and no geometry for the ogr driver");
        _path = toUnixPath(o.url().get());
        gdal::QuietErrors errors;
        DatasetPtr ds = openDataset();
        if (!ds)
            return _status = Status(Status::ResourceUnavailable, "OGR cannot open \"" + _path + "\"" + errors.suffix());
        OGRLayer* layer = pickLayer(ds.get(), o.layer());
        if (!layer)
            return _status = Status(Status::ResourceUnavailable, "no such layer in \"" + _path + "\"");
        // The layer pointer dies with its dataset, so cursors on other handles find the layer
        // again by this name.
        _layerName = layer->GetName();

        const OGRSpatialReference* ogrSrs = layer->GetSpatialRef();
        char* wkt = nullptr;
        if (ogrSrs)
            ogrSrs->exportToWkt(&wkt);
        _srs = wkt ? SpatialReference::get(wkt) : nullptr;
        // GDAL allocated the text, so GDAL's own function frees it; null is accepted.
        CPLFree(wkt);
        if (!_srs) {
            OSG_NOTICE << "earth: \"" << _path << "\" names no known coordinate system; taken as WGS84 degrees"
                       << std::endl;
            _srs = SpatialReference::get("wgs84");
        }
        OGREnvelope env;
        GeoExtent extent(_srs.get());
        // TRUE lets OGR scan the layer when the file stores no extent. On failure the extent keeps
        // only its coordinate system.
        if (layer->GetExtent(&env, TRUE) == OGRERR_NONE)
            extent = GeoExtent(_srs.get(), env.MinX, env.MinY, env.MaxX, env.MaxY);
        _count = static_cast<int>(layer->GetFeatureCount(TRUE));
        _profile = new FeatureProfile(extent);
        // Kept for the first cursor: drivers such as GeoJSON read the whole
        // file when it opens, so opening it again for the cursor read it twice.
        std::lock_guard<std::mutex> lock(_openedLock);
        _opened = std::move(ds);
        return _status = Status();
    }

    int getFeatureCount() const override { return _inline.valid() ? 1 : _count; }

    // Returns null when the source is in error, the file cannot be read or the expression is
    // rejected. An empty result is instead a cursor with nothing to read.
    FeatureCursor* createFeatureCursor(const Symbology::Query& query, ProgressCallback* progress) override
    {
        if (_status.isError())
            return nullptr;
        if (_inline.valid())
            return new FeatureListCursor(FeatureList{_inline});
        gdal::QuietErrors errors;
        DatasetPtr ds;
        {
            std::lock_guard<std::mutex> lock(_openedLock);
            // The lock covers only this move: one of several simultaneous callers gets the opened
            // dataset, the others find null and open their own.
            ds = std::move(_opened);
        }
        if (!ds)
            ds = openDataset();
        OGRLayer* layer = ds ? ds->GetLayerByName(_layerName.c_str()) : nullptr;
        if (!layer) {
            OSG_WARN << "earth: \"" << _path << "\" cannot be read again" << errors.suffix() << std::endl;
            return nullptr;
        }
        if (query.expression().isSet() && !query.expression()->empty() &&
            layer->SetAttributeFilter(query.expression()->c_str()) != OGRERR_NONE) {
            OSG_WARN << "earth: bad feature query \"" << query.expression().get() << "\"" << errors.suffix()
                     << std::endl;
            return nullptr;
        }
        // The bounds go to OGR unconverted, so they must be in the layer's coordinate system.
        if (query.bounds().isSet() && query.bounds()->isValid())
            layer->SetSpatialFilterRect(query.bounds()->xMin(), query.bounds()->yMin(), query.bounds()->xMax(),
                                        query.bounds()->yMax());
        // Moving the owner does not move the dataset itself, so layer stays valid inside the
        // cursor.
        return new OGRFeatureCursor(std::move(ds), layer, _srs.get(), progress);
    }

private:
    const Drivers::OGRFeatureOptions& options() const
    {
        // The constructor stores an OGRFeatureOptions, which makes this cast valid.
        return static_cast<const Drivers::OGRFeatureOptions&>(*_options);
    }
    DatasetPtr openDataset() const
    {
        return DatasetPtr(static_cast<GDALDataset*>(
            GDALOpenEx(_path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
    }

    std::string _path, _layerName;
    osg::ref_ptr<const SpatialReference> _srs;
    osg::ref_ptr<Feature> _inline;
    int _count = -1;
    // The dataset open() read, until a cursor takes it (each cursor reads
    // its own handle; the later ones open the file again).
    std::mutex _openedLock;
    DatasetPtr _opened;
};

} // namespace

FeatureSource* FeatureSourceFactory::create(const FeatureSourceOptions& options)
{
    const std::string driver = options.driver().isSet() ? options.driver().get() : std::string();
    if (driver == "ogr") {
        if (auto* ogr = dynamic_cast<const Drivers::OGRFeatureOptions*>(&options))
            return new OGRFeatureSource(*ogr);
        // Options of the general type have no url or layer members, so these are read from their
        // Config.
        return new OGRFeatureSource(Drivers::OGRFeatureOptions(ConfigOptions(options.getConfig())));
    }
    if (driver == "tfs")
        return createTFSFeatureSource(options);
    OSG_NOTICE << "earth: unknown feature source driver \"" << driver << "\"" << std::endl;
    return nullptr;
}

} // namespace Features
} // namespace earth
