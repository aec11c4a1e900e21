// The layer tree, media, log and image windows on a real display (Xvfb +
// Mesa), with libvlc playing ffmpeg-made clips and GDAL-made orthophotos
// checked against gdal_translate. Their choosers and forms are shown on the
// screen and answered there by keys and clicks.
#include "patrolcore/CImageRead.h"
#include "patrolcore/EmergencyWnd.h"
#include "patrolcore/Ko_EOData.h"
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/InstallInspectionDialogs.h"
#include "patrolcore/KoImageWindow.h"
#include "patrolcore/KoMediaWindow.h"
#include "patrolcore/KomdiArea.h"
#include "patrolcore/MsgView.h"
#include "patrolcore/Zoom_ImgView.h"
#include "patrolcore/ko_showimgwgt.h"

#include "photolook.h"
#include "screenboxes.h"
#include "screenfiles.h"
#include "screenform.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

namespace {

// Clicks "确定" of every box the windows show on the screen and records
// each box's text.
struct Boxes
{
    // The handler captures this, so a Boxes must stay where it was built. Returning 0 picks the
    // button to click.
    Boxes()
    {
        clicker.answerBy([this](const QString&, const QString& text) {
            texts << text;
            return 0;
        });
    }
    // Declared before the clicker and so destroyed after it: the handler cannot append to a list
    // that is already gone.
    QStringList texts;
    screenboxes::Clicker clicker;
};

// Runs in a fresh folder, which is the current folder meanwhile.
struct InFolder
{
    // Members are initialised in declaration order, dir and then old, so old is read before the
    // body changes the current folder.
    explicit InFolder(const QString& name) : dir(suitetest::freshDir(name)), old(QDir::currentPath())
    {
        QDir::setCurrent(dir);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~InFolder() { QDir::setCurrent(old); }
    QString dir, old;
};

// A final newline makes split() return one extra empty element, which is dropped: "a\n\n" gives
// "a" and "", so an empty logged line still counts. A file that cannot be opened gives an empty
// list, which the callers' size checks catch.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString sh(const QString& command)
{
    return suitetest::commandOutput(command, 60000);
}

} // namespace

// ---- log ----

TEST(MsgViewTest, LogLinesStartAndEnd)
{
    InFolder here("log");
    {
        MsgView view;
        view.insetlog("a");
        view.insetlog("");
        view.insetlog(std::string(3000, 'x'));   // longer than a line may be
        // clear() writes "end" and closes the log. The line logged after it must not appear, and
        // the destructor must not add a second "end", which leaves five lines.
        view.clear();
        view.insetlog("after the end");
    }
    const QStringList lines = readLines("ptrllog.log");
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    // The stamp is 19 characters long, as in 2019/05/03/10:20:30, and 11 spaces follow it, so the
    // text starts at character 30.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}/\\d{2}:\\d{2}:\\d{2} {11}"));
    const QStringList texts{"start", "a", "", QString(3000, 'x'), "end"};
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(stamp.match(lines[i]).hasMatch()) << lines[i].left(40).toStdString();
        const QString text = lines[i].mid(19 + 11);
        // The long line is cut so that stamp and text together fit in 1023 bytes. With 30 bytes
        // used by the stamp and the spaces, at most 993 of the 3000 x's remain.
        if (i == 3)
            EXPECT_TRUE(texts[i].startsWith(text) && lines[i].toUtf8().size() <= 1023) << lines[i].size();
        else
            EXPECT_EQ(text, texts[i]);
    }
}

TEST(MsgViewTest, StartlogMakesANewEmptyFile)
{
    InFolder here("startlog");
    // The files are read while this view is still alive, so a logged line has to reach the disk at
    // once and not when the view is destroyed.
    MsgView view;
    view.startlog("x");
    view.insetlog("b");
    EXPECT_EQ(readLines("ptrllog.log").size(), 1);   // "start", closed
    // The new file gets no "start" line of its own: its single line is the logged "b".
    const QStringList x = readLines("x.log");
    ASSERT_EQ(x.size(), 1);
    EXPECT_TRUE(x[0].endsWith(QStringLiteral("           b")));
}

TEST(FactoryTest, MakesTheViewsByName)
{
    InFolder here("factory");
    // Each result is cast to the interface that belongs to its name before it becomes a QObject,
    // because the bases of one object can lie at different addresses. The unique_ptr then deletes
    // the view through QObject's virtual destructor.
    std::unique_ptr<QObject> em(static_cast<QObject*>(static_cast<IDockWindow*>(T3dFactory::Create("EMWindow"))));
    std::unique_ptr<QObject> msg(static_cast<QObject*>(static_cast<IMsgWindow*>(T3dFactory::Create("MsgWindow"))));
    std::unique_ptr<QObject> image(
        static_cast<QObject*>(static_cast<ImageWindow*>(T3dFactory::Create("ImageWindow"))));
    EXPECT_TRUE(qobject_cast<EmergencyWnd*>(em.get()));
    EXPECT_TRUE(qobject_cast<MsgView*>(msg.get()));
    EXPECT_TRUE(qobject_cast<KoImageWindow*>(image.get()));
    // The host's 视图 menu names the docks by their titles.
    EXPECT_EQ(static_cast<QWidget*>(em.get())->windowTitle(), QString("图层窗口"));
    EXPECT_EQ(static_cast<QWidget*>(msg.get())->windowTitle(), QString("日志窗口"));
    EXPECT_EQ(static_cast<QWidget*>(image.get())->windowTitle(), QString("影像窗口"));
}

