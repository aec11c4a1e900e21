/*
 * Cuts one raster into a tile set, from checking the job to counting the tiles. The input source
 * supplies the tiling profile, which the output source and the tile visitor then share, and a tile
 * handler moves the data from a layer over the input into the output. The job is checked before
 * anything is created; from the moment the output is opened, a failure also clears away the new
 * files. Errors come back as text in the result.
 */
#include "RasterSlicing.h"

#include <earth/Layer.h>
#include <earth/Progress.h>
#include <earth/SpatialReference.h>
#include <earth/TileHandlers.h>
#include <earth/TileSource.h>
#include <earth/TileVisitor.h>

#include <osgDB/Options>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace tilesmith {

namespace {

class NeverCancel : public earth::ProgressCallback
{
public:
    bool reportProgress(double, double, unsigned, unsigned, const std::string&) override { return false; }
};

// Relies on the defaults of RasterSliceResult: ok is false and the counts are 0.
RasterSliceResult failed(const QString& why)
{
    RasterSliceResult r;
    r.error = why;
    return r;
}

} // namespace

// Exact float comparison works because the limits are whole numbers that float holds exactly. One
// changed bound is enough: minLon at 110 makes a box from 110 to 180 over all latitudes.
bool sliceBoxSet(const RasterSliceJob& job)
{
    return job.maxLat != 90.f || job.minLat != -90.f || job.minLon != -180.f || job.maxLon != 180.f;
}

