// The window with recording doubles of both libraries: menus and actions,
// every action's arguments, the libraries' messages answered on the window's
// thread, and what missing entry points and bad parameter files do.
#include <gtest/gtest.h>

#include "librarybinding.h"
#include "mainwindow.h"
#include "notice.h"
#include "samples.h"
#include "screenboxes.h"
#include "testsupport.h"
#include "workers.h"

#include <compat/messagebox.h>
#include <compat/winmsg.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <time.h>

using namespace rasterdemo;

namespace {

// Tells whether a shared object whose path contains `file` is loaded in this process. It walks the
// loader's own list, so asking does not load anything.
bool loaded(const char* file)
{
    // The callback is a plain C function pointer and its lambda cannot capture, so the question
    // and the answer travel through the data pointer.
    struct Search
    {
        const char* file;
        bool found;
    } s{file, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->file))
                s->found = true;
            // Zero lets the walk go on to the next object; another value would end it.
            return 0;
        },
        &s);
    return s.found;
}

// The reading side of one double.
class Double
{
public:
    // Opens the double and looks up its four reading functions, named like
    // "TilestitchDouble_count". dlopen gives the same loaded object for the same file, so the
    // records read here are the ones that the window's calls through its binding fill. A failed
    // lookup leaves null pointers, which ok() reports.
    explicit Double(const std::string& name)
    {
        const std::string path = qEnvironmentVariable("RASTERDEMO_DOUBLES").toStdString() + "/lib" + name + ".so";
        // There is no dlclose, so a double stays loaded, with its records and settings, until the
        // process ends. Tests therefore reset what earlier ones left.
        m_lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const std::string p = name + "Double_";
        m_count = sym<int (*)()>(p + "count");
        m_call = sym<const char* (*)(int)>(p + "call");
        m_thread = sym<size_t (*)(int)>(p + "thread");
        m_reset = sym<void (*)()>(p + "reset");
    }
    // Null when the library or the symbol is missing. F has to be the exact function pointer type,
    // as nothing checks it against the double.
    template <class F>
    F sym(const std::string& name) const
    {
        return m_lib ? reinterpret_cast<F>(dlsym(m_lib, name.c_str())) : nullptr;
    }
    // Has to hold before the methods below are used, since they call through the pointers without
    // a check.
    bool ok() const { return m_count && m_call && m_thread && m_reset; }
    // Copies each text into a string of its own, so a list taken here outlives a later reset().
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < m_count(); ++i)
            out.push_back(m_call(i));
        return out;
    }
    // The hash of the calling thread's id, to be compared with std::hash<std::thread::id> of a
    // known thread.
    size_t thread(int i) const { return m_thread(i); }
    int count() const { return m_count(); }
    void reset() const { m_reset(); }

private:
    void* m_lib = nullptr;
    int (*m_count)() = nullptr;
    const char* (*m_call)(int) = nullptr;
    size_t (*m_thread)(int) = nullptr;
    void (*m_reset)() = nullptr;
};

// Puts a string in quotes as the doubles print it; nothing inside is escaped.
std::string q(const std::string& s)
{
    return "\"" + s + "\"";
}

// The program folder of every Window test. The files differ in their values (max_pitch is 12, 11,
// 13, 14, 15 in the five that have it), so a call fed from the wrong file shows. Some lines test
// the reading on the way: CRLF, surplus words, a second ImgDest_GSD, 7.9 for a whole number.
const std::map<std::string, std::string> kFiles = {
    {"fnTilestitch.cfg", "str_ImageSavePath /o/t.tif extra words\r\nImgSrc_GSD 0.05\r\nImgDest_GSD 0.3\r\n"
                         "str_Yaw Y1\r\nstr_Roll R1\r\nstr_Pitch P1\r\nmax_pitch 12\r\nmax_roll 4\r\n"
                         "d_TimeSecond 2.5\r\nstr_ImageInputFolder /i/t\r\nImgDest_GSD 0.25\r\n"},
    {"Fun_ImageMatch.cfg", "str_ImageInputFolder /i/m\nstr_ImageSavePath /o/m.tif\nPixelSzie 0.0048\nImgSrc_GSD 0.06\n"
                           "ImgDest_GSD 0.12\nstr_Yaw Y2\nstr_Roll R2\nstr_Pitch P2\nfocus 8.8\nmax_pitch 11\n"
                           "max_roll 3\nFeather 7.9\nd_TimeSecond 9\n"},
    {"Fun_CaculateIndexImage.cfg", "n_IndexType 2\nstr_ImageSaveFolder /o/idx\nstr_ImageInputFolder /i/idx\n"},
    {"Fun_MultiBandMatch.cfg", "str_ImageInputFolder /i/mb\nstr_ImageSavePath /o/mb.tif\nPixelSzie 0.004\n"
                               "ImgSrc_GSD 0.07\nImgDest_GSD 0.14\nfocus 5.5\nmax_yaw 30\nmax_pitch 13\nmax_roll 6\n"
                               "Feather -7.9\nd_TimeSecond 8\n"},
    {"Fun_CombinMutiBand.cfg", "str_ImageInputFolder /i/c\nstr_ImageSaveFolder /o/c\nPixel_Scale 0.5\n"
                               "Begin_position left\nbasice_band band2\nn_strBegain 3.7\nn_strEnd 9\nstr_Yaw Y3\n"
                               "str_Roll R3\nstr_Pitch P3\nmax_yaw 31\nmax_pitch 14\nmax_roll 7\nd_TimeSecond 0.5\n"},
    {"fnMuliBandTilestitch.cfg", "str_ImageInputFolder /i/mt\nstr_ImageSavePath /o/mt.tif\nImgSrc_GSD 0.08\n"
                                 "ImgDest_GSD 0.16\nmax_yaw 32\nmax_pitch 15\nmax_roll 8\nd_TimeSecond 7\n"},
};