// ---- layer tree ----

class LayerTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = suitetest::freshDir("layers");
        // Leaves a.tif, c.TIFF and b.jpg in the folder and d.tif one level down. The source image
        // is renamed to src.keep at the end so that the suffix filter does not pick it up as a
        // third TIFF.
        sh(QString("cd %1 && %2 -c \"from osgeo import gdal; gdal.GetDriverByName('GTiff').Create('src.tif', 8, 8, 1)\" "
                   "&& gdal_translate -q src.tif a.tif && gdal_translate -q src.tif c.TIFF && "
                   "gdal_translate -q -of JPEG src.tif b.jpg && mkdir -p sub && gdal_translate -q src.tif sub/d.tif && "
                   "mv src.tif src.keep")
               .arg(folder, suitetest::python()));
        // The commands are chained with &&, so b.jpg exists only if Python, GDAL and the two TIFF
        // copies before it worked.
        ASSERT_TRUE(QFile::exists(folder + "/b.jpg"));
        ptrl::InstallInspectionDialogs(); // the window's own suffix form, as globehost shows it
        // One handler serves both kinds of chooser. It returns the path the test set beforehand
        // and records the question, so a test can check the order, titles and filters later.
        files.answerBy([this](const screenfiles::Asked& a) {
            asked << a;
            return a.folderOnly ? chosenFolder : chosenFile;
        });
    }
    // Finds a root by its type and not by its position. It returns null when the tree has no such
    // root, as after clear().
    QTreeWidgetItem* top(int type)
    {
        for (int i = 0; i < wnd.tree()->topLevelItemCount(); ++i)
            if (wnd.tree()->topLevelItem(i)->type() == type)
                return wnd.tree()->topLevelItem(i);
        return nullptr;
    }
    // Takes the user's way: select the local root, answer the folder chooser, then the suffix
    // form. New nodes are appended, so the last child is the folder just added; null means that
    // nothing was added.
    QTreeWidgetItem* addFolder()
    {
        wnd.selectStation(top(EmergencyWnd::LocalLayers), 0);
        chosenFolder = folder;
        wnd.Onaddchildren();
        QTreeWidgetItem* local = top(EmergencyWnd::LocalLayers);
        return local->childCount() ? local->child(local->childCount() - 1) : nullptr;
    }
    // A null item gives an empty list, so a failed addFolder() shows up as a wrong size and not as
    // a crash.
    static QStringList childTexts(QTreeWidgetItem* item)
    {
        QStringList texts;
        for (int i = 0; item && i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        return texts;
    }

    QString folder, chosenFolder, chosenFile;
    QList<screenfiles::Asked> asked;
    Boxes boxes;
    screenfiles::Chooser files;
    // The suffix form: 确定 with TIFF ticked alone unless a test answers otherwise.
    inspectiontest::Form suffixes{"ko_setlocallayfilter", {{"checkBox_tif", "on"}, {"checkBox_jpg", "off"}}};
    // Declared last and so destroyed first, while the helpers that answer its boxes, choosers and
    // forms still exist.
    EmergencyWnd wnd;
};

TEST_F(LayerTreeTest, FixedNodes)
{
    ASSERT_EQ(wnd.tree()->topLevelItemCount(), 4);
    const QStringList names{"本地图层", "网络图层", "拼接图层", "辅助图层"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wnd.tree()->topLevelItem(i)->text(0), names[i]);
        // The four roots have types 0 to 3, the same as their positions. The table below counts on
        // these numbers.
        EXPECT_EQ(wnd.tree()->topLevelItem(i)->type(), i);
    }
    EXPECT_EQ(childTexts(top(EmergencyWnd::NetworkLayers)), QStringList({"卫星影像", "矢量地图"}));
    // Each row holds a node type, the text its menu gives the add action, and whether it has a
    // menu at all. A null text means the add text is not checked for that type.
    const struct { int type; const char* addText; bool menu; } table[] = {
        {0, "加载有效图层目录", true}, {4, "加载有效图层", true}, {2, "加载拼接图层", true},
        {3, "加载辅助图层", true},     {5, nullptr, true},         {8, nullptr, true},
        {1, nullptr, false},           {6, nullptr, false},        {7, nullptr, false}};
    for (const auto& row : table) {
        // The one add action is shared by the menus, so its text is overwritten first; otherwise
        // the text left by the previous row could pass the check.
        wnd.addAction()->setText("-");
        EXPECT_EQ(wnd.menuFor(row.type) != nullptr, row.menu) << row.type;
        if (row.addText)
            EXPECT_EQ(wnd.addAction()->text(), QString::fromUtf8(row.addText)) << row.type;
    }
}

