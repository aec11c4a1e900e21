// The data page end to end: the real Skylook as its own process on the
// test's display, logged in through the X server, with a save folder of two
// cameras and three capture groups; the operator opens the data page and
// presses "运算与渲染" by real clicks, the NDVI worker writes the product,
// and the exit button ends the program.
//
// Where to click is read from a window of the same class built in this
// process on the same screen: same code, same layout.
#include "datawidget.h"
#include "mainwindow.h"
#include "savefolder.h"
#include "skylookstation.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

using suitetest::waitUntil;

namespace {

const char* kPassword = "Tr1al-pass";

bool run(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = QString::fromLocal8Bit(p.readAll()).trimmed();
    return ok;
}

QString log(const QString& base)
{
    const QStringList logs = QDir(base + "/Log").entryList({"*.log"});
    QFile f(base + "/Log/" + logs.value(0));
    return !logs.isEmpty() && f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The widest visible window of the program: its main window.
QString mainWindowId()
{
    QString best;
    int width = 0;
    for (const QString& id : SkylookStation::findWindows({"--class", "Skylook"})) {
        QString g;
        run("xdotool", {"getwindowgeometry", "--shell", id}, &g);
        const int w = QRegularExpression("WIDTH=(\\d+)").match(g).captured(1).toInt();
        if (w > width) {
            width = w;
            best = id;
        }
    }
    return best;
}

bool clickAt(const QString& window, const QPoint& at)
{
    return run("xdotool", {"mousemove", "--sync", "--window", window, QString::number(at.x()),
                           QString::number(at.y()), "click", "1"});
}

QPoint centreIn(QWidget* w, QWidget* window) { return w->mapTo(window, w->rect().center()); }

} // namespace

TEST(DataPageEndToEnd, NdviOfTheOpenGroupByRealClicks)
{
    const QString base = suitetest::freshDir("e2e-data");
    qputenv("SKYLOOK_ADMIN_PASSWORD", kPassword);
    ASSERT_TRUE(run("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", "--port",
                             QString::number(suitetest::freePort()), "--file-port", QString::number(suitetest::freePort()),
                             "--media-port", QString::number(suitetest::freePort()), base, "admin"}));
    qunsetenv("SKYLOOK_ADMIN_PASSWORD");
    const QString db = base + "/VXQData.db";
    QStringList sql{"insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamPlace, CamLon, CamLat, "
                    "Radiance1, Radiance2, Radiance3, Radiance4) values ('SKY00000001','1','north field','4',"
                    "'127.0.0.1','plot A',116.3,39.9,20000,21000,19000,20500);"};
    for (const char* band : {"660nm", "720nm", "840nm"})
        sql << QStringLiteral("insert into CAMERA_IMAGEREGISTRATION_T values ('SKY00000001','%1',1,0,0,0,1,0,0,0,1);")
                   .arg(band);
    for (const QString& s : sql)
        ASSERT_TRUE(run("sqlite3", {db, s}));
    // The station's save folder (HIGHT_INFO_T) is <base>/pictures.
    QString error;
    ASSERT_EQ(savefolder::make(base + "/pictures", {"--width", "40", "--height", "30"}, &error).size(), 6)
        << error.toStdString();

    QProcess skylook;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SKYLOOK_HOME", base);
    env.insert("SKYLOOK_AUTO_ANSWER", "1");
    env.insert("HOME", base + "/home");
    env.insert("MESA_SHADER_CACHE_DISABLE", "true");
    skylook.setProcessEnvironment(env);
    skylook.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/Skylook", QStringList());
    ASSERT_TRUE(skylook.waitForStarted(10000));
    const QString login = SkylookStation::findWindows({"--name", QStringLiteral("平台登录")}).value(0);
    ASSERT_FALSE(login.isEmpty()) << "no login window";
    ASSERT_TRUE(run("xdotool", {"windowfocus", "--sync", login}));
    ASSERT_TRUE(run("xdotool", {"mousemove", "--sync", "--window", login, "218", "211", "click", "1"}));
    ASSERT_TRUE(run("xdotool", {"type", "--delay", "20", QString::fromLatin1(kPassword)}));
    ASSERT_TRUE(run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return log(base).contains("login success:"); }, 20000)) << log(base).toStdString();

    // The same window here, on the same screen, tells where its controls are
    // (its own files go to the station's base folder too).
    qputenv("SKYLOOK_HOME", base.toUtf8());
    MainWindow replica;
    replica.showMaximized();
    replica.toolButton("toolButton_Data")->click();
    replica.dataPage()->setClientRootDir(base + "/pictures");
    suitetest::spin(500);
    const QPoint dataButton = centreIn(replica.toolButton("toolButton_Data"), &replica);
    const QPoint computeButton = centreIn(replica.dataPage()->computeButton(), &replica);
    ASSERT_EQ(replica.dataPage()->groupList()->count(), 3);
    replica.hide();

    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = mainWindowId()).isEmpty(); }, 20000));
    suitetest::spin(500);
    ASSERT_TRUE(clickAt(window, dataButton));
    ASSERT_TRUE(waitUntil([&] { return log(base).contains("slotOnCheckCameraWeatherOrNotDoGreyboardAndCorrectArrayComputer 1>>>"); },
                          10000))
        << "the data page opened the camera folder";
    ASSERT_TRUE(clickAt(window, computeButton));
    const QString product = base + "/pictures/north field/2024-05-06-10-00-00/SKY00000001_IMG_0001_NDVI.jpg";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(product) && QFileInfo::exists(product.left(product.size() - 3) + "tif"); },
                          60000))
        << log(base).right(3000).toStdString();
    // Only the one group was computed.
    EXPECT_FALSE(QFileInfo::exists(base + "/pictures/north field/2024-05-07-10-00-00/SKY00000001_IMG_0001_NDVI.jpg"));

    suitetest::spin(1000);
    // The exit button: 25 x 25 at the right end of the 40-pixel title bar.
    QString geometry;
    run("xdotool", {"getwindowgeometry", "--shell", window}, &geometry);
    const int width = QRegularExpression("WIDTH=(\\d+)").match(geometry).captured(1).toInt();
    ASSERT_EQ(width, replica.width()) << "the replica has the program's layout";
    ASSERT_TRUE(clickAt(window, {width - 22, 21}));
    ASSERT_TRUE(waitUntil([&] { return skylook.state() == QProcess::NotRunning; }, 30000))
        << log(base).right(3000).toStdString();
    EXPECT_EQ(skylook.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(skylook.exitCode(), 0);
    const QString text = log(base);
    EXPECT_FALSE(text.contains("[Fatal]")) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("未配准"))) << "the camera's registration was read";
}
