// The live tools without the host: the opacity slider's layers, the panel
// switches' radio buttons, and the slicer started or refused.
#include "DockTools.h"
#include "SliceLauncher.h"
#include "TerrainOpacity.h"
#include "TfsToMbtilesTool.h"
#include "TmsToMbtilesTool.h"

#include "screenboxes.h"
#include "testsupport.h"

#include <earth/Layer.h>
#include <earth/Map.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

using namespace earth;

// The elevation layer sits between the two image layers, so a count of 2 shows that the walk
// passes over it and still reaches the image layer behind it.
TEST(TerrainOpacity, SetsEveryImageLayerAndNothingElse)
{
    osg::ref_ptr<Map> map = new Map();
    osg::ref_ptr<ImageLayer> a = new ImageLayer(ImageLayerOptions(), nullptr);
    osg::ref_ptr<ImageLayer> b = new ImageLayer(ImageLayerOptions(), nullptr);
    osg::ref_ptr<ElevationLayer> dem = new ElevationLayer("dem", TileSourceOptions());
    map->addLayer(a.get());
    map->addLayer(dem.get());
    map->addLayer(b.get());
    // The slider's percent becomes a fraction, 35 giving 0.35. Going from 0 back up to 100 shows
    // that each value replaces the last one: opacities multiplied together would stay at 0.
    for (int value : {35, 0, 100, 5}) {
        EXPECT_EQ(TerrainOpacity::applyOpacity(map.get(), value), 2);
        EXPECT_FLOAT_EQ(a->getOpacity(), value / 100.0f);
        EXPECT_FLOAT_EQ(b->getOpacity(), value / 100.0f);
    }
    // A null map is allowed and counts as no layers set.
    EXPECT_EQ(TerrainOpacity::applyOpacity(nullptr, 35), 0);

    // The form: 0 to 100 in steps of 5, starting full.
    terrainOpacityTool form;
    EXPECT_EQ(form.terrainOpacitySlider->value(), 100);
    EXPECT_EQ(form.terrainOpacitySlider->singleStep(), 5);
    EXPECT_EQ(form.terrainOpacitySlider->maximum(), 100);
    EXPECT_EQ(form.terrainOpacitySlider->minimum(), 0);
    // Equal minimum and maximum heights fix the form at 64 pixels, while its width may run from 80
    // to 1000.
    EXPECT_EQ(form.minimumSize(), QSize(80, 64));
    EXPECT_EQ(form.maximumSize(), QSize(1000, 64));
}

TEST(DockTools, RadioButtonsStartCheckedAndAClickWithoutPanelsOnlyFlipsThem)
{
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    const QStringList texts{"图层面板", "变形监测面板", "影像面板", "站点面板"};
    // The order must match `texts`, since the loop below pairs tool, button and caption by index.
    DockWindowTool* tools[] = {makeManageBasicWindow(), makeManageDiffWindow(), makeManageImageWindow(),
                               makeManageStationWindow()};
    for (DockWindowTool* tool : tools)
        tool->createselfUI(&bar, layout);
    const auto radios = bar.findChildren<QRadioButton*>("radioButton");
    ASSERT_EQ(radios.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(radios[i]->text(), texts[i]);
        EXPECT_TRUE(radios[i]->isChecked());
        // All four are checked at once and each can be unchecked by its own click, so they must
        // not act as an exclusive group, which is what radio buttons under one parent do by
        // default.
        radios[i]->click();
        EXPECT_FALSE(radios[i]->isChecked()) << i;
        radios[i]->click();
        EXPECT_TRUE(radios[i]->isChecked()) << i;
    }
    EXPECT_EQ(tools[3]->panelWidget(), nullptr);
}

TEST(SliceLauncher, StartsTheProgramOrSaysWhyNot)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString why;
    // The folder does not exist either, so the start itself must fail and fill `why`.
    EXPECT_FALSE(CPtrlSliceTiles::launch(tmp.filePath("no-such/Tilecut"), &why));
    EXPECT_TRUE(why.startsWith("Tilecut 打开失败！")) << why.toStdString();
    // Not executable: refused as well.
    QFile plain(tmp.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(CPtrlSliceTiles::launch(plain.fileName(), &why));

    const QString script = tmp.filePath("Tilecut");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script leaves a marker file, which proves that the program really ran and not just that
    // launch() returned true.
    file.write(QString("#!/bin/sh\ntouch '%1'\n").arg(tmp.filePath("started")).toUtf8());
    // Closed before the launch, because Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(CPtrlSliceTiles::launch(script, &why)) << why.toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return QFile::exists(tmp.filePath("started")); }, 10000));
    qputenv("TILECUT_PROGRAM", script.toUtf8());
    EXPECT_EQ(CPtrlSliceTiles::program(), script);
    // Unset again so that the default path can be checked and later tests in this process do not
    // inherit the script.
    qunsetenv("TILECUT_PROGRAM");
    EXPECT_EQ(CPtrlSliceTiles::program(), QString("Ogs切片工具/Tilecut"));
}