TEST_F(LayerTreeTest, CheckStatesAreAnnounced)
{
    QTreeWidgetItem* network = top(EmergencyWnd::NetworkLayers);
    // The spies are connected before the first tick. Two changes of the satellite node must give
    // exactly two signals, true and then false, and none on the map spy.
    QSignalSpy img(&wnd, &EmergencyWnd::msg_showonlineimg), map(&wnd, &EmergencyWnd::msg_showonlinemap),
        assist(&wnd, &EmergencyWnd::msg_showassislay);
    network->child(0)->setCheckState(0, Qt::Checked);
    network->child(0)->setCheckState(0, Qt::Unchecked);
    network->child(1)->setCheckState(0, Qt::Checked);
    top(EmergencyWnd::AssistLayer)->setCheckState(0, Qt::Checked);
    ASSERT_EQ(img.size(), 2);
    EXPECT_TRUE(img[0][0].toBool());
    EXPECT_FALSE(img[1][0].toBool());
    ASSERT_EQ(map.size(), 1);
    EXPECT_TRUE(map[0][0].toBool());
    ASSERT_EQ(assist.size(), 1);

    // Two selected files: ticking one announces both, each its own state.
    QTreeWidgetItem* dir = addFolder();
    ASSERT_EQ(childTexts(dir).size(), 2);
    dir->setExpanded(true);
    dir->child(0)->setSelected(true);
    dir->child(1)->setSelected(true);
    QSignalSpy local(&wnd, &EmergencyWnd::msg_showlocallayitem);
    // Only child 1 changes, yet both selected rows are signalled in tree order: first child 0 with
    // its old unticked state, then child 1 as ticked.
    dir->child(1)->setCheckState(0, Qt::Checked);
    ASSERT_EQ(local.size(), 2);
    EXPECT_EQ(local[0][0].toString(), dir->child(0)->text(0));
    EXPECT_FALSE(local[0][1].toBool());
    EXPECT_EQ(local[1][0].toString(), dir->child(1)->text(0));
    EXPECT_TRUE(local[1][1].toBool());
}

TEST_F(LayerTreeTest, FolderAddsMatchingFilesOnce)
{
    QTreeWidgetItem* dir = addFolder();
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->type(), EmergencyWnd::LocalFolder);
    EXPECT_EQ(dir->text(0), folder);
    // With TIFF ticked alone, c.TIFF still matches, so neither upper case nor the longer spelling
    // keeps a file out.
    EXPECT_EQ(childTexts(dir), QStringList({folder + "/a.tif", folder + "/c.TIFF"}));   // no b.jpg, no sub/
    EXPECT_EQ(dir->child(0)->checkState(0), Qt::Unchecked);

    // The same file again: refused with the box, nothing added.
    wnd.selectStation(dir, 0);
    // With a folder node selected, the same add call asks for a single file instead of a folder,
    // and no suffix form follows.
    chosenFile = folder + "/a.tif";
    wnd.Onaddchildren();
    EXPECT_EQ(boxes.texts, QStringList({folder + "/a.tif名称重复！"}));
    EXPECT_EQ(dir->childCount(), 2);

    // A cancelled suffix dialog leaves a second folder empty; jpg only.
    QDir().mkpath(folder + "/sub");
    chosenFolder = folder + "/sub";
    // The folder sub holds d.tif and the form starts with TIFF ticked, so an empty node proves
    // that cancelling was honoured and not that there was nothing to find.
    suffixes.answer({{"checkBox_jpg", "on"}}, "取消");
    wnd.selectStation(top(EmergencyWnd::LocalLayers), 0);
    wnd.Onaddchildren();
    EXPECT_EQ(childTexts(top(EmergencyWnd::LocalLayers)).size(), 2);
    EXPECT_EQ(top(EmergencyWnd::LocalLayers)->child(1)->childCount(), 0);

    // OK with no type ticked lists no file (not every file).
    QDir().mkpath(folder + "/none");
    // Gives the folder a file that would be listed if an empty set of suffixes were taken as no
    // filter.
    QFile::copy(folder + "/a.tif", folder + "/none/e.tif");
    chosenFolder = folder + "/none";
    suffixes.answer({{"checkBox_tif", "off"}, {"checkBox_jpg", "off"}});
    wnd.Onaddchildren();
    ASSERT_EQ(childTexts(top(EmergencyWnd::LocalLayers)).size(), 3);
    EXPECT_EQ(top(EmergencyWnd::LocalLayers)->child(2)->childCount(), 0);

    // Deleting the file frees its name.
    wnd.selectStation(dir->child(0), 0);
    QSignalSpy gone(&wnd, &EmergencyWnd::msg_deletelocallayitem);
    wnd.OnDelete();
    ASSERT_EQ(gone.size(), 1);
    EXPECT_EQ(gone[0][0].toString(), folder + "/a.tif");
    // Deleting leaves no current node, so the folder has to be selected again before the next add.
    EXPECT_EQ(wnd.currentNode(), nullptr);
    wnd.selectStation(dir, 0);
    wnd.Onaddchildren();
    // The file added again goes to the end, after c.TIFF: children stay in the order they were
    // added and are not sorted.
    EXPECT_EQ(childTexts(dir), QStringList({folder + "/c.TIFF", folder + "/a.tif"}));
    // Still only the box from the first duplicate, so the second add of a.tif was accepted without
    // a message.
    EXPECT_EQ(boxes.texts.size(), 1);
    // Three folders chosen, the suffixes asked after each; two files chosen.
    ASSERT_EQ(asked.size(), 5);
    EXPECT_TRUE(asked[0].folderOnly);
    EXPECT_EQ(asked[0].title, "请选择有效图层目录");
    EXPECT_FALSE(asked[1].folderOnly);
    EXPECT_EQ(asked[1].title, "请选择有效图层");
    EXPECT_EQ(asked[1].filters, QStringList{"*.tif"});
    EXPECT_EQ(suffixes.shown().size(), 3);
}