// Fixture with a window that works on the doubles and on a fresh program folder. The doubles are
// declared before the window, so they are constructed first and destroyed after it.
class Window : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests need not check the
        // doubles' pointers again.
        ASSERT_TRUE(tilestitch.ok() && terrastage.ok()) << "doubles not found";
        // Set again for each test, because LibraryThatDoesNotLoadIsSaid points the binding at an
        // empty folder.
        LibraryBinding::setLibraryFolder(qEnvironmentVariable("RASTERDEMO_DOUBLES"));
        dir = suitetest::freshDir("app").toStdString();
        for (const auto& f : kFiles)
            std::ofstream(dir + "/" + f.first, std::ios::binary) << f.second;
        window.m_strAppDir = QString::fromStdString(dir);
        // Drops the calls recorded by earlier tests in this process.
        tilestitch.reset();
        terrastage.reset();
        // The doubles print a window handle as a decimal number, so it is turned into the same
        // text here.
        hwnd = std::to_string(reinterpret_cast<uintptr_t>(window.notifyWindow()));
    }
    // Runs the action's slot before it returns. What a slot calls directly is recorded by then;
    // what it leaves to a thread has to be waited for.
    void trigger(const char* action) { window.ui->action(action)->trigger(); }
    template <class F>
    F call(const Double& d, const std::string& name)
    {
        return d.sym<F>(name);
    }

    Double tilestitch{"Tilestitch"};
    Double terrastage{"Terrastage"};
    MainWindow window;
    std::string dir, hwnd;
    // The program's boxes ("title|text"), read and answered on the screen.
    screenboxes::Clicker clicker;
    QStringList notices() const { return clicker.titledTexts(); }
};

} // namespace

