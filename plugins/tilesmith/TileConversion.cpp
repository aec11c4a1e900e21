/*
 * Copies tile sets between storage formats through one shared routine. Each public function checks
 * its paths, describes input and output as driver configurations and calls copyTiles(), which
 * opens both, lets a multithreaded visitor walk the input's extents and sums up the counts. They
 * differ in how they keep a failed run from leaving output: the folder formats compare the folder
 * with a listing taken beforehand, while the single-file store is built in a temporary folder and
 * renamed. Errors come back as text in the result, not as exceptions.
 */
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
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // The listing must be taken before the output is created, because removeNew() treats every
    // name not in it as made by the run. Names already present are kept.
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

// A result with ok false and all counts at zero, for runs that stop before a tile is copied.
ConversionResult failed(const QString& why)
{
    ConversionResult r;
    r.error = why;
    return r;
}

// Copies the layer's image of each key into the output, counting keys
// without a tile apart from tiles the output did not take.
class CountingCopy : public earth::TileHandler
{
public:
    CountingCopy(earth::ImageLayer* layer, earth::TileSource* output) : m_layer(layer), m_output(output) {}
    bool handleTile(const earth::TileKey& key, const earth::TileVisitor&) override
    {
        earth::GeoImage image = m_layer->createImage(key, nullptr);
        if (!image.valid()) {
            ++empty;
            return false;
        }
        if (m_output->storeImage(key, image.getImage(), nullptr))
            return true;
        ++storeFailed;
        return false;
    }
    bool hasData(const earth::TileKey& key) const override { return m_layer->mayHaveData(key); }

    // Atomic because the visitor calls handleTile() from several worker threads at once.
    std::atomic<unsigned long long> empty{0}, storeFailed{0};

private:
    osg::ref_ptr<earth::ImageLayer> m_layer;
    // Not owned: copyTiles() holds the output in a reference declared before this handler's, so
    // the output outlives it.
    earth::TileSource* m_output;
};

// Gives the bytes the file system expects for a name. The driver's url and the final rename both
// use it, so they mean the same file even with non-ASCII names.
std::string pathText(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The copy of every tile of `in`'s data extents into `out` (created with
// the input's profile). Everything it opened is closed when it returns.
ConversionResult copyTiles(const earth::Config& in, earth::Config out, int threads, const QString& inName,
                           const QString& outName)
{
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    osg::ref_ptr<earth::TileSource> input = earth::TileSourceFactory::create(earth::TileSourceOptions(in));
    if (!input)
        return failed(QStringLiteral("无法创建%1数据源").arg(inName));
    const earth::Status inStatus = input->open(earth::TileSource::MODE_READ, options.get());
    if (inStatus.isError())
        return failed(QStringLiteral("无法打开%1数据：%2").arg(inName, QString::fromStdString(inStatus.message())));
    const earth::Profile* profile = input->getProfile();
    if (!profile || !profile->isOK())
        return failed(QStringLiteral("%1数据没有有效的剖分方式").arg(inName));

    // The output takes over the input's profile, so a tile key means the same tile on both sides
    // and no image has to be cut anew. It must be in the configuration before the source is
    // created from it.
    earth::Config profileConf = profile->toProfileOptions().getConfig();
    profileConf.setKey("profile");
    out.add(profileConf);
    osg::ref_ptr<earth::TileSource> output = earth::TileSourceFactory::create(earth::TileSourceOptions(out));
    if (!output)
        return failed(QStringLiteral("无法创建%1数据源").arg(outName));
    // Extents are handed over before open(), so an output that records its coverage while opening
    // already has them. Each starts at level 0 there, whatever minimum level the input gives.
    for (const earth::DataExtent& e : input->getDataExtents()) {
        const unsigned level = profile->getEquivalentLOD(profile, e.maxLevel().get());
        output->getDataExtents().push_back(earth::DataExtent(e.transform(profile->getSRS()), 0, level));
    }
    const earth::Status outStatus =
        output->open(earth::TileSource::MODE_WRITE | earth::TileSource::MODE_CREATE, options.get());
    if (outStatus.isError())
        return failed(QStringLiteral("无法写入%1：%2").arg(outName, QString::fromStdString(outStatus.message())));

    osg::ref_ptr<earth::ImageLayer> layer = new earth::ImageLayer(earth::ImageLayerOptions(), input.get());
    if (layer->open().isError() || !layer->getProfile() || !layer->getProfile()->isOK())
        return failed(QStringLiteral("无法打开%1图层").arg(inName));

    osg::ref_ptr<earth::MultithreadedTileVisitor> visitor = new earth::MultithreadedTileVisitor;
    visitor->setNumThreads(threads);
    osg::ref_ptr<CountingCopy> copy = new CountingCopy(layer.get(), output.get());
    visitor->setTileHandler(copy.get());
    // The largest unsigned value stands for "no minimum seen", and the visitor then keeps its own
    // default. Otherwise the walk spans the levels of all extents together: extents with levels 2
    // to 5 and 3 to 9 give 2 to 9.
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

    // The counters are read only after run() has returned. One tile that was not stored fails the
    // whole run, but empty keys alone do not: 100 visited with 30 empty and none refused is 70
    // written and a success, while 30 visited and 30 empty is 0 written and a failure.
    ConversionResult result;
    result.visited = visitor->getProcessedTiles();
    result.empty = copy->empty;
    result.storeFailed = copy->storeFailed;
    if (result.storeFailed > 0)
        result.error = QStringLiteral("%1 个瓦片没有写入%2").arg(result.storeFailed).arg(outName);
    else if (result.written() == 0)
        result.error = QStringLiteral("没有转换任何瓦片");
    else
        result.ok = true;
    return result;
}

// A null format leaves the key unset, as the callers do for inputs; outputs name the format to
// write.
earth::Config sideConfig(const char* driver, const char* format, const QString& url)
{
    earth::Config conf;
    conf.set("driver", driver);
    if (format)
        conf.set("format", format);
    conf.set("url", pathText(url));
    return conf;
}

} // namespace