TEST_F(LayerTreeTest, ClearDeleteAndLocate)
{
    QTreeWidgetItem* dir = addFolder();
    ASSERT_TRUE(dir);
    wnd.selectStation(top(EmergencyWnd::MosaicLayers), 0);
    chosenFile = folder + "/c.TIFF";   // already a local layer: refused
    wnd.Onaddchildren();
    EXPECT_EQ(boxes.texts.size(), 1);
    // The suffix filter does not apply to a file picked by hand, so src.keep is accepted here.
    chosenFile = folder + "/src.keep";
    wnd.Onaddchildren();
    ASSERT_EQ(top(EmergencyWnd::MosaicLayers)->childCount(), 1);

    // Double-click locates, ticked or not.
    QSignalSpy locLocal(&wnd, &EmergencyWnd::msg_Localtionlocallayitem),
        locMosaic(&wnd, &EmergencyWnd::msg_Localtionjogglayitem);
    wnd.OnSetLocation(dir->child(1), 0);
    wnd.OnSetLocation(top(EmergencyWnd::MosaicLayers)->child(0), 0);
    // A folder node has no place of its own to go to, so this call must leave both spies at one
    // signal.
    wnd.OnSetLocation(dir, 0);
    ASSERT_EQ(locLocal.size(), 1);
    EXPECT_EQ(locLocal[0][0].toString(), folder + "/c.TIFF");
    ASSERT_EQ(locMosaic.size(), 1);

    // Assist: add does nothing, clear announces.
    QSignalSpy assist(&wnd, &EmergencyWnd::msg_deletessislay);
    // Adding under the assist root must not signal anything, so the single signal counted below
    // comes from Onclear().
    wnd.selectStation(top(EmergencyWnd::AssistLayer), 0);
    wnd.Onaddchildren();
    wnd.Onclear();
    EXPECT_EQ(assist.size(), 1);
    EXPECT_EQ(top(EmergencyWnd::AssistLayer)->childCount(), 0);

    // Clearing the local layers: every file announced depth first, folders gone.
    QSignalSpy gone(&wnd, &EmergencyWnd::msg_deletelocallayitem);
    wnd.selectStation(top(EmergencyWnd::LocalLayers), 0);
    // This takes the folder node out of the tree, so dir must not be used from here on.
    wnd.Onclear();
    ASSERT_EQ(gone.size(), 2);
    EXPECT_EQ(gone[0][0].toString(), folder + "/a.tif");
    EXPECT_EQ(gone[1][0].toString(), folder + "/c.TIFF");
    EXPECT_EQ(top(EmergencyWnd::LocalLayers)->childCount(), 0);
    EXPECT_EQ(wnd.tree()->topLevelItemCount(), 4);

    // Its names are free again; the mosaic image still holds its own.
    EXPECT_TRUE(wnd.AddNodeToTree(top(EmergencyWnd::LocalLayers), folder, EmergencyWnd::LocalFolder));
    // Names are unique across the roots, so a file held by the mosaic root is also refused under
    // the local one.
    EXPECT_FALSE(wnd.AddNodeToTree(top(EmergencyWnd::LocalLayers), folder + "/src.keep", EmergencyWnd::LocalFile));

    // clear() takes every node, InitDlg brings the fixed ones back.
    wnd.clear();
    EXPECT_EQ(wnd.tree()->topLevelItemCount(), 0);
    // Unlike Onclear(), which empties the selected root, clear() removes the roots too, and
    // InitDlg() has to run before the tree is usable again.
    wnd.InitDlg();
    EXPECT_EQ(wnd.tree()->topLevelItemCount(), 4);
}

// ---- media ----

class MediaTest : public ::testing::Test
{
protected:
    static QString clip()
    {
        // The static local runs ffmpeg once, on the first call. The later media tests share that
        // five-second clip.
        static const QString path = [] {
            const QString dir = suitetest::freshDir("media");
            sh(QString("ffmpeg -v error -y -f lavfi -i testsrc=duration=5:size=160x120:rate=25 -pix_fmt yuv420p "
                       "%1/clip.mp4")
                   .arg(dir));
            return dir + "/clip.mp4";
        }();
        return path;
    }
    Boxes boxes;
};

TEST(MediaFormatTest, Times)
{
    // 3725000 ms is 1 h, 2 min and 5 s. Fractions are dropped and not rounded, so 59900 ms stays
    // at 59 seconds.
    const struct { int ms; const char* text; } table[] = {
        {3725000, "01:02:05"}, {59900, "00:00:59"}, {5000, "00:00:05"}, {0, "00:00:00"}, {36000000, "10:00:00"}};
    for (const auto& row : table)
        EXPECT_EQ(KoMediaWindow::FormatTime(row.ms), QString(row.text)) << row.ms;
}

