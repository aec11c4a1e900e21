// The raster slicing tool without the host: the dialog's choices (type and
// format, images or heights, the box) and a run handed over by the hub's
// text, which fills the level box and writes the tile set; the dialog's file
// choosers answered on the screen.
#include "RasterSliceTool.h"

#include "screenfiles.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

TEST(RasterSliceDialog, TypeFormatKindAndBox)
{
    rasterSliceDlg d;
    EXPECT_EQ(d.windowTitle(), "栅格切片");
    EXPECT_EQ(d.m_strType, "tms");
    EXPECT_EQ(d.m_strFormat, "jpg");
    EXPECT_EQ(d.m_nThreadNum, 31);
    EXPECT_TRUE(d.radioButtonImage->isChecked());
    EXPECT_TRUE(d.progressBar->isHidden());

    // The format has two forms. The dialog's own field keeps "image/png" for both kinds, while the
    // job for "tms" drops the prefix and holds "png". For "mbtiles" the prefix stays, and "tif"
    // has none to drop.
    struct Step { int classIndex, formatIndex; const char *type, *format, *jobFormat; };
    const Step steps[] = {
        {1, 0, "mbtiles", "image/jpg", "image/jpg"},
        {1, 1, "mbtiles", "image/png", "image/png"},
        {0, 1, "tms", "image/png", "png"},
        {0, 2, "tms", "tif", "tif"},
    };
    for (const Step& s : steps) {
        // The kind is set before the format, so the format check sees the state after both boxes
        // have been handled.
        d.comboBoxClass->setCurrentIndex(s.classIndex);
        d.comboBoxFormat->setCurrentIndex(s.formatIndex);
        EXPECT_EQ(d.m_strType, s.type);
        EXPECT_EQ(d.m_strFormat, s.format);
        EXPECT_EQ(d.job().format, s.jobFormat);
    }

    d.radioButtonHeight->click();
    EXPECT_TRUE(d.job().height);
    d.radioButtonImage->click();
    EXPECT_FALSE(d.job().height);

    // An untouched box covers the whole globe and counts as not set, which means that the slice is
    // not limited.
    EXPECT_FALSE(tilesmith::sliceBoxSet(d.job()));
    // Both numbers can be held exactly by a float, so the job's narrower fields lose nothing.
    d.doubleSpinBoxMinLon->setValue(12.5);
    d.doubleSpinBoxMaxLat->setValue(41.25);
    EXPECT_FLOAT_EQ(d.job().minLon, 12.5f);
    EXPECT_FLOAT_EQ(d.job().maxLat, 41.25f);
    EXPECT_TRUE(tilesmith::sliceBoxSet(d.job()));
    // Typing the outer bounds again makes the box count as unset, so the decision rests on the
    // values and not on whether a field was edited.
    d.doubleSpinBoxMinLon->setValue(-180);
    d.doubleSpinBoxMaxLat->setValue(90);
    EXPECT_FALSE(tilesmith::sliceBoxSet(d.job()));
    d.spinBoxThreadNum->setValue(3);
    EXPECT_EQ(d.job().threads, 3);
}

TEST(RasterSliceTool, TheHubsTextRunsTheSliceAndFillsTheLevelBox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tif = dir.filePath("in.tif");
    QProcess p;
    // GDAL's Python binding writes the input: 256 by 128 pixels from 10.3 east and 41.6 north, 1.4
    // by 0.7 degrees in size, with the bands filled with 60, 120 and 180.
    p.start(SUITE_PYTHON_FOR_TEST,
            {"-c",
             "import sys, numpy as np\nfrom osgeo import gdal, osr\n"
             "d = gdal.GetDriverByName('GTiff').Create(sys.argv[1], 256, 128, 3, gdal.GDT_Byte)\n"
             "d.SetGeoTransform([10.3, 1.4 / 256, 0, 41.6, 0, -0.7 / 128])\n"
             "s = osr.SpatialReference(); s.ImportFromEPSG(4326); d.SetProjection(s.ExportToWkt())\n"
             "[d.GetRasterBand(b).Fill(60 * b) for b in (1, 2, 3)]\n",
             tif});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    CRasterSliceTiles tool;
    rasterSliceDlg* d = tool.makeDialog();
    ASSERT_TRUE(d);
    // Answers file dialogs with this path and records each request, so the title, the filters and
    // the open or save mode can be checked afterwards.
    screenfiles::Chooser files(tif);
    d->pushButtonFileDialog->click();
    ASSERT_EQ(files.asked().size(), 1);
    EXPECT_EQ(files.asked()[0].title, "选择切片栅格数据");
    EXPECT_FALSE(files.asked()[0].save);
    EXPECT_TRUE(files.asked()[0].filters.join(';').contains("*.tif")) << files.asked()[0].filters.join(';').toStdString();
    EXPECT_EQ(d->lineEditPath->text(), tif);
    d->spinBoxThreadNum->setValue(2);

    // The save dialog cancelled: nothing is run, nothing written.
    files.answer("");
    d->pushButtonOk->click();
    ASSERT_EQ(files.asked().size(), 2);
    EXPECT_TRUE(files.asked()[1].save);
    EXPECT_EQ(files.asked()[1].filters, QStringList{"RastreFiles(*.xml )"});
    // The cancelled dialog left no target, so the message starts nothing: the bar stays hidden and
    // the level box still shows 0.
    tool.OnMessage("rasterslice");
    EXPECT_TRUE(d->progressBar->isHidden());
    EXPECT_EQ(d->spinBoxMaxLevel->value(), 0);

    const QString answer = dir.filePath("tms.xml");
    files.answer(answer);
    d->pushButtonOk->click();
    ASSERT_EQ(files.asked().size(), 3);
    // A target is chosen by now, so only the letter case of the text can hold the run back.
    tool.OnMessage("RasterSlice");
    EXPECT_FALSE(QFile::exists(answer));
    tool.OnMessage("rasterslice");
    // The result is read straight after the message, so the slice has finished by the time
    // OnMessage returns.
    ASSERT_TRUE(tool.lastResult().ok) << tool.lastResult().error.toStdString();
    EXPECT_TRUE(QFile::exists(answer));
    // Level 0 of the geodetic scheme has two columns that meet at longitude 0. The raster lies
    // near 11 degrees east, so its tile is in column 1, and "jpg" is the format the dialog starts
    // with.
    EXPECT_TRUE(QFile::exists(dir.filePath("0/1/0.jpg")));
    EXPECT_GT(tool.lastResult().maxLevel, 0u);
    // The highest level is worked out by the run and written back to the dialog, where it replaces
    // the 0 seen before.
    EXPECT_EQ(d->spinBoxMaxLevel->value(), static_cast<int>(tool.lastResult().maxLevel));
    tool.Deactive();
    EXPECT_EQ(tool.dialog(), nullptr);
}
