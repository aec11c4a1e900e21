/*
 * Makes the inputs and expected results of the processing tests, runs the coverage worker on them
 * and compares what it wrote. A Python script generates captures and reference products; each
 * distinct set is kept in one folder and copied to the test's own, and function-local statics
 * remember what this process has made. A reference is computed from band images, so the capture
 * has to come first. The worker's task and the script's arguments draw on the same radiance,
 * reflectance and registration values, which makes their results comparable. Rasters are read as
 * doubles and compared by value, pictures by colour.
 */
#include "fixture.h"

#include "testsupport.h"
#include "skylookprocessing/vegetationcoverage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace skyproctest {

// Runs the script and returns its standard output even when it failed. A timeout, crash or
// non-zero exit is recorded as a test failure and also reported through `ok`, so that callers can
// stop before using the output.
QString runFixture(const QStringList& args, bool* ok)
{
    QProcess p;
    p.start(suitetest::python(), QStringList{QStringLiteral(SKYPROC_FIXTURE_SCRIPT)} + args);
    const bool done = p.waitForFinished(120000);
    const bool good = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    EXPECT_TRUE(good) << "procfixture.py " << args.join(' ').toStdString() << "\n"
                      << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The fixture script is deterministic: each capture and reference is made
// once per test program, in a folder named after what it was made from, and
// copied file by file to wherever a test wants it.
static QString madeOnce(const QString& kind, const QByteArray& madeFrom)
{
    // The hash turns options or file digests of any length into a short name that is valid for a
    // folder. Equal input leads to the same folder.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(madeFrom, QCryptographicHash::Md5).toHex());
    return suitetest::tempBase() + "/fixtures-made-once/" + kind + "-" + hash;
}

static bool copyFiles(const QString& from, const QStringList& names, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : names) {
        // QFile::copy does not overwrite, so an older file of the same name has to go first.
        // Removing a file that is not there merely returns false.
        QFile::remove(to + "/" + name);
        if (!QFile::copy(from + "/" + name, to + "/" + name)) {
            ADD_FAILURE() << "cannot copy " << name.toStdString() << " to " << to.toStdString();
            return false;
        }
    }
    return true;
}

QStringList makeCapture(const QString& dir, const QStringList& extraArgs)
{
    static QMap<QString, QStringList> made; // folder made once -> its band file names, in band order
    // Joining with a newline keeps the argument boundaries in the key: {"ab", "c"} and {"a", "bc"}
    // would be the same text if simply run together.
    const QString once = madeOnce("capture", extraArgs.join('\n').toUtf8());
    if (!made.contains(once)) {
        // A folder this process has no record of may hold the remains of a failed attempt, so it
        // is emptied before the script writes into it.
        QDir(once).removeRecursively();
        QDir().mkpath(once);
        bool ok = false;
        // The script prints one band path per line, and that order becomes the band order.
        // Skipping empty parts drops the piece after the last newline.
        const QStringList paths =
            runFixture(QStringList{QStringLiteral("capture"), once} + extraArgs, &ok).split('\n', Qt::SkipEmptyParts);
        // Nothing is recorded on failure, so the next call with the same arguments tries again.
        if (!ok)
            return {};
        QStringList names;
        for (const QString& p : paths)
            names << QFileInfo(p).fileName();
        made.insert(once, names);
    }
    const QStringList names = made.value(once);
    if (!copyFiles(once, names, dir))
        return {};
    QStringList paths;
    // The returned paths name the copies in `dir`, so a test may change or delete them without
    // touching the set that later tests copy from.
    for (const QString& name : names)
        paths << dir + "/" + name;
    return paths;
}

QList<double> testRadiance() { return {20000.0, 21000.0, 19000.0, 20500.0}; }
QList<double> testRefList() { return {0.5, 0.55, 0.45, 0.5}; }

QVariantList testRegList()
{
    // Each entry is a 3x3 homography written row by row and close to the identity. The first, for
    // instance, takes (10, 10) to (10.5, 10.25); the 1e-6 in the third adds a slight perspective
    // term.
    return {QVariantList{1.0, 0.0, 0.5, 0.0, 1.0, 0.25, 0.0, 0.0, 1.0},
            QVariantList{1.0, 0.002, -0.5, -0.001, 1.0, 0.5, 0.0, 0.0, 1.0},
            QVariantList{1.001, 0.0, 0.3, 0.0, 0.999, -0.2, 1e-6, 0.0, 1.0}};
}