// Runs first: nothing of either library is loaded by starting the window.
TEST(Startup, WindowShowsItsMenusWithoutEitherLibrary)
{
    // The doubles have the same file names as the real libraries and stay loaded once a fixture
    // has opened them. After such a test the checks below could say nothing about this window.
    if (loaded("libTilestitch.so") || loaded("libTerrastage.so"))
        GTEST_SKIP() << "another test of this run has loaded the libraries already";
    MainWindow w;
    w.show();
    EXPECT_FALSE(loaded("libTilestitch.so"));
    EXPECT_FALSE(loaded("libTerrastage.so"));

    // Object names and texts in creation order.
    const char* const want[][2] = {
        {"actionMutiBand", "MutiBandCombine"},
        {"actionGISInital", "GISInital"},
        {"actionGISInitalEarth", "GISInitalEarth"},
        {"actionqingchu", "ClearPlanAear"},
        {"actionhuaxian", "DrawPlanAear"},
        {"actionduihuakuangceshi", "duihuakuangceshi"},
        {"actionhuahangji", "DrawPlanLines"},
        {"actionqingchuhangji", "ClearPlanLine"},
        {"actionDrawMakePoints", "DrawMarkPoints"},
        {"actionClearMarkPoints", "ClearMarkPoints"},
        {"actionDrawPtsLines", "DrawPtsLines"},
        {"actionClearPtsLines", "ClearPtsLines"},
        {"actionMeasureLine", "MeasureLine"},
        {"actionShowCompass", "ShowCompass"},
        {"actionShowScale", "WheelOut"},
        {"actionQuickLocal", "QuickLocal"},
        {"actionOverLapp", "OverLappImageMosic"},
        {"actionMosicH", "MosicMutiBandsBaseH"},
        {"actionLocalLayer", "LocalLayer"},
        {"actionassistLayer", "OverLappLayer"},
        {"actionInterNetLayer", "ShowOnlineLayer"},
        {"actionCloseOnlineLayer", "CloseOnlineLayer"},
        {"actionHiedOverLappLayer", "HiedOverLappLayer"},
        {"actionShowScale_2", "ShowMapScale"},
        {"actionHideLocalLayer", "HideLocalLayer"},
        {"actionDeleteLocalLayer", "DeleteLocalLayer"},
        {"actionDeleteOverLappLayer", "DeleteOverLappLayer"},
        {"actionDeleteSingleOverLapp", "DeleteSingleOverLapp"},
        {"actionMosicLayer", "MosicLayer"},
        {"actionHideMosicLayer", "HideMosicLayer"},
        {"actionDeleteMosciLayer", "DeleteMosciLayer"},
        {"actionMosicImageBaseH", "MosicImageBaseH"},
        {"actionCaculateIndexImage", "CaculateIndexImage"},
        {"actionShowAllOverLappLayer", "ShowAllOverLappLayer"},
        {"actionHideAllOverLappLayer", "HideAllOverLappLayer"},
        {"actionOverLappMutiBandImage", "OverLappMutiBandImage"},
        {"actionDinaInputImageOverLapp", "DinaInputImageOverLapp"},
    };
    // Direct children only: separators and the menus' own actions belong to other parents and
    // would upset the count. Children come in the order of their creation, which is the order of
    // the table.
    const QList<QAction*> actions = w.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    // Fatal, because the loop below indexes both lists up to 37.
    ASSERT_EQ(actions.size(), 37);
    for (int i = 0; i < 37; ++i) {
        EXPECT_EQ(actions[i]->objectName(), want[i][0]);
        EXPECT_EQ(actions[i]->text(), want[i][1]);
        // Each one reaches its slot by name.
        const QByteArray slot = QByteArray("on_") + want[i][0] + "_triggered()";
        // indexOfSlot gives -1 for a name that does not exist. A misspelt slot would otherwise
        // show merely as a menu entry that does nothing.
        EXPECT_GE(w.metaObject()->indexOfSlot(slot), 0) << slot.constData();
    }
    QStringList titles;
    for (QAction* m : w.menuBar()->actions())
        titles << m->text();
    EXPECT_EQ(titles, QStringList({"多光谱DLL测试", "GIS平台测试", "GIS辅助工具测试", "图层显示"}));
    // Writes a menu as one line with "-" for a separator, so doubled and trailing separators are
    // compared too.
    auto entries = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            out << (a->isSeparator() ? "-" : a->text());
        return out.join(" ");
    };
    EXPECT_EQ(entries(w.ui->menu_DLL), "MutiBandCombine - CaculateIndexImage - OverLappImageMosic "
                                       "OverLappMutiBandImage - MosicMutiBandsBaseH MosicImageBaseH - "
                                       "DinaInputImageOverLapp");
    EXPECT_EQ(entries(w.ui->menuGIS), "GISInital - - DrawPlanAear ClearPlanAear - DrawPlanLines ClearPlanLine - "
                                      "DrawMarkPoints ClearMarkPoints - DrawPtsLines ClearPtsLines -");
    EXPECT_EQ(entries(w.ui->menuGIS_2), "MeasureLine QuickLocal");
    EXPECT_EQ(entries(w.ui->menu), "LocalLayer HideLocalLayer DeleteLocalLayer - MosicLayer HideMosicLayer "
                                   "DeleteMosciLayer - OverLappLayer HiedOverLappLayer DeleteSingleOverLapp "
                                   "DeleteOverLappLayer ShowAllOverLappLayer HideAllOverLappLayer - ShowOnlineLayer "
                                   "CloseOnlineLayer - ShowMapScale -");
    // An action in no menu has no associated widget. These four can still be triggered by name, as
    // the tests below do with them.
    for (const char* unplaced : {"actionGISInitalEarth", "actionduihuakuangceshi", "actionShowCompass", "actionShowScale"})
        EXPECT_TRUE(w.ui->action(unplaced)->associatedWidgets().isEmpty()) << unplaced;
}

