// Projection files against PROJ's own tools: parameters read from the WKT
// that projinfo writes (ESRI capitalised and GDAL lower-case names), a
// written transverse Mercator read back by projinfo, malformed files
// refused without touching what was read before; the key point click test
// and text.
#include "core/KeyPointClick.h"
#include "core/PrjFile.h"
#include "core/ProjectedPoint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using namespace runwaydesk;

namespace {

// Failures are recorded with EXPECT and not thrown or returned, so a caller goes on with whatever
// output there was, possibly none.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text projinfo gives after its "WKT1_...:" heading line.
QString projinfoWkt(const QString& crs, const QString& format)
{
    // Even empty output splits into one empty string, so removeFirst has a line to drop and the
    // result is then empty.
    QStringList lines = run("projinfo", {crs, "-o", format}).split('\n');
    lines.removeFirst();
    return lines.join('\n').trimmed();
}

// Returns void because ASSERT_TRUE needs it; a failed open leaves only this helper, not the
// calling test. The file is flushed and closed when f goes out of scope, so the caller can read it
// at once.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(PrjFile, ReadsTheFiveParametersWhateverTheCaseOfTheirNames)
{
    QTemporaryDir dir;
    struct Case { const char* format; bool lowerCase; };
    for (const Case c : {Case{"WKT1_ESRI", false}, Case{"WKT1_GDAL", true}}) {
        SCOPED_TRACE(c.format);
        QString wkt = projinfoWkt("EPSG:4527", c.format);
        // Changes nothing where the names are already lower-case; the assertion below then makes
        // sure the text has the spelling this case is about.
        if (c.lowerCase)
            wkt.replace("False_Easting", "false_easting").replace("Central_Meridian", "central_meridian");
        ASSERT_TRUE(wkt.contains(c.lowerCase ? "false_easting" : "False_Easting")) << wkt.toStdString();
        const QString path = dir.filePath(QString(c.format) + ".prj");
        writeText(path, wkt.toUtf8());
        TmParameters p;
        QString error;
        ASSERT_TRUE(readPrjFile(path, &p, &error)) << error.toStdString();
        // Zone 39 of the 3° system carries its number in the easting: 39 × 1000000 + 500000 =
        // 39500000, and its meridian is 39 × 3 = 117.
        EXPECT_DOUBLE_EQ(p.falseEasting, 39500000);
        EXPECT_DOUBLE_EQ(p.falseNorthing, 0);
        EXPECT_DOUBLE_EQ(p.centralMeridian, 117);
        EXPECT_DOUBLE_EQ(p.scaleFactor, 1);
        EXPECT_DOUBLE_EQ(p.latitudeOfOrigin, 0);
        // Plain digits: Qt's default number format, with six significant digits, would give
        // 3.95e+07 here.
        EXPECT_EQ(parameterText(p.falseEasting), "39500000");
    }
}

TEST(PrjFile, AWrittenTransverseMercatorReadsBackInProjinfo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("zone.prj");
    TmParameters p;
    p.falseEasting = 500000;
    p.centralMeridian = 117;
    p.scaleFactor = 1;
    QString error;
    ASSERT_TRUE(writePrjFile(path, tmWkt("CGCS2000", "Gauss Kruger 3 Degree", p), &error)) << error.toStdString();
    // The "@" makes projinfo read the definition from the file; -q leaves out the headings.
    const QString proj = run("projinfo", {"-o", "PROJ", "-q", "@" + path}).simplified();
    EXPECT_TRUE(proj.contains("+proj=tmerc")) << proj.toStdString();
    EXPECT_TRUE(proj.contains("+lon_0=117")) << proj.toStdString();
    EXPECT_TRUE(proj.contains("+x_0=500000")) << proj.toStdString();
    // CGCS2000 and GRS80 share this inverse flattening, so PROJ may name the ellipsoid either way.
    EXPECT_TRUE(proj.contains("+rf=298.257222101") || proj.contains("+ellps=GRS80")) << proj.toStdString();
    TmParameters back;
    ASSERT_TRUE(readPrjFile(path, &back, &error));
    EXPECT_DOUBLE_EQ(back.centralMeridian, 117);
}

TEST(PrjFile, MalformedOrMissingFilesAreRefusedAndLeaveWhatWasReadBefore)
{
    QTemporaryDir dir;
    writeText(dir.filePath("empty.prj"), "");
    writeText(dir.filePath("words.prj"), "this is no projection");
    // Well-formed WKT, but geographic: it has no projection parameters to read.
    writeText(dir.filePath("geographic.prj"), projinfoWkt("EPSG:4490", "WKT1_ESRI").toUtf8());
    for (const char* name : {"missing.prj", "empty.prj", "words.prj", "geographic.prj"}) {
        SCOPED_TRACE(name);
        TmParameters p;
        // A value set beforehand, so that a read which stores something and then fails is noticed.
        p.centralMeridian = 111;
        QString error;
        EXPECT_FALSE(readPrjFile(dir.filePath(name), &p, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_DOUBLE_EQ(p.centralMeridian, 111);
    }
}

TEST(PrjFile, AFailedWriteLeavesNoFileAndSaysWhy)
{
    QTemporaryDir dir;
    // The folder is never made, so the write must fail without creating it.
    const QString path = dir.filePath("no-such-folder/zone.prj");
    QString error;
    EXPECT_FALSE(writePrjFile(path, tmWkt("WGS84", "UTM", TmParameters()), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(PrjFile, ZoneNamesAreTheFilesOfTheFolderDescending)
{
    QTemporaryDir dir;
    writeText(dir.filePath("a.prj"), "x");
    writeText(dir.filePath("b.prj"), "x");
    writeText(dir.filePath("notes.txt"), "x");
    // A folder with the right suffix must not be listed as a zone.
    QDir(dir.path()).mkdir("c.prj");
    EXPECT_EQ(prjZoneNames(dir.path()), QStringList({"b", "a"}));
    EXPECT_TRUE(prjZoneNames(dir.filePath("none")).isEmpty());
}

TEST(KeyPointClick, CountsOnlyReleasesWithinThreePixelsOfThePressOnEachAxis)
{
    // The limit is strict and taken per axis: 2.9 on both is about 4.1 pixels away and still a
    // click, while exactly 3.0 on one is not.
    struct Case { float dx, dy; bool click; };
    for (const Case c : {Case{0, 0, true}, Case{2.9f, 2.9f, true}, Case{-2.9f, 0, true}, Case{3.0f, 0, false},
                         Case{0, 3.0f, false}, Case{0, -3.5f, false}}) {
        KeyPointClick k;
        k.press(100, 200);
        EXPECT_EQ(k.isClick(100 + c.dx, 200 + c.dy), c.click) << c.dx << "," << c.dy;
    }
    // Without a press no release is a click, not even at the origin; comparisons with NaN are
    // false, so a test for "too far" alone would let it through.
    KeyPointClick never;
    EXPECT_FALSE(never.isClick(0, 0));
    EXPECT_FALSE(never.isClick(NAN, NAN));
}

TEST(KeyPointClick, TextHasEightDecimalsAndKeepsSigns)
{
    EXPECT_EQ(keyPointText({116.5, 40.25, 30}), "116.50000000,40.25000000,30.00000000");
    EXPECT_EQ(keyPointText({-0.5, 0, -12.125}), "-0.50000000,0.00000000,-12.12500000");
}

TEST(ProjectedPoint, PicksGoIntoTheRunwaysProjectionAsCs2csDoes)
{
    const QString wkt = projinfoWkt("EPSG:4527", "WKT1_ESRI");
    struct Case { double lon, lat; };
    // One point on the central meridian, one west and one east of it, all within the zone's 1.5°
    // either side.
    for (const Case c : {Case{117.0, 39.0}, Case{116.3912, 39.9075}, Case{118.4, 24.5}}) {
        osg::Vec3d out;
        ASSERT_TRUE(runwaydesk::toProjected(wkt, {c.lon, c.lat, 42.5}, &out));
        QProcess cs2cs;
        cs2cs.start("cs2cs", {"-f", "%.4f", "EPSG:4490", "EPSG:4527"});
        // EPSG:4490 takes latitude first, unlike toProjected, which is given longitude first.
        cs2cs.write(QString("%1 %2 42.5\n").arg(c.lat, 0, 'f', 10).arg(c.lon, 0, 'f', 10).toUtf8());
        // cs2cs reads until its input ends; left open, it would wait until the timeout.
        cs2cs.closeWriteChannel();
        ASSERT_TRUE(cs2cs.waitForFinished(30000));
        const QStringList f = QString::fromUtf8(cs2cs.readAllStandardOutput()).simplified().split(' ');
        ASSERT_GE(f.size(), 2);
        // EPSG:4527 is northing first.
        EXPECT_NEAR(out.x(), f[1].toDouble(), 0.001) << c.lon << " " << c.lat;
        EXPECT_NEAR(out.y(), f[0].toDouble(), 0.001) << c.lon << " " << c.lat;
        EXPECT_DOUBLE_EQ(out.z(), 42.5);
    }
    osg::Vec3d untouched(1, 2, 3);
    EXPECT_FALSE(runwaydesk::toProjected("not a projection", {117, 39, 0}, &untouched));
    // A valid system that is not projected is refused as well, and the output point keeps its
    // values.
    EXPECT_FALSE(runwaydesk::toProjected(projinfoWkt("EPSG:4490", "WKT1_ESRI"), {117, 39, 0}, &untouched));
    EXPECT_EQ(untouched, osg::Vec3d(1, 2, 3));
}