QString regListJson()
{
    QStringList rows;
    for (const QVariant& r : testRegList()) {
        QStringList v;
        for (const QVariant& x : r.toList())
            v << QString::number(x.toDouble(), 'g', 17);
        rows << QStringLiteral("[%1]").arg(v.join(','));
    }
    return QStringLiteral("[%1]").arg(rows.join(','));
}

QVariantList toVariantList(const QList<double>& values)
{
    QVariantList v;
    for (double d : values)
        v << d;
    return v;
}

QVariantMap coverageTask(const QStringList& bands, const QString& output)
{
    // The task carries bare file names and takes the folder from the first band alone. All bands
    // must therefore lie in one folder, and the list must not be empty.
    QStringList names;
    for (const QString& b : bands)
        names << QFileInfo(b).fileName();
    return QVariantMap{{"id", 0},
                       {"name", QString::fromUtf8("麦田")},
                       {"lgtlat", "116.1,39.2"},
                       {"photoDate", "2026-05-01"},
                       {"cameraSN", "CA01"},
                       {"output", output},
                       {"colorIndex", 1},
                       {"originalPath", QFileInfo(bands[0]).path()},
                       {"pathList", names},
                       {"greyBoardComputeOrNot", 1},
                       {"radianceList", toVariantList(testRadiance())},
                       {"refList", toVariantList(testRefList())},
                       {"regList", testRegList()}};
}

QList<QVariantMap> runCoverageSlot(const char* slot, const QVariantMap& task, bool preview, int waitMs)
{
    QList<QVariantMap> events;
    auto* worker = new CVegetationCoverageThread;
    worker->setRunFlag(0);
    auto collect = [&](QVariantMap m) { events << m; };
    // The slot is looked up by name at run time, so a misspelt name compiles and then never starts
    // the work. The queued call is delivered by the event loop of the thread the worker lives in.
    auto start = [&] { QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection, Q_ARG(QVariantMap, task)); };
    // An event with flag 1 means more will follow; any other value ends the wait, and so does an
    // event without a flag, which reads as 0. With flags 1, 1, 2 the third event is the final one.
    auto final = [&] { return !events.isEmpty() && events.last().value("flag").toInt() != 1; };
    // Progress arrives on a different signal for a preview than for a full run, and listening to
    // the wrong one would leave `events` empty until the wait runs out.
    if (preview)
        runWorker(worker, &CVegetationCoverageThread::signalVCEvent, collect, start, final, waitMs);
    else
        runWorker(worker, &CVegetationCoverageThread::sgnalRandianceEvent, collect, start, final, waitMs);
    return events;
}

QList<QVariantMap> runVegetationIndex(const QStringList& bands, const QString& output, int indexType)
{
    QVariantMap task = coverageTask(bands, output);
    task["indexType"] = indexType;
    return runCoverageSlot("slotOnNDVIAndGNDVIAndNDWI", task, false);
}

static QString joinNumbers(const QList<double>& l)
{
    QStringList s;
    for (double v : l)
        s << QString::number(v, 'g', 17);
    return s.join(',');
}

void makeReference(const QStringList& bands, const QString& outdir, const QStringList& extraArgs)
{
    // Made from the bands' bytes and the options.
    QByteArray madeFrom = extraArgs.join('\n').toUtf8();
    for (const QString& band : bands) {
        QFile f(band);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no band image " << band.toStdString();
            return;
        }
        // Hashing the contents rather than the paths lets copies of the same bands in different
        // folders share one reference, while a single changed byte or another band order makes a
        // new one.
        madeFrom += '\n' + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
    }
    static QSet<QString> made;
    // The radiance, reflectance and registration values are not in the key because they are
    // constants of this file. If they ever vary between calls, they must be added to it.
    const QString once = madeOnce("reference", madeFrom);
    if (!made.contains(once)) {
        QDir(once).removeRecursively();
        QDir().mkpath(once);
        bool ok = false;
        runFixture(QStringList{QStringLiteral("products"), once, QStringLiteral("--bands"), bands.join(','),
                               QStringLiteral("--radiance"), joinNumbers(testRadiance()),
                               QStringLiteral("--ref"), joinNumbers(testRefList()),
                               QStringLiteral("--reg"), regListJson()}
                       + extraArgs,
                   &ok);
        if (!ok)
            return;
        made.insert(once);
    }
    copyFiles(once, QDir(once).entryList(QDir::Files), outdir);
}