TEST_F(Window, DirectTilestitchTestsPassTheirFilesValues)
{
    const std::string d = dir;
    // These actions call on the window's own thread, so one trigger leaves one finished call.
    // Numbers are printed with 17 significant digits, hence 0.080000000000000002 for 0.08. The
    // last argument is the file's d_TimeSecond for actionMutiBand (0.5), but 1 for the two others
    // that have a duration, although their files say 7 and 8.
    const struct
    {
        const char* action;
        std::string call;
    } cases[] = {
        {"actionMutiBand", "Fun_CombinMutiBand(\"/i/c\", \"/o/c\", 3, 9, \"Y3\", \"P3\", \"R3\", 0.5, \"left\", "
                           "\"band2\", 14, 7, 31, 0.5)"},
        {"actionCaculateIndexImage", "Fun_CaculateIndexImage(\"/i/idx\", \"/o/idx\", 2)"},
        {"actionOverLappMutiBandImage", "fnMuliBandTilestitch(\"/i/mt\", \"/o/mt.tif\", 0.080000000000000002, "
                                        "0.16, 15, 8, 32, 1)"},
        {"actionMosicH", "Fun_MultiBandMatch(\"/i/mb\", \"/o/mb.tif\", 0.0040000000000000001, 0.070000000000000007, "
                         "0.14000000000000001, 5.5, 13, 6, 30, -7, 1)"},
    };
    for (const auto& c : cases) {
        tilestitch.reset();
        trigger(c.action);
        EXPECT_EQ(tilestitch.calls(), std::vector<std::string>{c.call}) << c.action;
    }
    // ImgMosicThread: the file's folders and limits, the window's receiver, 1.0 s.
    tilestitch.reset();
    // Called by name, so it has to be known to the meta-object system; otherwise invokeMethod
    // returns false. Window and caller share a thread, so the call is over when this returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "ImgMosicThread"));
    ASSERT_EQ(tilestitch.count(), 1);
    // ImgDest_GSD is 0.25, the later of the file's two lines. The duration is 1 here and not the
    // file's 2.5.
    EXPECT_EQ(tilestitch.calls()[0], "fnTilestitch(" + hwnd + ", \"/i/t\", \"/o/t.tif\", 0.050000000000000003, 0.25, "
                                     "\"Y1\", \"P1\", \"R1\", 12, 4, 1)");
}

TEST_F(Window, ThreadTestsCallFromTheirThreadsAndMessagesAreAnsweredOnTheWindowsThread)
{
    // Made in the same way as the doubles' thread numbers, so the two can be compared.
    const size_t self = std::hash<std::thread::id>()(std::this_thread::get_id());
    auto setSends = tilestitch.sym<void (*)(int)>("TilestitchDouble_setSends");
    ASSERT_NE(setSends, nullptr);
    // The double's library call now sends three messages before it returns.
    setSends(3);
    // The call each of these messages must lead to: the mosaic is shown again.
    const std::string splice = "spliceSuperpositon(" + q(dynaMosaicPath(dir)) + ", true, 51, " + q(dir) + ")";

    // OverLappImageMosic returns at once; its worker's three 2124 messages are
    // answered one by one on this thread.
    trigger("actionOverLapp");
    // Waiting has to handle events, since the worker's messages are answered on this thread. Three
    // answers alone are not enough: the worker may still be inside its call, and it has to be done
    // before the double is reset.
    ASSERT_TRUE(suitetest::waitUntil([&] { return terrastage.count() == 3 && !window.m_pImageThread->isRunning(); }));
    ASSERT_EQ(tilestitch.count(), 1);
    // This thread passes the file's own duration, 2.5, unlike ImgMosicThread above with the same
    // file.
    EXPECT_EQ(tilestitch.calls()[0], "fnTilestitch(" + hwnd + ", \"/i/t\", \"/o/t.tif\", 0.050000000000000003, 0.25, "
                                     "\"Y1\", \"P1\", \"R1\", 12, 4, 2.5)");
    EXPECT_NE(tilestitch.thread(0), self);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(terrastage.calls()[size_t(i)], splice);
        EXPECT_EQ(terrastage.thread(i), self);
    }

    // MosicImageBaseH waits for its worker: 1.0 s, not the file's 9.
    tilestitch.reset();
    terrastage.reset();
    setSends(1);
    // No waitUntil follows: the slot returns when its worker has ended. The splice checked below
    // is recorded by then, so the wait inside the slot must have handled the worker's message.
    trigger("actionMosicImageBaseH");
    EXPECT_FALSE(window.m_pImageHThread->isRunning());
    // Feather arrives as 7, cut from 7.9, and pitch stands before roll although the file has them
    // the other way round.
    EXPECT_EQ(tilestitch.calls(), std::vector<std::string>{"Fun_ImageMatch(" + hwnd + ", \"/i/m\", \"/o/m.tif\", "
                                                           "0.0047999999999999996, 0.059999999999999998, 0.12, \"Y2\", "
                                                           "\"P2\", \"R2\", 8.8000000000000007, 11, 3, 7, 1)"});
    EXPECT_EQ(terrastage.calls(), std::vector<std::string>{splice});

    // DinaInputImageOverLapp: the three sample frames, 32 bits a pixel.
    QDir().mkpath(QString::fromStdString(dir + "/sample"));
    // Widths of 4, 5 and 6 tell the frames apart in the records, so a wrong order or a frame sent
    // twice shows.
    for (int i = 0; i < kDynaSampleCount; ++i) {
        QImage img(4 + i, 3, QImage::Format_RGB32);
        img.fill(qRgb(200, 100, 50));
        // PNG is lossless, so the colour comes back as exactly 200, 100, 50. The format is named
        // and does not depend on the path's ending.
        ASSERT_TRUE(img.save(QString::fromStdString(dynaSampleImage(dir, i).file), "PNG"));
    }
    tilestitch.reset();
    terrastage.reset();
    trigger("actionDinaInputImageOverLapp");
    const std::vector<std::string> frames = tilestitch.calls();
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const DynaSampleImage s = dynaSampleImage(dir, i);
        char pose[200];
        // The same 17 digits as the doubles print. The computed coordinates can then be compared
        // as text without a tolerance.
        std::snprintf(pose, sizeof pose, "%.17g, %.17g", s.longitude, s.latitude);
        // "200/100/50/255" is the first pixel as the library sees it, red first and with 255 as
        // the fourth byte.
        EXPECT_EQ(frames[size_t(i)], "ImageMosaic_Kernel(" + hwnd + ", \"200/100/50/255\", " + std::to_string(4 + i) +
                                         ", 3, 4, " + pose + ", 150, 0, 90, 0, " + q(dynaMosaicPath(dir)) +
                                         ", 9, 0.0034156579999999998, 0.0218, 0.10000000000000001, 20, 20, 20)");
    }
    // setSends(1) still holds, so each of the three frames brings one message and one splice.
    EXPECT_EQ(terrastage.count(), 3);
}