TEST_F(MediaTest, ShowsTheLengthAndClosesMidPlay)
{
    ASSERT_TRUE(QFile::exists(clip()));
    // The length comes from ffprobe, so the window's label is checked against a second source and
    // not just against the ffmpeg argument.
    const double seconds = sh("ffprobe -v error -show_entries format=duration -of csv=p=0 " + clip()).toDouble();
    ASSERT_GT(seconds, 4.5);
    auto owned = std::make_unique<KoMediaWindow>();
    KoMediaWindow* window = owned.get();
    Ko_PolygonItem item;
    item.path = clip().toStdString();
    window->resize(600, 400);
    window->Setdata(&item);
    window->show();
    EXPECT_EQ(window->windowTitle(), clip());
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_FALSE(window->stopButton()->isEnabled());
    window->OnStart(true);
    // The state changes as soon as OnStart() returns, although the clip's length arrives later and
    // has to be waited for.
    EXPECT_EQ(window->state(), KoMediaWindow::Playing);
    EXPECT_FALSE(window->startButton()->isEnabled());
    ASSERT_TRUE(suitetest::waitUntil([&] { return window->totalLabel()->text() != "00:00:00"; }, 15000));
    EXPECT_EQ(window->totalLabel()->text(), KoMediaWindow::FormatTime(int(seconds * 1000)));
    EXPECT_EQ(window->totalLabel()->text(), QString("00:00:05"));
    // A label in whole seconds stays at 00:00:00 for the first second of play, so a moved slider
    // also counts as progress.
    ASSERT_TRUE(suitetest::waitUntil([&] { return window->elapsedLabel()->text() != "00:00:00" ||
                                                  window->slider()->value() > 0; }, 15000));
    window->OnPause(true);
    EXPECT_EQ(window->state(), KoMediaWindow::Paused);
    EXPECT_EQ(window->pauseButton()->text(), QString("播放"));
    // The argument is true both times, so the window's state decides: the first call pauses and
    // the second resumes.
    window->OnPause(true);
    EXPECT_EQ(window->state(), KoMediaWindow::Playing);
    QSignalSpy closed(window, &KoMediaWindow::sendcloseevent);
    window->close();   // while playing: the player stops before the instance goes
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(window->hasPlayer());
    EXPECT_EQ(window->state(), KoMediaWindow::Stopped);
    // Destroying the window after its close must work although the player is already gone, and
    // without showing a box.
    owned.reset();
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(MediaTest, EndOfMediaResets)
{
    KoMediaWindow window;
    Ko_PolygonItem item;
    item.path = clip().toStdString();
    window.Setdata(&item);
    window.show();
    window.OnStart(true);
    // Waits for the length before seeking, which also shows that the clip is really playing and
    // that the later zero comes from a reset.
    ASSERT_TRUE(suitetest::waitUntil([&] { return window.totalLabel()->text() != "00:00:00"; }, 15000));
    window.slider()->setValue(90);   // seeks near the end
    ASSERT_TRUE(suitetest::waitUntil([&] { return window.state() == KoMediaWindow::Stopped; }, 15000));
    // The checks follow as soon as the state reads Stopped, so labels, slider and player have to
    // be reset together with it.
    EXPECT_EQ(window.elapsedLabel()->text(), QString("00:00:00"));
    EXPECT_EQ(window.totalLabel()->text(), QString("00:00:00"));
    EXPECT_EQ(window.slider()->value(), 0);
    EXPECT_FALSE(window.hasPlayer());
    EXPECT_TRUE(window.startButton()->isEnabled());
    EXPECT_TRUE(boxes.texts.isEmpty());   // a played clip's end is no refusal
}

TEST_F(MediaTest, RefusedClipsGiveAMessage)
{
    const QString dir = suitetest::freshDir("badclip");
    QFile bad(dir + "/bad.mp4");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A file that exists but holds no media, next to one that does not exist. Both must end in a
    // box naming the path.
    bad.write(QByteArray(4096, 'z'));
    bad.close();
    for (const QString& path : {dir + "/bad.mp4", dir + "/missing.mp4"}) {
        // Emptied for each clip, otherwise the wait below would end at once on the first clip's
        // box.
        boxes.texts.clear();
        KoMediaWindow window;
        Ko_PolygonItem item;
        item.path = path.toStdString();
        window.Setdata(&item);
        window.show();
        window.OnStart(true);
        ASSERT_TRUE(suitetest::waitUntil([&] { return !boxes.texts.isEmpty(); }, 15000)) << path.toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(path)) << boxes.texts[0].toStdString();
        EXPECT_EQ(window.state(), KoMediaWindow::Stopped);
        EXPECT_FALSE(window.hasPlayer());
    }
}

// ---- zoom views ----