Raster readRaster(const QString& path, int band)
{
    // A file that cannot be opened gives a default Raster, without a test failure of its own, so
    // callers have to check the result.
    Raster r;
    GDALAllRegister();
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    if (!ds)
        return r;
    r.width = ds->GetRasterXSize();
    r.height = ds->GetRasterYSize();
    r.bands = ds->GetRasterCount();
    r.hasGeoTransform = ds->GetGeoTransform(r.geoTransform) == CE_None;
    // Band numbers start at 1. For a number past the last band the size is still filled in but
    // `values` stays empty.
    if (band <= r.bands) {
        r.type = ds->GetRasterBand(band)->GetRasterDataType();
        r.values.resize(size_t(r.width) * r.height);
        // GDAL converts the pixels to double whatever their stored type, which `type` keeps for
        // the caller. A failed read sets the width to 0 so that the partly filled buffer is not
        // taken for an image.
        if (ds->GetRasterBand(band)->RasterIO(GF_Read, 0, 0, r.width, r.height, r.values.data(), r.width,
                                              r.height, GDT_Float64, 0, 0) != CE_None)
            r.width = 0;
    }
    GDALClose(ds);
    return r;
}

double maxDifference(const Raster& a, const Raster& b, double tol, int* mismatches)
{
    double worst = 0.0;
    int bad = 0;
    // Different sizes give infinity and a count of -1, so a test fails whether it looks at the
    // difference or at the count.
    if (a.width != b.width || a.height != b.height) {
        if (mismatches)
            *mismatches = -1;
        return INFINITY;
    }
    for (size_t i = 0; i < a.values.size(); ++i) {
        const double x = a.values[i], y = b.values[i];
        // NaN in both rasters is agreement, and NaN in only one is a mismatch. Such a mismatch
        // does not raise the returned difference, so a caller that cares about NaN must look at
        // the count.
        if (std::isnan(x) || std::isnan(y)) {
            if (std::isnan(x) != std::isnan(y))
                ++bad;
            continue;
        }
        // Infinities are compared directly because subtracting two equal ones gives NaN. A
        // mismatch here also shows only in the count.
        if (std::isinf(x) || std::isinf(y)) {
            if (x != y)
                ++bad;
            continue;
        }
        const double d = std::fabs(x - y);
        worst = std::max(worst, d);
        if (d > tol)
            ++bad;
    }
    if (mismatches)
        *mismatches = bad;
    return worst;
}

QStringList makeColourCapture(const QString& dir, const QString& refDir)
{
    const QStringList bands =
        makeCapture(dir, {"--width", "160", "--height", "120", "--smooth", "--hole", "20,30,24,20"});
    // The references with their expected colours, made once.
    static bool made = false;
    const QString once = suitetest::tempBase() + "/fixtures-made-once/colours";
    if (!made) {
        QDir(once).removeRecursively();
        QDir().mkpath(once);
        // The products go into the shared folder first, and the colours step then works on that
        // same folder. The first caller's bands serve for all, since the capture options are
        // fixed.
        makeReference(bands, once, {"--formula", "(b4-b2)/(b4+b2)+0.5*b3"});
        bool ok = false;
        runFixture({"colours", once, "--custom-scheme", "2", "--preview-scheme", "1", "--mask-scheme", "4",
                    "--mask-ndvi", "0.3", "--mask-gred", "0.05"},
                   &ok);
        made = ok;
    }
    copyFiles(once, QDir(once).entryList(QDir::Files), refDir);
    return bands;
}

namespace {

// A width of 0 stands for a picture that could not be read.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> px; // 0xRRGGBB, row-major
    uint32_t at(int x, int y) const { return px[size_t(y) * width + x]; }
};

Rgb readRgb(const QString& path)
{
    Rgb out;
    Raster c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = readRaster(path, i + 1);
    // A file with fewer than three bands is turned down here, because the loop below indexes all
    // three channels.
    if (!c[0].valid() || c[0].bands < 3)
        return out;
    out.width = c[0].width;
    out.height = c[0].height;
    out.px.resize(c[0].values.size());
    // Channels must lie in 0 to 255, as a larger value would spill into its neighbour. For
    // example, 255, 128, 0 packs to 0xFF8000.
    for (size_t i = 0; i < out.px.size(); ++i)
        out.px[i] = (uint32_t(c[0].values[i]) << 16) | (uint32_t(c[1].values[i]) << 8) | uint32_t(c[2].values[i]);
    return out;
}

// Undoes the clockwise turn: saved column H - 1 - y, row x is pixel (x, y).
Rgb turnBack(const Rgb& saved)
{
    // Width and height swap. For a picture 3 wide and 2 high, pixel (2, 0) was saved in column 2 -
    // 1 - 0 = 1 of row 2.
    Rgb out;
    out.width = saved.height;
    out.height = saved.width;
    out.px.resize(saved.px.size());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.px[size_t(y) * out.width + x] = saved.at(out.height - 1 - y, x);
    return out;
}