ConversionResult mbtilesToTms(const QString& mbtiles, const QString& tmsXml, int threads)
{
    if (mbtiles.isEmpty() || !QFileInfo(mbtiles).isFile())
        return failed(QStringLiteral("找不到MBTILES数据：%1").arg(mbtiles));
    if (tmsXml.isEmpty())
        return failed(QStringLiteral("没有选择TMS保存位置"));
    // The description itself need not exist yet, but its folder must, since the guard lists that
    // folder next.
    if (!QFileInfo(QFileInfo(tmsXml).absolutePath()).isDir())
        return failed(QStringLiteral("TMS保存目录不存在：%1").arg(tmsXml));
    const OutputGuard guard(tmsXml);
    const ConversionResult r = copyTiles(sideConfig("mbtiles", nullptr, mbtiles), sideConfig("tms", "png", tmsXml),
                                         threads, "MBTILES", "TMS");
    // The guard does nothing by itself, so failure needs this call. copyTiles() has by now
    // released its sources, so the files are no longer held open by them.
    if (!r.ok)
        guard.removeNew();
    return r;
}

ConversionResult tmsToMbtiles(const QString& tmsXml, const QString& mbtiles, int threads)
{
    if (tmsXml.isEmpty() || !QFileInfo(tmsXml).isFile())
        return failed(QStringLiteral("找不到TMS数据：%1").arg(tmsXml));
    if (mbtiles.isEmpty())
        return failed(QStringLiteral("没有选择MBTILES保存位置"));
    const QFileInfo target(mbtiles);
    // An existing folder of that name is refused before any copying, as the finished file could
    // not be renamed onto it.
    if (target.isDir())
        return failed(QStringLiteral("MBTILES保存位置是一个文件夹：%1").arg(target.absoluteFilePath()));
    if (!QFileInfo(target.absolutePath()).isDir())
        return failed(QStringLiteral("MBTILES保存目录不存在：%1").arg(mbtiles));

    // Built beside the target under its own name, moved in place when whole.
    QTemporaryDir staging(target.absolutePath() + "/.tmsToMbtiles-XXXXXX");
    // The temporary folder deletes itself with all it still holds on every return, so a failed
    // copy needs no further cleanup. Placing it in the target's folder keeps the later rename
    // within one file system.
    if (!staging.isValid())
        return failed(QStringLiteral("无法在%1中写入").arg(target.absolutePath()));
    const QString staged = staging.filePath(target.fileName());
    ConversionResult r = copyTiles(sideConfig("tms", nullptr, tmsXml), sideConfig("mbtiles", "image/png", staged),
                                   threads, "TMS", "MBTILES");
    // Reached only with a complete store; a failed copy leaves the target untouched. On POSIX
    // systems the rename replaces an existing file in one step. If it fails, the counts stay
    // filled in but ok is false.
    if (r.ok && std::rename(pathText(staged).c_str(), pathText(target.absoluteFilePath()).c_str()) != 0) {
        r.ok = false;
        r.error = QStringLiteral("无法写入%1：%2").arg(target.absoluteFilePath(), QString::fromLocal8Bit(std::strerror(errno)));
    }
    return r;
}

// Takes the same course as mbtilesToTms() with another output driver. An empty output path and a
// missing folder share one error message.
ConversionResult tfsToMbtiles(const QString& mbtiles, const QString& tfsXml, int threads)
{
    if (mbtiles.isEmpty() || !QFileInfo(mbtiles).isFile())
        return failed(QStringLiteral("找不到MBTILES数据：%1").arg(mbtiles));
    if (tfsXml.isEmpty() || !QFileInfo(QFileInfo(tfsXml).absolutePath()).isDir())
        return failed(QStringLiteral("TFS保存目录不存在：%1").arg(tfsXml));
    const OutputGuard guard(tfsXml);
    const ConversionResult r = copyTiles(sideConfig("mbtiles", nullptr, mbtiles), sideConfig("tfs", "json", tfsXml),
                                         threads, "MBTILES", "TFS");
    if (!r.ok)
        guard.removeNew();
    return r;
}

} // namespace tilesmith
