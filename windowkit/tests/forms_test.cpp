// The EPSG code form and the projected coordinate system form, driven as a
// user drives them; projection files are made and checked with GDAL's own
// gdalsrsinfo.
#include "framekittest.h"
#include "screenboxes.h"
#include "screenfiles.h"
#include "testsupport.h"

#include <framekit/EPSGFrm.h>
#include <framekit/FramekitServices.h>
#include <framekit/projectedFrm.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using framekittest::onNextModal;

namespace {

// Runs gdalsrsinfo and returns its output without surrounding blanks or a final line end. A failed
// run gives its error text instead, which then shows up in the comparison of the calling test.
QString srsInfo(const QStringList& args)
{
    QProcess p;
    p.start("gdalsrsinfo", args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "gdalsrsinfo failed: " + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes the folders on the way. The assertion below ends just this helper, not the test that
    // called it.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString readFile(const QString& path)
{
    QFile f(path);
    // The marker tells a file that cannot be opened from an empty one.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    // The form listens to activated(), which setCurrentIndex does not emit, so the signal is sent
    // by hand as a user's click would send it.
    emit box->activated(i);
}

QStringList items(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// 投影坐标系, WGS84, UTM, 自定义: the five parameters open for typing.
void chooseCustomUtm(projectedFrm& form)
{
    // The order matters: choosing the ellipsoid empties the zone list, and choosing the projection
    // fills it with the custom entry at its end.
    choose(form.cb_coordinateSystem, "投影坐标系");
    choose(form.cb_tuoqiu, "WGS84");
    choose(form.cb_touying, "UTM");
    choose(form.cb_qudai, "自定义");
}

// In the order easting, northing, central meridian, scale factor, latitude of origin; the expected
// lists below follow it.
QStringList parameters(projectedFrm& form)
{
    return {form.le_eastOFF->text(), form.le_northOFF->text(), form.le_centerLon->text(), form.le_scaleFactor->text(),
            form.le_originLat->text()};
}

// Data and base folders of their own, a projection library with three UTM
// zones made by gdalsrsinfo (pretty WKT over many lines, no final line end),
// and every message box read and answered (确定) on the screen.
class Forms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = suitetest::freshDir("forms");
        framekit::setDataFolder(dir + "/data");
        framekit::setBaseFolder(dir + "/base");
        // The form saves its selection here and does not create the folder. No tempTxt.txt is put
        // in it, so a test starts without an earlier choice unless it writes one.
        QDir().mkpath(dir + "/base");
        for (int zone : {49, 50, 51}) {
            // The zone number completes the code, so 49 becomes EPSG:32649. The path below is the
            // one projectedFrm builds from the ellipsoid WGS84 and the projection UTM.
            const QString wkt = srsInfo({"-o", "wkt1", QString("EPSG:326%1").arg(zone)});
            writeFile(QString("%1/data/prjPath/WGS84/UTM/WGS_84_UTM_zone_%2N.prj").arg(dir).arg(zone), wkt.toUtf8());
        }
    }
    void TearDown() override
    {
        // Both folders are settings outside the fixture, so they are cleared before another test
        // runs.
        framekit::setDataFolder(QString());
        framekit::setBaseFolder(QString());
    }
    QString dir;
    screenboxes::Clicker clicker;
    // What the boxes shown said ("title|text").
    QStringList boxes() const { return clicker.titledTexts(); }
};

} // namespace

// Empty text, "0" and "abc" are all refused with the same warning, while -1 passes, since zero is
// the one number turned down.
TEST(EPSGForm, AcceptsANonZeroCode)
{
    struct Case
    {
        const char* text;
        bool accepted;
        int code;
        bool warned;
    };
    const Case cases[] = {{"4326", true, 4326, false}, {"-1", true, -1, false}, {"", false, 0, true},
                          {"0", false, 0, true},       {"abc", false, 0, true}};
    screenboxes::Clicker boxes;
    for (const Case& c : cases) {
        // The clicker outlives the cases, so the texts of the previous case have to go first.
        boxes.clear();
        EPSGFrm form;
        EXPECT_EQ(form.size(), QSize(297, 142));
        EXPECT_EQ(form.m_titleBar->titleContent(), "输入EPSG投影编码  ");
        // Has to be arranged before exec(), which does not return until the form is closed.
        onNextModal<EPSGFrm>([&](EPSGFrm* f) {
            f->le_EPSG->setText(c.text);
            QTest::mouseClick(f->okButton, Qt::LeftButton);
        });
        form.exec(); // the click ends the run, accepted or not
        EXPECT_EQ(form.m_isAccepted, c.accepted) << c.text;
        if (c.accepted)
            EXPECT_EQ(form.m_epsgCode, c.code) << c.text;
        EXPECT_EQ(boxes.titledTexts(), c.warned ? QStringList{"warning|请输入编码！"} : QStringList()) << c.text;
    }
}

TEST(EPSGForm, CancelLeavesItUnaccepted)
{
    EPSGFrm form;
    onNextModal<EPSGFrm>([](EPSGFrm* f) {
        // A code that would be accepted, so that the refusal can come from the Cancel button
        // alone.
        f->le_EPSG->setText("4326");
        QTest::mouseClick(f->cancelButton, Qt::LeftButton);
    });
    form.exec();
    EXPECT_FALSE(form.m_isAccepted);
}

TEST_F(Forms, FirstStartShowsNothingChosen)
{
    projectedFrm form;
    EXPECT_EQ(form.cb_coordinateSystem->currentText(), "NULL");
    EXPECT_EQ(form.cb_tuoqiu->currentText(), "NULL");
    EXPECT_EQ(form.cb_touying->currentText(), "NULL");
    EXPECT_EQ(form.cb_qudai->count(), 0);
    // A selection file and an EPSG code can be used before any system is chosen; reading and
    // saving a .prj file wait for a projected system.
    EXPECT_TRUE(form.bt_readfromtxtfile->isEnabled());
    EXPECT_TRUE(form.bt_epsg->isEnabled());
    EXPECT_FALSE(form.bt_ReadFromFile->isEnabled());
    EXPECT_FALSE(form.bt_SaveAsFile->isEnabled());
    EXPECT_FALSE(form.cb_touying->isEnabled());
    EXPECT_FALSE(form.le_centerLon->isEnabled());
    EXPECT_EQ(form.m_titleBar->titleContent(), "投影  ");
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(Forms, ZonesComeFromTheLibraryInTheDataFolder)
{
    projectedFrm form;
    choose(form.cb_coordinateSystem, "投影坐标系");
    choose(form.cb_tuoqiu, "WGS84");
    choose(form.cb_touying, "UTM");
    // The zones come in reversed name order, with the custom entry after them.
    EXPECT_EQ(items(form.cb_qudai),
              QStringList({"WGS_84_UTM_zone_51N", "WGS_84_UTM_zone_50N", "WGS_84_UTM_zone_49N", "自定义"}));
    choose(form.cb_qudai, "WGS_84_UTM_zone_50N");
    // A UTM zone's central meridian is 6 times its number less 183, so zone 50 gives 300 - 183 =
    // 117.
    EXPECT_EQ(parameters(form), QStringList({"500000", "0", "117", "0.9996", "0"}));
    // A library zone fills the fields but leaves them locked; the custom entry below opens them.
    EXPECT_FALSE(form.le_centerLon->isEnabled());
    choose(form.cb_qudai, "自定义");
    EXPECT_TRUE(form.le_centerLon->isEnabled());
    EXPECT_TRUE(form.bt_SaveAsFile->isEnabled());

    // "确定" gives the zone's system, read whole: its lines joined by "\n"
    choose(form.cb_qudai, "WGS_84_UTM_zone_50N");
    form.bt_complete->click();
    ASSERT_TRUE(form.m_isCreated);
    ASSERT_TRUE(form.m_srs.valid());
    EXPECT_TRUE(form.m_srs->isProjected());
    EXPECT_EQ(QString::fromStdString(form.m_srs->getHorizInitString()),
              readFile(dir + "/data/prjPath/WGS84/UTM/WGS_84_UTM_zone_50N.prj"));
    // The four fields are the texts of the system, ellipsoid, projection and zone boxes.
    EXPECT_EQ(readFile(dir + "/base/tempTxt.txt"), "投影坐标系,WGS84,UTM,WGS_84_UTM_zone_50N");
    EXPECT_TRUE(boxes().isEmpty());

    // The next start comes back to that choice.
    projectedFrm again;
    EXPECT_EQ(again.cb_qudai->currentText(), "WGS_84_UTM_zone_50N");
    // The constructor loaded the zone's file as well, not just the box texts, so the parameters
    // are there without any choice being made.
    EXPECT_EQ(parameters(again), QStringList({"500000", "0", "117", "0.9996", "0"}));
}

// The ellipsoid box still says "NULL", which is not WGS84, so the form falls back on CGCS2000.
TEST_F(Forms, OkWithNothingChosenGivesCgcs2000)
{
    projectedFrm form;
    form.bt_complete->click();
    ASSERT_TRUE(form.m_isCreated);
    ASSERT_TRUE(form.m_srs.valid());
    EXPECT_TRUE(form.m_srs->isGeographic());
    EXPECT_NE(form.m_srs->getWKT().find("CGCS"), std::string::npos) << form.m_srs->getWKT();
    // The zone box has no entries, so its field is empty and the line ends with a comma.
    EXPECT_EQ(readFile(dir + "/base/tempTxt.txt"), "NULL,NULL,NULL,");
}

TEST_F(Forms, AGeographicChoiceLooksForNoZoneAtTheNextStart)
{
    // With no zone and the projection "NULL" there is no file to look for. Were one looked for all
    // the same, the form would open a warning, which the check on boxes() would catch.
    writeFile(dir + "/base/tempTxt.txt", "地理坐标系,WGS84,NULL,");
    projectedFrm form;
    EXPECT_EQ(form.cb_coordinateSystem->currentText(), "地理坐标系");
    EXPECT_EQ(form.cb_tuoqiu->currentText(), "WGS84");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("; ").toStdString();
    form.bt_complete->click();
    EXPECT_TRUE(form.m_srs->isGeographic());
    EXPECT_NE(form.m_srs->getWKT().find("WGS"), std::string::npos);
}

TEST_F(Forms, ShortSelectionLinesArePassedOver)
{
    // These lines have two fields, one empty field and one field. All fall short of four, so the
    // form stays as on a first start.
    writeFile(dir + "/base/tempTxt.txt", "投影坐标系,WGS84\n\n投影坐标系");
    projectedFrm form;
    EXPECT_EQ(form.cb_coordinateSystem->currentText(), "NULL");
    EXPECT_EQ(form.cb_qudai->count(), 0);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(Forms, EpsgCodesBecomeTheResult)
{
    projectedFrm form;
    onNextModal<EPSGFrm>([](EPSGFrm* f) {
        f->le_EPSG->setText("4326");
        f->okButton->click();
    });
    form.bt_epsg->click();
    // EPSG:4326 is geographic and has no projection parameters, so every field shows the default
    // 0.
    EXPECT_EQ(parameters(form), QStringList({"0", "0", "0", "0", "0"}));
    form.bt_complete->click();
    ASSERT_TRUE(form.m_srs.valid());
    osg::ref_ptr<earth::SpatialReference> wgs84 = earth::SpatialReference::create("wgs84");
    EXPECT_TRUE(form.m_srs->isGeographic());
    // Compares the systems rather than their texts, which may be worded differently for the same
    // system.
    EXPECT_TRUE(form.m_srs->isEquivalentTo(wgs84.get()));

    projectedFrm unknown;
    onNextModal<EPSGFrm>([](EPSGFrm* f) {
        // The code form takes any number but zero, so 999999 gets through it and is refused only
        // when GDAL looks it up.
        f->le_EPSG->setText("999999");
        f->okButton->click();
    });
    unknown.bt_epsg->click();
    EXPECT_EQ(boxes(), QStringList{"Warning|无法从EPSG编码确定投影或基准！"});
}

TEST_F(Forms, ACustomTransverseMercatorIsSavedAsGdalReadsIt)
{
    const QString prj = dir + "/saved/custom.prj";
    // The form does not create folders when it saves, so the target's folder must be there.
    QDir().mkpath(dir + "/saved");
    screenfiles::Chooser files(prj);
    projectedFrm form;
    chooseCustomUtm(form);
    form.le_centerLon->setText("117");
    form.le_scaleFactor->setText("1");
    form.le_eastOFF->setText("500000");
    form.le_northOFF->setText("0");
    form.le_originLat->setText("0");
    form.bt_SaveAsFile->click();
    ASSERT_EQ(files.asked().size(), 1);
    EXPECT_TRUE(files.asked()[0].save);
    EXPECT_EQ(files.asked()[0].title, "保存文件");
    EXPECT_EQ(files.asked()[0].filters, QStringList{"PRJ File(*.prj)"});
    // A successful save locks the button and the fields again.
    EXPECT_FALSE(form.bt_SaveAsFile->isEnabled());

    const QString saved = readFile(prj);
    // The name is made of the ellipsoid and the projection with an underscore between them.
    EXPECT_TRUE(saved.startsWith("PROJCS[\"WGS84_UTM\"")) << saved.toStdString();
    // The form exports WKT on a single line, unlike the library files made in SetUp.
    EXPECT_FALSE(saved.contains('\n'));
    // Both sides pass through gdalsrsinfo, so the check is on the meaning of the saved system and
    // not on its wording.
    EXPECT_EQ(srsInfo({"-o", "proj4", prj}),
              srsInfo({"-o", "proj4", "+proj=tmerc +lat_0=0 +lon_0=117 +k=1 +x_0=500000 +y_0=0 +datum=WGS84 +units=m"}));

    // No library zone was chosen, so the projected result can only come from the system taken over
    // by the save.
    form.bt_complete->click();
    ASSERT_TRUE(form.m_srs.valid());
    EXPECT_TRUE(form.m_srs->isProjected());
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(Forms, ASaveThatCannotBeWrittenSaysSoAndLeavesNoFile)
{
    // The folder is never made, so opening the file for writing fails.
    const QString prj = dir + "/missing-folder/custom.prj";
    screenfiles::Chooser files(prj);
    projectedFrm form;
    chooseCustomUtm(form);
    form.le_centerLon->setText("117");
    form.le_scaleFactor->setText("1");
    form.bt_SaveAsFile->click();
    ASSERT_EQ(files.asked().size(), 1);
    EXPECT_TRUE(files.asked()[0].save);
    EXPECT_FALSE(QFile::exists(prj));
    ASSERT_EQ(boxes().size(), 1);
    // Only the title is compared, as the text goes on with the path and the system's own error
    // message.
    EXPECT_TRUE(boxes()[0].startsWith("保存投影文件失败|")) << boxes()[0].toStdString();
    // Nothing saved, so nothing taken: the fields and 另存为 stay for a
    // save elsewhere.
    EXPECT_TRUE(form.bt_SaveAsFile->isEnabled());
    EXPECT_TRUE(form.le_centerLon->isEnabled());
    const QString elsewhere = dir + "/custom.prj";
    files.answer(elsewhere);
    form.bt_SaveAsFile->click();
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_FALSE(form.bt_SaveAsFile->isEnabled());
    // Still the one box from the first attempt: the second save raised no warning.
    EXPECT_EQ(boxes().size(), 1);
}

TEST_F(Forms, ProjectionFilesAreReadWholeOrRefused)
{
    // Pretty WKT with its first two lines made one of more than 4095
    // characters (a token crosses that length), and no final line end.
    QStringList lines = srsInfo({"-o", "wkt1", "EPSG:32650"}).split('\n');
    // Pads the first line to 4092 characters and appends the second line there, so the joined text
    // begins three characters before 4095 and runs across it. A first line of 30 characters, for
    // example, gets 4062 blanks.
    lines[0] += QString(4095 - lines[0].size() - 3, QLatin1Char(' ')) + lines[1].trimmed();
    // The second line is now part of the first and must not appear twice.
    lines.removeAt(1);
    const QString wkt = lines.join('\n');
    const QString longFile = dir + "/files/long.prj";
    writeFile(longFile, wkt.toUtf8());
    writeFile(dir + "/files/empty.prj", "");
    writeFile(dir + "/files/junk.prj", "not a coordinate system\n");
    screenfiles::Chooser files;

    projectedFrm form;
    choose(form.cb_coordinateSystem, "投影坐标系");
    files.answer(longFile);
    form.bt_ReadFromFile->click();
    ASSERT_EQ(files.asked().size(), 1);
    EXPECT_EQ(files.asked()[0].title, "打开文件");
    EXPECT_EQ(files.asked()[0].filters, QStringList{"File(*.prj)"});
    EXPECT_FALSE(files.asked()[0].save);
    EXPECT_EQ(parameters(form), QStringList({"500000", "0", "117", "0.9996", "0"}));
    // Both files are refused with the same warning. The system from the long file has to survive
    // them, which the end of the test checks.
    for (const char* bad : {"empty.prj", "junk.prj"}) {
        files.answer(dir + "/files/" + bad);
        form.bt_ReadFromFile->click();
    }
    EXPECT_EQ(files.asked().size(), 3);
    // A chooser takes no name that is not there: a file goes missing
    // between the listing of the library's zones and their choice.
    {
        projectedFrm other;
        choose(other.cb_coordinateSystem, "投影坐标系");
        choose(other.cb_tuoqiu, "WGS84");
        choose(other.cb_touying, "UTM");
        // The zone list was read when UTM was chosen, so the box still offers 51N after its file
        // is gone.
        ASSERT_TRUE(QFile::remove(dir + "/data/prjPath/WGS84/UTM/WGS_84_UTM_zone_51N.prj"));
        choose(other.cb_qudai, "WGS_84_UTM_zone_51N");
    }
    // The clicker gathers the boxes of both forms in the order they were shown: two for bad
    // contents, then one for the missing file.
    EXPECT_EQ(boxes(), QStringList({"读取坐标系文件失败|坐标文件格式有误", "读取坐标系文件失败|坐标文件格式有误",
                                  "读取坐标系文件失败|文件不存在"}));
    form.bt_complete->click();
    ASSERT_TRUE(form.m_srs.valid()); // still the long file's system
    EXPECT_EQ(QString::fromStdString(form.m_srs->getHorizInitString()), wkt);
}

TEST_F(Forms, SelectionFilesPickTheLastLine)
{
    // The CR LF ends matter here: a CR left on the zone name would keep it from matching an entry
    // of the zone box. The first line must be overridden by the second.
    writeFile(dir + "/files/choice.txt", "地理坐标系,CGCS2000,NULL,\r\n投影坐标系,WGS84,UTM,WGS_84_UTM_zone_49N\r\n");
    screenfiles::Chooser files(dir + "/files/choice.txt");
    projectedFrm form;
    form.bt_readfromtxtfile->click();
    ASSERT_EQ(files.asked().size(), 1);
    EXPECT_EQ(files.asked()[0].title, "打开文件");
    EXPECT_EQ(files.asked()[0].filters, QStringList{"File(*.txt)"});
    EXPECT_EQ(form.cb_qudai->currentText(), "WGS_84_UTM_zone_49N");
    // Zone 49 has its central meridian at 6 * 49 - 183 = 111.
    EXPECT_EQ(parameters(form), QStringList({"500000", "0", "111", "0.9996", "0"}));
    EXPECT_TRUE(boxes().isEmpty());
}