int channelDistance(uint32_t a, uint32_t b)
{
    // The result is the largest difference in a single channel, not a sum: 0x102030 against
    // 0x132020 differs by 3, 0 and 16, which gives 16.
    int worst = 0;
    for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

} // namespace

void expectColours(const QString& product, const QString& expectedPath, bool jpeg)
{
    const Rgb expected = readRgb(expectedPath);
    ASSERT_GT(expected.width, 0) << expectedPath.toStdString();
    const Rgb saved = readRgb(product);
    ASSERT_GT(saved.width, 0) << product.toStdString();
    // JPEG products are saved turned, so they are turned back before the sizes and pixels are
    // compared with the expected picture.
    const Rgb got = jpeg ? turnBack(saved) : saved;
    ASSERT_EQ(got.width, expected.width) << product.toStdString();
    ASSERT_EQ(got.height, expected.height) << product.toStdString();
    // JPEG at quality 100 keeps flat areas within a few levels; colours of
    // neighbouring classes differ by far more.
    const int radius = jpeg ? 4 : 0;
    const int tolerance = jpeg ? 8 : 0;
    int checked = 0, wrong = 0;
    QString examples;
    // Per expected colour, the mean of what was drawn: JPEG noise averages
    // out, so colours only a few levels apart are told apart as well.
    struct Sum {
        int count = 0;
        double channel[3] = {0, 0, 0};
    };
    std::map<uint32_t, Sum> sums;
    // Staying `radius` pixels away from the border keeps the window below inside the picture, as
    // at() does no range check.
    for (int y = radius; y < expected.height - radius; ++y)
        for (int x = radius; x < expected.width - radius; ++x) {
            const uint32_t want = expected.at(x, y);
            bool flat = true;
            // A pixel counts only if its whole window has one expected colour, 9 by 9 pixels for
            // JPEG. With radius 0 the window is the pixel itself, so every pixel is checked.
            for (int dy = -radius; dy <= radius && flat; ++dy)
                for (int dx = -radius; dx <= radius && flat; ++dx)
                    flat = expected.at(x + dx, y + dy) == want;
            if (!flat)
                continue;
            ++checked;
            Sum& sum = sums[want];
            ++sum.count;
            for (int c = 0; c < 3; ++c)
                sum.channel[c] += (got.at(x, y) >> (16 - 8 * c)) & 0xFF;
            // `wrong` is raised for each pixel beyond the tolerance, while only the first three
            // are described. The order of the two conditions matters, since the increment must not
            // run for good pixels.
            if (channelDistance(got.at(x, y), want) > tolerance && ++wrong <= 3)
                examples += QStringLiteral(" (%1,%2) %3 not %4")
                                .arg(x)
                                .arg(y)
                                .arg(got.at(x, y), 6, 16, QLatin1Char('0'))
                                .arg(want, 6, 16, QLatin1Char('0'));
        }
    // Float rounding may put a value on the other side of a break.
    EXPECT_LE(wrong, jpeg ? 0 : 3) << product.toStdString() << ": " << wrong << " of " << checked << " pixels,"
                                   << examples.toStdString();
    // More than a quarter of the picture must have been checked, 4800 pixels of a 160 by 120 one,
    // so that a picture with hardly any flat area cannot pass unnoticed.
    EXPECT_GT(checked, expected.width * expected.height / 4) << product.toStdString();
    EXPECT_GE(sums.size(), 2u) << product.toStdString();
    // An entry exists only once a pixel was added, so the count is never 0. A steady shift of 3
    // levels passes the JPEG tolerance for single pixels but fails this limit of 1.5.
    for (const auto& [want, sum] : sums)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sum.channel[c] / sum.count, double((want >> (16 - 8 * c)) & 0xFF), 1.5)
                << product.toStdString() << ": colour " << QString::number(want, 16).toStdString() << ", channel " << c
                << ", " << sum.count << " pixels";
}

QVariantMap readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A missing file, broken JSON and a document that is not an object all give an empty map.
    return QJsonDocument::fromJson(f.readAll()).object().toVariantMap();
}

} // namespace skyproctest

#include <QDirIterator>

namespace skyproctest {

QStringList filesBelow(const QString& dir, const QString& part)
{
    QStringList out;
    // Hidden files are included and subfolders are entered. The iterator does not sort, so callers
    // should not rely on the order of the result.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // Only the file name is matched, so a folder whose name contains `part` does not bring in
        // its files.
        if (part.isEmpty() || QFileInfo(f).fileName().contains(part))
            out << f;
    }
    return out;
}

} // namespace skyproctest