class ZoomTest : public ::testing::Test
{
protected:
    static QString data()
    {
        // The orthophotos are made once and shared by the zoom tests, some of which add files of
        // their own to the folder, so a test must not count on its exact contents.
        static const QString dir = [] {
            const QString d = suitetest::freshDir("ortho");
            sh(QString("%1 %2/inspection/tests/make_orthophotos.py %3").arg(suitetest::python(),
                                                                          suitetest::sourceDir(), d));
            return d;
        }();
        return dir;
    }
    static Ko_StationItem observation(const QString& name, int id, int year)
    {
        // Only the path is filled in and the file need not exist: some tests ask for a missing
        // orthophoto on purpose.
        Ko_StationItem item;
        item.id = id;
        item.obdata = Ko_Time{year, 5, 3};
        item.dom.path = (data() + "/" + name + ".tif").toStdString();
        return item;
    }
    // The anomaly at the centre of pixel (100, 80).
    static SdiffData patch()
    {
        SdiffData p;
        p.valid = false;
        // Half a pixel is added to reach the centre: 100.5 * 0.5 = 50.25 to the east of 500000 and
        // 80.5 * 0.5 = 40.25 to the south of 4400100.
        p.center[0] = 500000.0 + 100.5 * 0.5;
        p.center[1] = 4400100.0 - 80.5 * 0.5;
        return p;
    }
    Boxes boxes;
};

TEST_F(ZoomTest, GrabEqualsGdalWindowAndCrossAtTheWorldFilePixel)
{
    ASSERT_TRUE(QFile::exists(data() + "/ortho1.tfw"));
    const int half = 50;
    // setAutoBufferSwap() is protected in QGLWidget; the using declaration makes it public so the
    // test can turn the swap off.
    struct GrabView : Zoom_ImgView
    {
        using QGLWidget::setAutoBufferSwap;
    } view;
    // The widget has the same size as the crop, 100 x 100, so one screen pixel shows one image
    // pixel and the colours can be compared exactly.
    view.resize(2 * half, 2 * half);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    Ko_StationItem item = observation("ortho1", 11, 2019);
    ASSERT_TRUE(item.readdom());
    SdiffData p = patch();
    view.SetView(item, p, 0);
    // The reader keeps a pointer to the view's state and fills it from its own thread. The view
    // has to outlive it, and DrawView() may use the state only after wait() has returned.
    ReadImage_Thread reader({&view.state()});
    reader.m_halfSize = half;
    reader.start();
    ASSERT_TRUE(reader.wait(30000));
    view.DrawView();
    ASSERT_TRUE(view.hasContent());

    // The world file puts the anomaly at pixel (100, 80): the window is
    // (50, 30) 100 x 100 and the mark at (50, 50) in it.
    EXPECT_EQ(view.markInCrop(), QPointF(50, 50));
    const QString png = data() + "/crop1.png";
    sh(QString("gdal_translate -q -of PNG -srcwin 50 30 100 100 %1/ortho1.tif %2").arg(data(), png));
    const QImage expected = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), QSize(100, 100));
    // Painted into the back buffer and read from there.
    view.setAutoBufferSwap(false);
    view.updateGL();
    const QImage grab = view.grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(grab.size(), QSize(100, 100));
    int differ = 0, crossRed = 0;
    for (int y = 14; y < 100; ++y)   // below the caption
        for (int x = 0; x < 100; ++x) {
            // Two bands, each 3 pixels wide and 33 long, are left out of the comparison, so a line
            // may fall one pixel to either side of 50 without counting as a difference.
            const bool onCross = (std::abs(y - 50) <= 1 && std::abs(x - 50) <= 16) ||
                                 (std::abs(x - 50) <= 1 && std::abs(y - 50) <= 16);
            if (onCross) {
                if (grab.pixel(x, y) == qRgb(255, 0, 0))
                    ++crossRed;
                continue;
            }
            if (grab.pixel(x, y) != expected.pixel(x, y))
                ++differ;
        }
    EXPECT_EQ(differ, 0);
    // If one arm were missing, about 30 red pixels would remain, which is below 50.
    EXPECT_GE(crossRed, 50);   // both arms of the cross, 30 pixels each, around (50, 50)
    const bool redNearCentre = [&] {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (grab.pixel(50 + dx, 50 + dy) == qRgb(255, 0, 0))
                    return true;
        return false;
    }();
    EXPECT_TRUE(redNearCentre);

    // Panning moves the cross with the image.
    view.changescale(0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    // In a Qt move event the button is NoButton, and the held left button stands in the buttons
    // mask, which is what makes this a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QPointF screen;
    view.ImgCoor2ScreenCoor(view.markInCrop(), screen);
    // The drag goes from x = 10 to x = 30, so the mark moves from 50 to 70 and keeps its height.
    EXPECT_EQ(screen, QPointF(70, 50));
    view.updateGL();
    const QImage panned = view.grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    // Row 60 lies ten pixels below the centre and meets just the vertical arm. The arm may be
    // drawn at 69 or 70, and nothing red may be left at its old place, 50.
    EXPECT_TRUE(panned.pixel(69, 60) == qRgb(255, 0, 0) || panned.pixel(70, 60) == qRgb(255, 0, 0));
    EXPECT_NE(panned.pixel(50, 60), qRgb(255, 0, 0));
}

