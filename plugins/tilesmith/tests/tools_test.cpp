// The live tools without the host: the opacity slider's layers, the panel
// switches' radio buttons, and the slicer started or refused.
#include "DockTools.h"
#include "SliceLauncher.h"
#include "TerrainOpacity.h"

#include "testsupport.h"

#include <earth/Layer.h>
#include <earth/Map.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

using namespace earth;

TEST(TerrainOpacity, SetsEveryImageLayerAndNothingElse)
{
    osg::ref_ptr<Map> map = new Map();
    osg::ref_ptr<ImageLayer> a = new ImageLayer(ImageLayerOptions(), nullptr);
    osg::ref_ptr<ImageLayer> b = new ImageLayer(ImageLayerOptions(), nullptr);
    osg::ref_ptr<ElevationLayer> dem = new ElevationLayer("dem", TileSourceOptions());
    map->addLayer(a.get());
    map->addLayer(dem.get());
    map->addLayer(b.get());
    for (int value : {35, 0, 100, 5}) {
        EXPECT_EQ(TerrainOpacity::applyOpacity(map.get(), value), 2);
        EXPECT_FLOAT_EQ(a->getOpacity(), value / 100.0f);
        EXPECT_FLOAT_EQ(b->getOpacity(), value / 100.0f);
    }
    EXPECT_EQ(TerrainOpacity::applyOpacity(nullptr, 35), 0);

    // The form: 0 to 100 in steps of 5, starting full.
    terrainOpacityTool form;
    EXPECT_EQ(form.terrainOpacitySlider->value(), 100);
    EXPECT_EQ(form.terrainOpacitySlider->singleStep(), 5);
    EXPECT_EQ(form.terrainOpacitySlider->maximum(), 100);
}

TEST(DockTools, RadioButtonsStartCheckedAndAClickWithoutPanelsOnlyFlipsThem)
{
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    const QStringList texts{"图层面板", "变形监测面板", "影像面板", "站点面板"};
    DockWindowTool* tools[] = {makeManageBasicWindow(), makeManageDiffWindow(), makeManageImageWindow(),
                               makeManageStationWindow()};
    for (DockWindowTool* tool : tools)
        tool->createselfUI(&bar, layout);
    const auto radios = bar.findChildren<QRadioButton*>("radioButton");
    ASSERT_EQ(radios.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(radios[i]->text(), texts[i]);
        EXPECT_TRUE(radios[i]->isChecked());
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
    file.write(QString("#!/bin/sh\ntouch '%1'\n").arg(tmp.filePath("started")).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(CPtrlSliceTiles::launch(script, &why)) << why.toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return QFile::exists(tmp.filePath("started")); }, 10000));
    qputenv("TILECUT_PROGRAM", script.toUtf8());
    EXPECT_EQ(CPtrlSliceTiles::program(), script);
    qunsetenv("TILECUT_PROGRAM");
    EXPECT_EQ(CPtrlSliceTiles::program(), QString("Ogs切片工具/Tilecut"));
}