TEST(Pixels, FramesAreCopiedRedGreenBlueFourth)
{
    const QString file = suitetest::freshDir("pixels") + "/two.png";
    // The four values of a pixel all differ, and so do the two pixels. Swapped red and blue or a
    // wrong pixel order would show.
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(30, 20, 10, 255)); // stored as the bytes 10, 20, 30, 255
    img.setPixel(1, 0, qRgba(60, 50, 40, 255));
    ASSERT_TRUE(img.save(file));
    int w = 0, h = 0;
    const std::string b = rgbxPixels(file, &w, &h);
    // Compared as unsigned char, because 255 held in a plain char can be negative.
    EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.end()), std::vector<unsigned char>({30, 20, 10, 255, 60, 50, 40, 255}));
    EXPECT_EQ(rgbxPixels(file + ".missing", &w, &h), "");
    // The sizes were 2 and 1 from the call before, which would give 21. Zero shows that a failed
    // read clears both instead of leaving the old ones.
    EXPECT_EQ(w * 10 + h, 0);
}

TEST_F(Window, TerrastageTestsPassTheirSampleArguments)
{
    const std::string d = q(dir);
    const std::string frameArgs = hwnd + ", \"000789\", 120.27610300000001, 36.268442, 150, 30, 0, 0, 5420, 3560, "
                                         "0.050000000000000003, true";
    // The expected calls for each action in their order. An empty list means that the action must
    // not call the library at all.
    const struct
    {
        const char* action;
        std::vector<std::string> calls;
    } cases[] = {
        {"actionhuaxian", {"setRegionalMode(" + hwnd + ")"}},
        {"actionqingchu", {"romoveRegionalMode()"}},
        {"actionhuahangji", {"setAirlineMode(" + hwnd + ")"}},
        {"actionqingchuhangji", {"removeAirlineMode()"}},
        {"actionMeasureLine", {"openRanging(" + d + ")"}},
        {"actionQuickLocal", {"Quick_Local(120.27610300000001, 36.268442)"}},
        {"actionShowCompass", {"Earth_Compass(" + d + ", 500, 500)"}},
        {"actionShowScale_2", {"Create_scane(" + d + ")"}},
        {"actionLocalLayer", {"LoadLocalMap(" + q(localLayerPath(dir)) + ", true, 51, " + d + ")"}},
        {"actionHideLocalLayer", {"LoadLocalMap(" + q(localLayerPath(dir)) + ", false, 51, " + d + ")"}},
        {"actionDeleteLocalLayer", {"DeleteLocalIma(" + q(localLayerImagePath(dir)) + ")"}},
        {"actionMosicLayer", {"spliceSuperpositon(" + q(dynaMosaicPath(dir)) + ", true, 51, " + d + ")"}},
        {"actionHideMosicLayer", {"spliceSuperpositon(" + q(dynaMosaicPath(dir)) + ", false, 51, " + d + ")"}},
        {"actionDeleteMosciLayer", {"DeleteSuperpositon(" + q(dynaMosaicPath(dir)) + ")"}},
        {"actionassistLayer", {"LoadSpliceMarkLayers(" + frameArgs + ")"}},
        {"actionDeleteSingleOverLapp", {"deleteassitlay(\"000789\")"}},
        {"actionDeleteOverLappLayer", {"deleteAllAssitlay()"}},
        {"actionInterNetLayer", {"LoadOnlineMap(true)"}},
        {"actionCloseOnlineLayer", {"LoadOnlineMap(false)"}},
        {"actionClearPtsLines", {"removeTrack(\"00001\")", "removeTrack(\"00002\")", "removeTrack(\"plane\")"}},
        {"actionGISInitalEarth", {}},
        {"actionduihuakuangceshi", {}},
    };
    for (const auto& c : cases) {
        terrastage.reset();
        trigger(c.action);
        EXPECT_EQ(terrastage.calls(), c.calls) << c.action;
    }
    // Left behind by actionClearPtsLines in the table above.
    EXPECT_EQ(window.m_pWaitThread->m_nStep, -1);
    // No box means that each entry named by these actions was found in the double.
    EXPECT_TRUE(notices().isEmpty()) << notices().join("\n").toStdString();

    // Fifty mark points from the paced thread, and fifty removed.
    terrastage.reset();
    // Returns when the paced thread has ended, so the records can be read at once.
    trigger("actionDrawMakePoints");
    std::vector<std::string> marks = terrastage.calls();
    ASSERT_EQ(marks.size(), 50u);
    // The coordinates are floats printed with nine digits: 120.2761 is exact to that length, while
    // the last point shows the rounding as 122.726097 for 122.7261.
    EXPECT_EQ(marks[0], "addTargetPoint(" + hwnd + ", \"1\", \"0011\", \"01\", 120.2761, 36.2684402, " + d + ")");
    EXPECT_EQ(marks[49], "addTargetPoint(" + hwnd + ", \"50\", \"00150\", \"01\", 122.726097, 38.718441, " + d + ")");
    terrastage.reset();
    trigger("actionClearMarkPoints");
    marks = terrastage.calls();
    ASSERT_EQ(marks.size(), 50u);
    EXPECT_EQ(marks.front(), "removeTargetPoint(\"1\")");
    EXPECT_EQ(marks.back(), "removeTargetPoint(\"50\")");

    // GISInital: the hidden widget's frame size and native window, the folder.
    terrastage.reset();
    // The widget is still hidden, and the slot reads its frame before it resizes it. The 500, 500
    // below is thus the size the widget had already.
    trigger("actionGISInital");
    ASSERT_EQ(terrastage.count(), 1);
    // The first argument is the widget object's address and the fourth its native window. Both are
    // plain numbers in the record and easy to mix up.
    EXPECT_EQ(terrastage.calls()[0], "Initosg(" + std::to_string(uintptr_t(window.m_pEarthWidget.get())) +
                                         ", 500, 500, " + std::to_string(window.m_earthWnd) + ", " + d + ")");
    EXPECT_NE(window.m_earthWnd, 0u);
    EXPECT_TRUE(window.m_pEarthWidget->isVisible());
}