RasterSliceResult rasterSlice(const RasterSliceJob& job)
{
    if (job.input.isEmpty() || !QFileInfo(job.input).isFile())
        return failed(QStringLiteral("找不到栅格数据：%1").arg(job.input));
    earth::Config in;
    in.set("driver", "gdal");
    in.set("url", QFile::encodeName(job.input).toStdString());
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    osg::ref_ptr<earth::TileSource> input = earth::TileSourceFactory::create(earth::TileSourceOptions(in));
    if (!input)
        return failed(QStringLiteral("无法创建栅格数据源"));
    const earth::Status inStatus = input->open(earth::TileSource::MODE_READ, options.get());
    if (inStatus.isError())
        return failed(QStringLiteral("无法打开栅格数据：%1").arg(QString::fromStdString(inStatus.message())));
    // The profile belongs to the input source, so input has to outlive its uses below.
    const earth::Profile* profile = input->getProfile();
    if (!profile || !profile->isOK())
        return failed(QStringLiteral("栅格数据没有有效的剖分方式"));
    if (job.output.isEmpty())
        return failed(QStringLiteral("没有选择切片保存位置"));
    if (job.type != "tms" && job.type != "mbtiles")
        return failed(QStringLiteral("未知的切片类型：%1").arg(job.type));
    const bool existed = QFileInfo::exists(job.output);
    // An existing MBTiles store is refused, while an existing TMS description is let through.
    if (job.type == "mbtiles" && existed)
        return failed(QStringLiteral("切片文件已存在：%1").arg(job.output));
    if (!QFileInfo(QFileInfo(job.output).absolutePath()).isDir())
        return failed(QStringLiteral("切片保存目录不存在：%1").arg(job.output));

    earth::Config out;
    out.set("driver", job.type.toStdString());
    out.set("format", job.format.toStdString());
    // The drivers get the path in different bytes: the local file name encoding for TMS, UTF-8 for
    // MBTiles. For names beyond ASCII the two can differ.
    out.set("url", job.type == "tms" ? QFile::encodeName(job.output).toStdString() : job.output.toUtf8().toStdString());
    earth::Config profileConf = profile->toProfileOptions().getConfig();
    // Renamed so that the settings nest under the "profile" key of the output's configuration.
    profileConf.setKey("profile");
    out.add(profileConf);
    osg::ref_ptr<earth::TileSource> output = earth::TileSourceFactory::create(earth::TileSourceOptions(out));
    if (!output)
        return failed(QStringLiteral("无法创建切片输出"));
    // Declares to the output what it will cover: the input's areas in the profile's reference
    // system, from level 0 down to the input's deepest level.
    for (const earth::DataExtent& e : input->getDataExtents()) {
        const unsigned level = profile->getEquivalentLOD(profile, e.maxLevel().get());
        output->getDataExtents().push_back(earth::DataExtent(e.transform(profile->getSRS()), 0, level));
    }
    // What a failed run leaves is removed: the store, or the description
    // and the level folders beside it that were not there before.
    const QDir folder = QFileInfo(job.output).absoluteDir();
    // Must be taken before the output is opened, or new files would count as old ones.
    const QStringList before = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Compares names alone. If the folder held "a.xml" and the run adds "0" and "1", those two go
    // and "a.xml" stays, even if it was rewritten.
    const auto removeNew = [&] {
        for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (!before.contains(name)) {
                const QString path = folder.filePath(name);
                QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
            }
    };
    const earth::Status outStatus =
        output->open(earth::TileSource::MODE_WRITE | earth::TileSource::MODE_CREATE, options.get());
    // A failed open may already have created something, hence the cleanup.
    if (outStatus.isError()) {
        removeNew();
        return failed(QStringLiteral("无法写入切片：%1").arg(QString::fromStdString(outStatus.message())));
    }

    osg::ref_ptr<earth::MultithreadedTileVisitor> visitor = new earth::MultithreadedTileVisitor;
    // A thread count of 0 or less becomes 1.
    visitor->setNumThreads(std::max(1, job.threads));
    // Held through the base class so that one check after the branches serves both kinds. A layer
    // that fails to open gets no tile handler, and that check treats the missing handler as the
    // failure.
    osg::ref_ptr<earth::TerrainLayer> layer;
    if (job.height) {
        osg::ref_ptr<earth::ElevationLayer> e = new earth::ElevationLayer(earth::ElevationLayerOptions(), input.get());
        layer = e;
        if (!e->open().isError())
            visitor->setTileHandler(new earth::ElevationLayerToTileSource(e.get(), output.get()));
    } else {
        osg::ref_ptr<earth::ImageLayer> i = new earth::ImageLayer(earth::ImageLayerOptions(), input.get());
        layer = i;
        if (!i->open().isError())
            visitor->setTileHandler(new earth::ImageLayerToTileSource(i.get(), output.get()));
    }
    if (!visitor->getTileHandler() || !layer->getProfile() || !layer->getProfile()->isOK()) {
        removeNew();
        return failed(QStringLiteral("无法打开栅格图层"));
    }

    RasterSliceResult result;
    result.boxed = sliceBoxSet(job);
    // Corners go in as west, south, east, north in degrees. With a box set, the input's own
    // extents are not added, as they would widen the walk again.
    if (result.boxed)
        visitor->addExtent(earth::GeoExtent(earth::SpatialReference::get("wgs84", ""), job.minLon, job.minLat,
                                            job.maxLon, job.maxLat));
    // The largest unsigned value and 0 stand for "no level found". Extents with levels 0 to 12 and
    // 3 to 14 give 0 and 14; if none is set, the visitor keeps its own limits.
    unsigned minLevel = std::numeric_limits<unsigned>::max(), maxLevel = 0;
    for (const earth::DataExtent& e : input->getDataExtents()) {
        if (e.maxLevel().isSet() && e.maxLevel().get() > maxLevel)
            maxLevel = e.maxLevel().get();
        if (e.minLevel().isSet() && e.minLevel().get() < minLevel)
            minLevel = e.minLevel().get();
        if (!result.boxed)
            visitor->addExtent(e);
    }
    if (minLevel < std::numeric_limits<unsigned>::max())
        visitor->setMinLevel(minLevel);
    if (maxLevel > 0) {
        maxLevel = profile->getEquivalentLOD(profile, maxLevel);
        visitor->setMaxLevel(maxLevel);
    }
    result.maxLevel = maxLevel;
    visitor->setProgressCallback(new NeverCancel);
    visitor->run(profile);
    result.visited = visitor->getProcessedTiles();
    result.failed = visitor->getFailedTiles();
    // Succeeds if at least one tile worked: 10 visited with 9 failed is ok, 10 with 10 is not, nor
    // is an empty walk. Unlike failed(), this path keeps the counts and the level.
    if (result.visited <= result.failed) {
        removeNew();
        result.error = QStringLiteral("没有切出任何瓦片");
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace tilesmith