TEST_F(ZoomTest, ZoomOperations)
{
    Zoom_ImgView view;
    view.resize(100, 100);
    QWheelEvent zero(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &zero);
    EXPECT_EQ(view.zoomLevel(), 1);   // a zero delta zooms in
    // Three steps down from level 1 end at -2, where the factor is 1 / 1.44, about 0.694.
    view.shrink();
    view.shrink();
    view.shrink();
    EXPECT_EQ(view.zoomLevel(), -2);
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 1 / (1.2 * 1.2));
    view.focus();   // no crop: only the reset
    EXPECT_EQ(view.zoomLevel(), 0);
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 1.0);
    view.clear();
    view.magnfy();
    // The steps differ by direction: one level in multiplies by 1.5, while one level out divides
    // by 1.2.
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 1.5);
}

TEST_F(ZoomTest, MissingSurfaceModelGivesAMessage)
{
    Zoom_ImgView view;
    Ko_StationItem item = observation("ortho1", 12, 2019);
    item.dsm.path = (data() + "/none.asc").toStdString();
    SdiffData p = patch();
    view.SetView(item, p, 0);
    view.OnCheckOriImg();
    // The search stops at the surface model with exactly one box, and the list of photos stays
    // empty.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("none.asc")) << boxes.texts[0].toStdString();
    EXPECT_TRUE(view.foundPhotos().empty());
}

TEST_F(ZoomTest, PhotoSearchListsThePhotosOverTheAnomaly)
{
    const QString dir = suitetest::freshDir("photos");
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    // The grid covers x 500045 to 500055 and y 4400055 to 4400065 at height 0, so the anomaly at
    // (500050.25, 4400059.75) falls inside it.
    QByteArray asc = "ncols 10\nnrows 10\nxllcorner 500045\nyllcorner 4400055\ncellsize 1\nNODATA_value -9999\n";
    for (int r = 0; r < 10; ++r)
        asc += "0 0 0 0 0 0 0 0 0 0\n";
    ASSERT_TRUE(write(dir + "/dsm.asc", asc));
    // From 100 above the ground, a 35.9 sensor behind a focal length of 35 sees about 102.6 across
    // 6000 pixels and 68.4 across 4000.
    const QByteArray camera = "<Width>6000</Width><Height>4000</Height><FocalLength>35</FocalLength>"
                              "<SensorSize>35.9</SensorSize><PrincipalPoint><x>3000</x><y>2000</y></PrincipalPoint>";
    auto photo = [](int id, double x, double y, double z) {
        // Both %1 markers take the id. Fixed notation writes 4400060.00, where the default format
        // of arg() would write 4.40006e+06.
        return QString("<Photo><Id>%1</Id><ImagePath>/fly/IMG_%1.JPG</ImagePath><Pose><Center><x>%2</x><y>%3</y>"
                       "<z>%4</z></Center></Pose></Photo>")
            .arg(id)
            .arg(x, 0, 'f', 2)
            .arg(y, 0, 'f', 2)
            .arg(z, 0, 'f', 2)
            .toUtf8();
    };
    // Photo 1 hangs almost straight above the anomaly. Photo 2 is about 8950 to the east, far
    // beyond the roughly 51 that half a picture covers. The zero angles are given once for the
    // block.
    ASSERT_TRUE(write(dir + "/eo.xml", "<Block>" + camera + "<Omega>0</Omega><Phi>0</Phi><Kappa>0</Kappa>" +
                                           photo(1, 500050, 4400060, 100) + photo(2, 509000, 4400060, 100) +
                                           "</Block>"));
    ptrl::InstallInspectionDialogs(); // the orientation window, as globehost shows it
    Zoom_ImgView view;
    Ko_StationItem item = observation("ortho1", 13, 2019);
    item.dsm.path = (dir + "/dsm.asc").toStdString();
    item.eo.path = (dir + "/eo.xml").toStdString();
    SdiffData p = patch();
    view.SetView(item, p, 0);
    view.OnCheckOriImg();
    EXPECT_TRUE(boxes.texts.isEmpty());
    ASSERT_EQ(view.foundPhotos().size(), 1u);
    // The orientation window must list the same single photo that the view reports as found.
    EXPECT_EQ(inspectiontest::shownPhotos(), QStringList({"/fly/IMG_1.JPG"}));
}