// Sets the step by hand and calls the drawing slot directly, so no thread runs and no time passes.
TEST_F(Window, TrackStepsMoveOnePointEach)
{
    const std::string d = q(dir);
    // Both sides of the change from "00001" to "00002" and the first step of "plane". Step 19 is
    // 9.5 degrees east of the start: 120.276103 + 9.5 prints as 129.776. The double joins id and
    // record with "=".
    const struct
    {
        int step;
        const char* record;
    } cases[] = {{0, "00001=120.276,36.2684,01"},
                 {19, "00001=129.776,36.2684,01"},
                 {20, "00002=120.276,37.2684,01"},
                 {35, "plane=122.026,34.5184"}};
    for (const auto& c : cases) {
        terrastage.reset();
        window.m_pWaitThread->m_nStep = c.step;
        window.dealDone();
        EXPECT_EQ(terrastage.calls(), std::vector<std::string>{"drawMapPoint(\"" + std::string(c.record) + "\", 1, " +
                                                               d + ")"});
    }
}

// The doubles leave out these entries. The binding has to name the missing one in a box, and the
// slot has to return without a call through a null pointer.
TEST_F(Window, EntryPointsTheLibraryLacksAreSaidAndNeverCalled)
{
    const struct
    {
        const char* action;
        const char* entry;
    } cases[] = {{"actionShowAllOverLappLayer", "ShowALLFrame"},
                 {"actionHideAllOverLappLayer", "ShowALLFrame"},
                 {"actionHiedOverLappLayer", "HideSingleFrame"},
                 {"actionShowScale", "Whell_Scoll"}};
    for (const auto& c : cases) {
        // Boxes of the case before would otherwise be counted again, since notices() gives
        // everything since the last clear().
        clicker.clear();
        terrastage.reset();
        trigger(c.action);
        EXPECT_EQ(terrastage.count(), 0) << c.action;
        EXPECT_EQ(notices(), QStringList{QString("提示|Terrastage.dll中没有入口%1").arg(c.entry)}) << c.action;
    }
}

