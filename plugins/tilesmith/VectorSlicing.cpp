/*
 * Checks the paths, opens the vector file through the OGR feature source, reports its extent and
 * packs it into a tile set. It works synchronously on the caller's thread, and the errors it
 * detects come back as a result with a reason.
 */
#include "VectorSlicing.h"

#include <earth/FeatureSource.h>
#include <earth/TFS.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tilesmith {

namespace {

// Takes the result by value and changes just these two fields, so a failure during packing still
// carries opened and the extent.
VectorSliceResult failed(VectorSliceResult r, const QString& why)
{
    r.ok = false;
    r.error = why;
    return r;
}

} // namespace

VectorSliceResult sliceVector(const VectorSliceParams& params,
                              const std::function<void(const VectorSliceResult&)>& onOpened)
{
    VectorSliceResult r;
    if (params.output.isEmpty())
        return failed(r, QStringLiteral("没有选择输出路径"));
    // A folder that does not exist yet passes this check; what is refused is an existing path of
    // another kind.
    if (QFileInfo(params.output).exists() && !QFileInfo(params.output).isDir())
        return failed(r, QStringLiteral("输出路径不是文件夹：%1").arg(params.output));
    if (params.input.isEmpty() || !QFileInfo(params.input).isFile())
        return failed(r, QStringLiteral("找不到矢量数据：%1").arg(params.input));

    earth::Drivers::OGRFeatureOptions options;
    options.url() = QFile::encodeName(params.input).toStdString();
    osg::ref_ptr<earth::Features::FeatureSource> source = earth::Features::FeatureSourceFactory::create(options);
    if (!source)
        return failed(r, QStringLiteral("无法创建矢量数据源"));
    const earth::Status status = source->open();
    // The profile is tested as well as the status, because the extent below is read through it.
    if (status.isError() || !source->getFeatureProfile())
        return failed(r, QStringLiteral("无法打开矢量数据：%1").arg(QString::fromStdString(status.message())));

    const earth::GeoExtent& extent = source->getFeatureProfile()->getExtent();
    // Set before onOpened is called, so the callback sees a complete extent with ok still false.
    r.opened = true;
    r.minLon = extent.xMin();
    r.minLat = extent.yMin();
    r.maxLon = extent.xMax();
    r.maxLat = extent.yMax();
    if (onOpened)
        onOpened(r);

    earth::Util::TFSPackager packager;
    packager.setFirstLevel(0);
    packager.setMaxLevel(params.maxLevel);
    packager.setMaxFeatures(params.maxFeatures);
    packager.setQuery(earth::Symbology::Query(earth::Config()));
    packager.setMethod(params.crop ? earth::Features::CropFilter::METHOD_CROPPING
                                   : earth::Features::CropFilter::METHOD_CENTROID);
    packager.setDestSRS("");
    // Level 0 gets the same extent that was reported to the caller.
    packager.setLod0Extent(extent);
    const earth::Status packed =
        packager.package(source.get(), QFile::encodeName(params.output).toStdString(), "layer", "");
    if (packed.isError())
        return failed(r, QStringLiteral("切片失败：%1").arg(QString::fromStdString(packed.message())));
    r.ok = true;
    return r;
}

} // namespace tilesmith