namespace {

// A geodetic TMS set of levels 0 and 1 (three tiles), as gdal2tiles.py
// describes one.
QString makeTmsSet(const QString& dir)
{
    // Folders are level/column and the file name is the row. At 0.703125 degrees a pixel a tile
    // spans 256 * 0.703125 = 180 degrees, so level 0 needs two columns, 0 and 1, and one row.
    QDir(dir).mkpath("0/0");
    QDir(dir).mkpath("0/1");
    QImage tile(256, 256, QImage::Format_ARGB32);
    tile.fill(qRgb(200, 40, 40));
    tile.save(dir + "/0/0/0.png");
    tile.fill(qRgb(40, 40, 200));
    tile.save(dir + "/0/1/0.png");
    // Level 1 tiles span 90 degrees. Column 2 starts at -180 + 2 * 90 = 0 and row 1, counted from
    // the south, at -90 + 90 = 0, so this tile lies north-east of the origin.
    QDir(dir).mkpath("1/2");
    tile.save(dir + "/1/2/1.png");
    QFile xml(dir + "/tilemapresource.xml");
    xml.open(QIODevice::WriteOnly);
    xml.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TileMap version=\"1.0.0\">\n<SRS>EPSG:4326</SRS>\n"
              "<BoundingBox minx=\"-180\" miny=\"-90\" maxx=\"180\" maxy=\"90\"/>\n<Origin x=\"-180\" y=\"-90\"/>\n"
              "<TileFormat width=\"256\" height=\"256\" mime-type=\"image/png\" extension=\"png\"/>\n"
              "<TileSets profile=\"geodetic\">\n<TileSet href=\"0\" units-per-pixel=\"0.703125\" order=\"0\"/>\n"
              "<TileSet href=\"1\" units-per-pixel=\"0.3515625\" order=\"1\"/>\n"
              "</TileSets>\n</TileMap>\n");
    // The QFile closes as the function returns, so the caller gets the path of a completely
    // written description.
    return xml.fileName();
}

} // namespace

TEST(TmsToMbtilesTool, RunsOnAWorkerSaysWhatItWroteAndRefusesAFolderAsTarget)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString xml = makeTmsSet(tmp.filePath("tms"));
    // A folder under the target's name makes the first run fail; the second run then uses the same
    // tool and dialog, which shows that a failure leaves them usable.
    ASSERT_TRUE(QDir(tmp.path()).mkdir("folder.db"));
    screenboxes::Clicker told; // the runs' boxes, read and answered on the screen
    CTmsToMbtiles tool;
    tmsToMbtilesDlg* dlg = tool.makeDialog();
    QSignalSpy done(&tool, &CTmsToMbtiles::conversionFinished);
    dlg->m_strTmsPath = xml;
    dlg->m_strMbtilesPath = tmp.filePath("folder.db");
    dlg->show();
    // A message that differs by one letter; together with the count of 1 below it shows that the
    // two messages end in a single finished run.
    tool.OnMessage("TmsToMbtilesx");
    tool.OnMessage("TmsToMbtiles");
    // Checked before done.wait() runs the event loop, so OnMessage() itself must have put the
    // dialog into its busy state.
    EXPECT_TRUE(dlg->progressBar->isVisible());
    EXPECT_FALSE(dlg->pushButtonOk->isEnabled());
    ASSERT_TRUE(done.wait(30000));
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done[0][0].toBool());
    EXPECT_TRUE(done[0][1].toString().contains("文件夹")) << done[0][1].toString().toStdString();
    EXPECT_TRUE(QFileInfo(tmp.filePath("folder.db")).isDir());
    EXPECT_TRUE(dlg->isVisible()) << "a failed run leaves the dialog open";
    EXPECT_FALSE(dlg->progressBar->isVisible());
    EXPECT_TRUE(dlg->pushButtonOk->isEnabled());

    dlg->m_strMbtilesPath = tmp.filePath("out.db");
    tool.OnMessage("TmsToMbtiles");
    ASSERT_TRUE(done.wait(30000));
    // The spy keeps the signals of both runs, so index 1 is the second run; its arguments are the
    // success flag and the text.
    EXPECT_TRUE(done[1][0].toBool()) << done[1][1].toString().toStdString();
    // Two tiles of level 0 and one of level 1.
    EXPECT_EQ(done[1][1].toString(), QStringLiteral("转换完成：3 个瓦片"));
    EXPECT_TRUE(QFileInfo(tmp.filePath("out.db")).isFile());
    EXPECT_FALSE(dlg->isVisible());
    // One box for each run, the failed and the successful one.
    EXPECT_TRUE(told.waitFor(2));
    EXPECT_EQ(told.texts().size(), 2);
}

TEST(TfsToMbtilesTool, TheRunEndsWithAMessageAndWritesNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    screenboxes::Clicker boxes; // the run's box, answered on the screen
    CTfsToMbtiles tool;
    // Connected before Active(), which emits isrun before it returns.
    QSignalSpy runs(&tool, &e3d::ICommand::isrun);
    tool.Active(); // not modal: returns at once with the button released
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(runs[0][0].toBool());
    ASSERT_TRUE(tool.dialog());
    EXPECT_TRUE(tool.dialog()->isVisible());
    // Neither file is created here, so the input is missing and the folder starts out empty.
    tool.dialog()->m_strInPath = tmp.filePath("missing.db");
    tool.dialog()->m_strOutPath = tmp.filePath("set.xml");
    QSignalSpy done(&tool, &CTfsToMbtiles::conversionFinished);
    tool.OnMessage("TfsToMbtiles");
    ASSERT_TRUE(done.wait(30000));
    EXPECT_FALSE(done[0][0].toBool());
    // Hidden entries are listed too, so a leftover temporary file would also fail the test.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
    tool.Deactive();
}
