#include "TileConversion.h"

#include <earth/Layer.h>
#include <earth/Progress.h>
#include <earth/TileHandlers.h>
#include <earth/TileSource.h>
#include <earth/TileVisitor.h>

#include <osgDB/Options>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <limits>

namespace tilesmith {

namespace {

// Never cancels; the visitor counts what it did.
class ProgressReporter : public earth::ProgressCallback
{
public:
    bool reportProgress(double, double, unsigned, unsigned, const std::string&) override { return false; }
};

// The entries a run adds to the description's folder, removed when it fails.
class OutputGuard
{
public:
    explicit OutputGuard(const QString& xml) : m_folder(QFileInfo(xml).absolutePath())
    {
        const QDir dir(m_folder);
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            m_before.insert(name);
    }
    void removeNew() const
    {
        QDir dir(m_folder);
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (m_before.contains(name))
                continue;
            const QString path = dir.filePath(name);
            if (QFileInfo(path).isDir())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    }

private:
    QString m_folder;
    QSet<QString> m_before;
};

ConversionResult failed(const QString& why)
{
    ConversionResult r;
    r.error = why;
    return r;
}

} // namespace

ConversionResult mbtilesToTms(const QString& mbtiles, const QString& tmsXml, int threads)
{
    if (mbtiles.isEmpty() || !QFileInfo(mbtiles).isFile())
        return failed(QStringLiteral("找不到MBTILES数据：%1").arg(mbtiles));
    if (tmsXml.isEmpty())
        return failed(QStringLiteral("没有选择TMS保存位置"));
    if (!QFileInfo(QFileInfo(tmsXml).absolutePath()).isDir())
        return failed(QStringLiteral("TMS保存目录不存在：%1").arg(tmsXml));

    earth::Config in;
    in.set("driver", "mbtiles");
    in.set("url", mbtiles.toUtf8().toStdString());
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    osg::ref_ptr<earth::TileSource> input = earth::TileSourceFactory::create(earth::TileSourceOptions(in));
    if (!input)
        return failed(QStringLiteral("无法创建MBTILES数据源"));
    const earth::Status inStatus = input->open(earth::TileSource::MODE_READ, options.get());
    if (inStatus.isError())
        return failed(QStringLiteral("无法打开MBTILES数据：%1").arg(QString::fromStdString(inStatus.message())));
    const earth::Profile* profile = input->getProfile();
    if (!profile || !profile->isOK())
        return failed(QStringLiteral("MBTILES数据没有有效的剖分方式"));

    earth::Config out;
    out.set("driver", "tms");
    out.set("format", "png");
    out.set("url", QFile::encodeName(tmsXml).toStdString());
    earth::Config profileConf = profile->toProfileOptions().getConfig();
    profileConf.setKey("profile");
    out.add(profileConf);
    osg::ref_ptr<earth::TileSource> output = earth::TileSourceFactory::create(earth::TileSourceOptions(out));
    if (!output)
        return failed(QStringLiteral("无法创建TMS数据源"));
    for (const earth::DataExtent& e : input->getDataExtents()) {
        const unsigned level = profile->getEquivalentLOD(profile, e.maxLevel().get());
        output->getDataExtents().push_back(earth::DataExtent(e.transform(profile->getSRS()), 0, level));
    }

    const OutputGuard guard(tmsXml);
    const earth::Status outStatus =
        output->open(earth::TileSource::MODE_WRITE | earth::TileSource::MODE_CREATE, options.get());
    if (outStatus.isError()) {
        guard.removeNew();
        return failed(QStringLiteral("无法写入TMS：%1").arg(QString::fromStdString(outStatus.message())));
    }

    osg::ref_ptr<earth::ImageLayer> layer = new earth::ImageLayer(earth::ImageLayerOptions(), input.get());
    if (layer->open().isError() || !layer->getProfile() || !layer->getProfile()->isOK()) {
        guard.removeNew();
        return failed(QStringLiteral("无法打开MBTILES图层"));
    }

    osg::ref_ptr<earth::MultithreadedTileVisitor> visitor = new earth::MultithreadedTileVisitor;
    visitor->setNumThreads(threads);
    visitor->setTileHandler(new earth::ImageLayerToTileSource(layer.get(), output.get()));
    unsigned minLevel = std::numeric_limits<unsigned>::max(), maxLevel = 0;
    for (const earth::DataExtent& e : input->getDataExtents()) {
        if (e.maxLevel().isSet() && e.maxLevel().get() > maxLevel)
            maxLevel = e.maxLevel().get();
        if (e.minLevel().isSet() && e.minLevel().get() < minLevel)
            minLevel = e.minLevel().get();
        visitor->addExtent(e);
    }
    if (minLevel < std::numeric_limits<unsigned>::max())
        visitor->setMinLevel(minLevel);
    if (maxLevel > 0)
        visitor->setMaxLevel(profile->getEquivalentLOD(profile, maxLevel));
    visitor->setProgressCallback(new ProgressReporter);
    visitor->run(profile);

    ConversionResult result;
    result.visited = visitor->getProcessedTiles();
    result.failed = visitor->getFailedTiles();
    if (result.written() == 0) {
        guard.removeNew();
        result.error = QStringLiteral("没有转换任何瓦片");
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace tilesmith