// A library's message box asked for on a worker thread is shown on the
// window's thread, titled "错误"; the worker goes on when it is closed.
TEST_F(Window, LibraryBoxesFromWorkersAreShownOnTheWindowsThread)
{
    auto setBox = tilestitch.sym<void (*)(const char*)>("TilestitchDouble_setBox");
    ASSERT_NE(setBox, nullptr);
    // The handler that brings a library's box to the window's thread. It is process-wide and
    // therefore taken off again below.
    installLibraryMessageBoxes();
    setBox("输入的Pixel_Scale为0，请重新输入");
    trigger("actionOverLapp");
    // The worker stands still until its box is closed, and the box is shown on this thread. The
    // wait must handle events, or neither side would move on.
    EXPECT_TRUE(suitetest::waitUntil([&] { return window.m_pImageThread->isFinished(); }));
    // Cleared because the double outlives this test and would ask for the box again in later ones.
    setBox("");
    compat::SetMessageBoxHandler(nullptr);
    EXPECT_EQ(notices(), QStringList{"错误|输入的Pixel_Scale为0，请重新输入"});
    // (a box is a widget: shown on any other thread it would abort the run)
    EXPECT_EQ(terrastage.count(), 1); // the status message after the box
}

TEST_F(Window, LibraryThatDoesNotLoadIsSaid)
{
    // An empty folder. The fixture still has the doubles loaded from elsewhere, so the final count
    // of 0 also shows that the binding did not fall back on them.
    LibraryBinding::setLibraryFolder(suitetest::freshDir("nolibraries"));
    // One action for each library, so both names are seen in the message.
    for (const char* action : {"actionMutiBand", "actionQuickLocal"}) {
        clicker.clear();
        trigger(action);
        // Fatal, because the first notice is read next.
        ASSERT_EQ(notices().size(), 1) << action;
        // Compared up to the colon, as the rest is the loader's own reason and varies.
        EXPECT_TRUE(notices()[0].startsWith(QString("提示|%1.dll加载失败：")
                                              .arg(action == std::string("actionMutiBand") ? "Tilestitch" : "Terrastage")))
            << notices()[0].toStdString();
    }
    EXPECT_EQ(tilestitch.count() + terrastage.count(), 0);
}

TEST_F(Window, RefusedParameterFilesCallNothing)
{
    // With the slash in front this makes a word of 301 bytes.
    const std::string longFolder(300, 'f');
    const struct
    {
        const char* what;
        const char* file;
        std::string text;
        const char* action;
    } cases[] = {
        {"missing file", "Fun_CaculateIndexImage.cfg", "", "actionCaculateIndexImage"},
        {"missing key", "Fun_MultiBandMatch.cfg", "str_ImageInputFolder /i\nstr_ImageSavePath /o.tif\n", "actionMosicH"},
        {"300-byte path", "fnMuliBandTilestitch.cfg",
         "str_ImageInputFolder /" + longFolder + "\nstr_ImageSavePath /o\nImgSrc_GSD 1\nImgDest_GSD 1\nmax_yaw 1\n"
         "max_pitch 1\nmax_roll 1\n", "actionOverLappMutiBandImage"},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.file;
        // An empty text stands for a missing file. SetUp has written a good one under that name,
        // so it has to be deleted.
        if (c.text.empty())
            std::remove(path.c_str());
        else
            std::ofstream(path, std::ios::binary) << c.text;
        tilestitch.reset();
        // Begun anew for each case, so the one expected line is that of this refusal.
        suitetest::LogCapture log;
        trigger(c.action);
        EXPECT_EQ(tilestitch.count(), 0) << c.what;
        EXPECT_EQ(log.lines().size(), 1) << c.what;
    }
}

