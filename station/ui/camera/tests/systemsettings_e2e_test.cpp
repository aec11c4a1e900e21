// The system settings page in the real program: Skylook started as its own
// process on the test's display, logged in and driven through the X server
// (xdotool) as an operator does. A stored change of the local network
// configuration ends the program with the status 999 (231 on Linux); a
// change the database refuses is said and the station keeps running.
#include "mainwindow.h"
#include "skylookstation.h"
#include "systemsetwidget.h"
#include "testsupport.h"

#include <QScreen>
#include <QToolButton>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using suitetest::waitUntil;

namespace {

const char* kPassword = "Tr1al-pass";

QString run(const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(args.first(), args.mid(1));
    const bool done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

bool xdo(const QStringList& args)
{
    bool ok = false;
    run(QStringList{"xdotool"} + args, &ok);
    return ok;
}

class Skylook
{
public:
    explicit Skylook(const QString& name) : base(suitetest::freshDir(name)) { QDir().mkpath(base + "/home"); }
    ~Skylook()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    bool makeDatabase()
    {
        qputenv("SKYLOOK_ADMIN_PASSWORD", kPassword);
        bool ok = false;
        run({"bash", suitetest::sourceDir() + "/scripts/make-station-db.sh", "--port",
             QString::number(suitetest::freePort()), "--file-port", QString::number(suitetest::freePort()),
             "--media-port", "45125", base, "admin"}, &ok);
        qunsetenv("SKYLOOK_ADMIN_PASSWORD");
        return ok;
    }

    QString sql(const QString& statement)
    {
        return run({"sqlite3", base + "/VXQData.db", statement});
    }

    QString log() const
    {
        const QStringList logs = QDir(base + "/Log").entryList({"*.log"});
        QFile f(base + "/Log/" + logs.value(0));
        return !logs.isEmpty() && f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Starts the program, types the password into the login page and waits
    // for the main window.
    bool startAndLogIn()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SKYLOOK_HOME", base);
        env.insert("SKYLOOK_AUTO_ANSWER", "1");
        env.insert("HOME", base + "/home");
        env.insert("MESA_SHADER_CACHE_DISABLE", "true");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/Skylook", QStringList());
        if (!process.waitForStarted(10000))
            return false;
        const QString login = SkylookStation::findWindows({"--name", QStringLiteral("平台登录")}).value(0);
        if (login.isEmpty())
            ADD_FAILURE() << "no login window";
        if (login.isEmpty() || !xdo({"windowfocus", "--sync", login})
            || !xdo({"mousemove", "--sync", "--window", login, "218", "211", "click", "1"})
            || !xdo({"type", "--delay", "20", kPassword}) || !xdo({"key", "Return"}))
            return false;
        if (!waitUntil([&] { return log().contains("login success:"); }, 20000)) {
            ADD_FAILURE() << "no login";
            return false;
        }
        window = SkylookStation::findWindows({"--name", "MainWindow"}).value(0);
        return !window.isEmpty();
    }

    // A click at a point of the main window.
    bool click(QPoint at)
    {
        return xdo({"mousemove", "--sync", "--window", window, QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }

    // The same window in this process, on the same screen, tells where the
    // controls are: "系统配置" and the local page's first field.
    void locateControls()
    {
        qputenv("SKYLOOK_HOME", base.toUtf8());
        MainWindow replica;
        // At the program's place and size: it fills the screen.
        replica.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        replica.show();
        suitetest::spin(300);
        QToolButton* sys = replica.toolButton("toolButton_Sys");
        sysButton = sys->mapTo(&replica, sys->rect().center());
        sys->click();
        suitetest::spin(500);
        QWidget* ip = replica.systemPage()->findChild<QWidget*>("lineEdit");
        localIp = ip->mapTo(&replica, ip->rect().center());
        replica.hide();
    }

    // The operator opens "系统配置", sets the video port of the local page
    // and presses its "确认" (reached by the keyboard, below the fold).
    bool changeVideoPort(const QString& port)
    {
        locateControls();
        if (!click(sysButton))
            return false;
        suitetest::spin(2000); // the page shows, also on a busy machine
        return click(localIp) && xdo({"key", "ctrl+a"}) && xdo({"type", "127.0.0.1"})
               && xdo({"key", "Tab", "Tab", "Tab", "Tab", "ctrl+a"}) && xdo({"type", port})
               && xdo({"key", "Tab", "space"});
    }

    const QString base;
    QString window;
    QPoint sysButton, localIp;
    QProcess process;
};

} // namespace

TEST(SystemSettingsEndToEnd, StoredLocalConfigurationEndsTheProgramWith999)
{
    Skylook station("e2e-local");
    ASSERT_TRUE(station.makeDatabase());
    ASSERT_TRUE(station.startAndLogIn()) << station.log().toStdString();
    ASSERT_TRUE(station.changeVideoPort("47000"));
    ASSERT_TRUE(waitUntil([&] { return station.process.state() == QProcess::NotRunning; }, 30000))
        << station.log().right(2000).toStdString();
    EXPECT_EQ(station.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.process.exitCode(), 999 & 0xFF);
    EXPECT_EQ(station.sql("select LocalIP, NetIP, MediaPort from LOCAL_INFO_T;"), "127.0.0.1||47000");
    const QString log = station.log();
    EXPECT_TRUE(log.contains(QStringLiteral("MyMessageBox answered 1 \"本地配置\" \"本地配置更新成功,请手动重启软件加载应用！\"")))
        << log.toStdString();
    EXPECT_TRUE(log.contains("-------distroy_all end!!!-------")) << "the usual orderly end";
}

TEST(SystemSettingsEndToEnd, RefusedWriteIsSaidAndTheStationRuns)
{
    Skylook station("e2e-local-refused");
    ASSERT_TRUE(station.makeDatabase());
    station.sql("CREATE TRIGGER no_local BEFORE UPDATE ON LOCAL_INFO_T BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ASSERT_TRUE(station.startAndLogIn()) << station.log().toStdString();
    ASSERT_TRUE(station.changeVideoPort("47000"));
    ASSERT_TRUE(waitUntil([&] { return station.log().contains(QStringLiteral("本地配置更新失败！")); }, 10000))
        << station.log().right(2000).toStdString();
    suitetest::spin(2000);
    EXPECT_EQ(station.process.state(), QProcess::Running);
    EXPECT_EQ(station.sql("select MediaPort from LOCAL_INFO_T;"), "45125");
    station.process.terminate();
    ASSERT_TRUE(waitUntil([&] { return station.process.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(station.process.exitCode(), 0);
}