TEST_F(ZoomTest, TwoViewsAPageWithoutEmptyCrops)
{
    // QFile::copy() does not overwrite, so it fails when ortho3.tif is already there; the second
    // condition accepts that case.
    ASSERT_TRUE(QFile::copy(data() + "/ortho1.tif", data() + "/ortho3.tif") || QFile::exists(data() + "/ortho3.tif"));
    QFile::copy(data() + "/ortho1.tfw", data() + "/ortho3.tfw");
    Ko_StationItem noOrthophoto = observation("", 26, 2024);
    // With an empty name the helper would still build a path ending in ".tif", so it is cleared to
    // get an observation that has no orthophoto at all.
    noOrthophoto.dom.path.clear();
    std::vector<Ko_StationItem> items{observation("ortho1", 21, 2019), observation("ortho2", 22, 2020),
                                      observation("ortho0", 23, 2021), observation("missing", 24, 2022),
                                      observation("ortho3", 25, 2023), noOrthophoto};
    Ko_StationItem current = items[1];
    // The pair is found by date: the 2020 observation is current and is compared with the one of
    // 2019.
    current.comparedata = items[0].obdata;
    SdiffData p = patch();
    KoImageWindow window;
    window.resize(500, 700);
    window.show();
    ko_showimgwgt* content = window.content();

    // The compared pair only.
    window.ShowZoomItems(items, current, p);
    ASSERT_EQ(content->views().size(), 2u);
    ASSERT_EQ(content->tabs()->count(), 1);
    EXPECT_EQ(content->tabs()->tabText(0), QString("1"));
    EXPECT_EQ(content->tabs()->widget(0)->findChildren<Zoom_ImgView*>().size(), 2);
    EXPECT_TRUE(boxes.texts.isEmpty());

    // Every period: the missing orthophoto is told, the all-zero one gets no page.
    content->OnChangeMuiView(2);
    // Of six observations, the missing file and the one without a path get no view, which leaves
    // four. The all-zero one has a view but no page, so three views fill two pages as 2 + 1.
    // Changing the mode is enough; the items are not passed in again.
    ASSERT_EQ(content->views().size(), 4u);
    ASSERT_EQ(content->tabs()->count(), 2);
    EXPECT_EQ(content->tabs()->tabText(1), QString("2"));
    EXPECT_EQ(content->tabs()->widget(0)->findChildren<Zoom_ImgView*>().size(), 2);
    EXPECT_EQ(content->tabs()->widget(1)->findChildren<Zoom_ImgView*>().size(), 1);
    EXPECT_FALSE(content->views()[2]->hasContent());
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0].toStdString(),
              (QString("正射影像不存在：\n") + data() + "/missing.tif").toStdString());  // not the one without a path

    // Focus puts the slider at 13; clearing empties everything.
    content->Onfocus();
    EXPECT_EQ(content->scaleSlider()->value(), 13);
    // The slider and the views must agree on the level, so both are checked after the focus.
    EXPECT_EQ(content->views()[0]->zoomLevel(), 13);
    window.clear();
    EXPECT_EQ(content->scaleSlider()->value(), 0);
    EXPECT_TRUE(content->views().empty());
    EXPECT_EQ(content->tabs()->count(), 0);
}

TEST(MdiAreaTest, KeepsSubWindowsInCreationOrder)
{
    KomdiArea area;
    // Neither widget gets a parent or a delete here: each becomes the content of a QMdiSubWindow,
    // which owns it from then on.
    auto* a = new QWidget;
    auto* b = new QWidget;
    area.addMdiWindow(a);
    area.addMdiWindow(b);
    ASSERT_EQ(area.getSubWndList().size(), 2);
    EXPECT_EQ(area.getSubWndList()[0]->widget(), a);
    EXPECT_EQ(area.getSubWndList()[1]->widget(), b);
}

TEST_F(ZoomTest, HalfSizeCappedByTheTextureLimit)
{
    const int max = ko_showimgwgt::MaxHalfSize();
    ASSERT_GT(max, 0);
    Zoom_ImgView view;
    view.resize(100, 100);
    Ko_StationItem item = observation("ortho1", 31, 2019);
    ASSERT_TRUE(item.readdom());
    SdiffData p = patch();
    view.SetView(item, p, 0);
    ReadImage_Thread reader({&view.state()});
    reader.m_halfSize = 1 << 20;
    // The cap wins over the 1048576 asked for above: 40 pixels to each side of the anomaly make 80
    // x 80. Around pixel (100, 80) this window does not touch the image border, so the size comes
    // from the cap alone.
    reader.m_maxHalfSize = 40;
    reader.start();
    ASSERT_TRUE(reader.wait(30000));
    ASSERT_TRUE(view.state().imageReady);
    EXPECT_EQ(view.state().reader->m_width, 80);
    EXPECT_EQ(view.state().reader->m_height, 80);
}

TEST_F(ZoomTest, DestroyingTheWidgetJoinsItsReader)
{
    // A window closed from inside its own reading: the reader is joined
    // before the views it writes into go.
    std::vector<Ko_StationItem> items;
    // A hundred observations keep the reader busy long enough for the timer to find it still
    // running. Mode 2 below makes the window read all of them and not just a pair.
    for (int i = 0; i < 100; ++i)
        items.push_back(observation(i % 2 ? "ortho1" : "ortho2", 100 + i, 2000 + i));
    SdiffData p = patch();
    auto window = std::make_unique<KoImageWindow>();
    window->content()->OnChangeMuiView(2);
    bool deleted = false, wasRunning = false, finished = false;
    // The timer fires only while events are handled, so the lambda runs inside ShowZoomItems().
    // Its captured references stay valid because that call returns before the locals go.
    QTimer::singleShot(0, [&] {
        ReadImage_Thread* reader = window->content()->runningReader();
        // Without a running reader the flags stay false, and the checks at the end fail.
        if (!reader)
            return;
        wasRunning = reader->isRunning();
        // Destroys the window while its own ShowZoomItems() is still on the stack, so that call
        // must not touch the window's members once the events have been handled.
        window.reset();
        deleted = true;
        finished = reader->isFinished();   // the reader lives on the stack of the reading call
    });
    // The unique_ptr is empty once this call returns, so the checks below use only the local
    // flags.
    window->ShowZoomItems(items, items[0], p);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(wasRunning);
    EXPECT_TRUE(finished);
}