// The library's messages carry no text. The window fetches the values through the library's
// getters, which the double fills with what is set here.
TEST_F(Window, LibraryMessagesShowTheGettersResults)
{
    auto setPoint = terrastage.sym<void (*)(const char*, const char*, const char*, float, float, bool, int)>(
        "TerrastageDouble_setPoint");
    auto setArea = terrastage.sym<void (*)(double, int)>("TerrastageDouble_setArea");
    auto setFrame = terrastage.sym<void (*)(const char*)>("TerrastageDouble_setFrame");
    auto send = terrastage.sym<void (*)(HWND__*, unsigned, int)>("TerrastageDouble_sendFromThread");
    auto sent = terrastage.sym<int (*)()>("TerrastageDouble_sent");
    auto join = terrastage.sym<void (*)()>("TerrastageDouble_join");
    // Also null-checks the six functions before any is called, since sym() gives null for a
    // missing one.
    ASSERT_TRUE(setPoint && setArea && setFrame && send && sent && join);

    // A 25-byte id shows cut to the buffer's 19 bytes.
    setPoint("ABCDEFGHIJKLMNOPQRSTUVWXY", "IMG-7", "type-long-x", 120.2761f, 36.268442f, true, 1);
    // An area is set but no length, so message 2025 below reports 0 and 0.
    setArea(1234.5, 8);
    setFrame("000789");
    // The type is cut as well, from "type-long-x" to nine bytes. An empty text means that the
    // message must not bring up a box.
    const struct
    {
        unsigned message;
        QString text;
    } cases[] = {
        {2026, "提示|获取到点的IDABCDEFGHIJKLMNOPQRS\n获取到点的经度120.276\n获取到点的维度36.2684\n点的ImageIdIMG-7\n"
               "点的类型type-long\n当前点是否高亮：1\n当前操作为单击0双击1：1"},
        {2024, "提示|获取到面积1234.5\n获取到点集8"},
        {2025, "提示|获取到长度0\n获取到点集0"},
        {2027, "提示|获取到点的ID000789"},
        {2028, ""},
        {2125, ""},
    };
    for (const auto& c : cases) {
        clicker.clear();
        // Sent from a thread of the double's own, as a library would do it.
        send(window.notifyWindow(), c.message, 1);
        // The sending thread waits until this one has answered, so events are handled first and
        // join() comes after. Joining at once would block both.
        ASSERT_TRUE(suitetest::waitUntil([&] { return sent() == 1; })) << c.message;
        join();
        EXPECT_EQ(notices(), c.text.isEmpty() ? QStringList() : QStringList{c.text}) << c.message;
    }

    // Status messages without a record and with a record too short to hold
    // one, its 4 bytes right before an unreadable page (a reader of the
    // record would fault): answered all the same, nothing read.
    const long page = sysconf(_SC_PAGESIZE);
    // Two pages in a row. The second loses its access rights below, so a read past the end of the
    // first faults instead of passing unnoticed.
    char* pages = static_cast<char*>(mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, size_t(page), PROT_NONE), 0);
    // The last 4 bytes of the readable page, matching the length of 4 given with the message.
    char* shortRecord = pages + page - 4;
    std::memset(shortRecord, 0x11, 4);
    for (LPARAM record : {LPARAM(0), LPARAM(reinterpret_cast<intptr_t>(shortRecord))}) {
        terrastage.reset();
        // Sent on the window's own thread, so it is answered before the call returns and the
        // record can be checked straight away.
        SendMessageA(window.notifyWindow(), 2424, 4, record);
        EXPECT_EQ(terrastage.calls(), std::vector<std::string>{"spliceSuperpositon(" + q(dynaMosaicPath(dir)) +
                                                               ", true, 51, " + q(dir) + ")"});
    }
    munmap(pages, size_t(2 * page));
}

// The pacing thread counts on from run to run until the count is reset, and
// sleeps through its steps (a busy clock would burn a core for each second).
TEST(Pacing, StepsCountOnAcrossRunsAndSleep)
{
    CWatiThread pacer;
    // One step a run, so each run must add exactly one entry to `seen`.
    pacer.m_nSteps = 1;
    QList<int> seen;
    // Without a receiver object the lambda runs on the thread that emits the signal. `seen` is
    // thus written there and has no lock.
    QObject::connect(&pacer, &CWatiThread::idDone, [&] { seen << pacer.m_nStep; });
    // Process time counts the CPU use of all threads, the pacer's included. The monotonic clock is
    // not moved by changes of the system time.
    timespec cpu0{}, cpu1{}, wall0{}, wall1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    clock_gettime(CLOCK_MONOTONIC, &wall0);
    for (int run = 0; run < 3; ++run) {
        if (run == 2)
            pacer.m_nStep = -1; // what "ClearPtsLines" does
        pacer.start();
        // isFinished() is asked first on purpose: `seen` is read only once the writing thread has
        // ended.
        ASSERT_TRUE(suitetest::waitUntil([&] { return pacer.isFinished() && seen.size() == run + 1; }, 10000));
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    clock_gettime(CLOCK_MONOTONIC, &wall1);
    // The count begins at 0, the second run goes on with 1, and the reset to -1 before the third
    // makes it 0 again.
    EXPECT_EQ(seen, QList<int>({0, 1, 0}));
    const double cpu = double(cpu1.tv_sec - cpu0.tv_sec) + 1e-9 * double(cpu1.tv_nsec - cpu0.tv_nsec);
    const double wall = double(wall1.tv_sec - wall0.tv_sec) + 1e-9 * double(wall1.tv_nsec - wall0.tv_nsec);
    // A pacer that spins would use about as much CPU time as wall time. Half leaves room for the
    // test's own waiting.
    EXPECT_LT(cpu, wall / 2) << "cpu " << cpu << " s in " << wall << " s";
}
