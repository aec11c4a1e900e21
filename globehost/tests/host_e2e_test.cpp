// globehost as its own process under Xvfb, driven as a user drives it: its
// settings file in its base folder names the demo data and a MariaDB server;
// a click on a tool button starts the tool (console lines, a magenta mark on
// the globe read back from the screen), hot keys start commands, Ctrl+Q
// quits cleanly, and the database password shows nowhere.
#include "demodata.h"
#include "localmariadb.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>

namespace {

LocalMariaDb* const g_db = LocalMariaDb::environment();

QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of exactly this colour, and their bounding box.
int countColour(const QImage& image, QRgb colour, QRect* box = nullptr)
{
    int n = 0;
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                ++n;
                r |= QRect(x, y, 1, 1);
            }
    }
    if (box)
        *box = r;
    return n;
}

bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

class HostProcess
{
public:
    QProcess process;
    QString out, err;

    bool waitForLine(const QString& line, int ms = 60000)
    {
        return suitetest::waitUntil([&] {
            read();
            return out.split('\n').contains(line) || process.state() == QProcess::NotRunning;
        }, ms) && out.split('\n').contains(line);
    }
    void read()
    {
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
    }
};

} // namespace

TEST(GlobehostEndToEnd, ClickHotKeysDatabaseAndCleanExit)
{
    ASSERT_TRUE(g_db->running());
    const QString database = LocalMariaDb::databaseFor();
    bool ok = false;
    g_db->query("CREATE DATABASE " + database, &ok);
    ASSERT_TRUE(ok);

    const QString base = suitetest::freshDir("globehost");
    ASSERT_TRUE(hosttest::makeDemoData(base + "/data"));
    {
        QSettings ini(base + "/globehost.ini", QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        ini.setValue("paths/data", "data"); // relative to the settings file
        ini.setValue("user/name", "测试员");
        ini.setValue("database/host", g_db->host());
        ini.setValue("database/port", g_db->port());
        ini.setValue("database/name", database);
        ini.setValue("database/user", g_db->adminUser());
        ini.setValue("database/password", g_db->adminPassword());
        ini.setValue("hotkeys/F5", "2 z");
        ini.setValue("hotkeys/F6", "nope 1");
    }

    HostProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLOBEHOST_HOME", base);
    host.process.setProcessEnvironment(env);
    host.process.setWorkingDirectory(base);
    host.process.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/globehost",
                       {"--plugins", qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/testplugins", "-geometry",
                        "1100x800+0+0"});
    ASSERT_TRUE(host.process.waitForStarted());
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.out.toStdString() << host.err.toStdString();
    EXPECT_TRUE(host.out.contains("提示：数据库已连接：admin@127.0.0.1:")) << host.out.toStdString();
    EXPECT_TRUE(host.out.contains("提示：地球已启动，数据目录：" + base + "/data"));
    EXPECT_TRUE(host.out.contains("坐标系=WGS 84 数据库=有 地球=有"));
    EXPECT_TRUE(host.out.contains("用户=测试员"));
    EXPECT_TRUE(host.out.contains("错误：插件 libTestBroken.so 加载失败："));
    // The plug-ins' shared tables were made in the fresh database.
    EXPECT_TRUE(host.out.contains("提示：数据库表已就绪：8 个脚本，")) << host.out.toStdString();
    EXPECT_EQ(g_db->query("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + database +
                          "' AND TABLE_NAME IN ('jk_result','airport_info','pc_users','bookmark','stationitem')"),
              QStringList{"5"});

    // The user finds the green tool button and clicks it.
    QRect button;
    ASSERT_TRUE(suitetest::waitUntil([&] { return countColour(screen(), qRgb(0, 255, 0), &button) >= 32 * 32; }, 20000));
    EXPECT_EQ(countColour(screen(), qRgb(255, 0, 255)), 0);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(button.center().x()), QString::number(button.center().y()),
                         "click", "1"}));
    ASSERT_TRUE(host.waitForLine("命令：10 a 标记A")) << host.out.toStdString();
    ASSERT_TRUE(host.waitForLine("提示：激活 10 a"));
    QRect mark;
    EXPECT_TRUE(suitetest::waitUntil([&] { return countColour(screen(), qRgb(255, 0, 255), &mark) > 60 * 60; }, 20000))
        << "no magenta mark on the globe";
    EXPECT_GT(mark.width(), 60);

    // Hot keys, typed on the keyboard.
    ASSERT_TRUE(xdotool({"key", "F5"}));
    EXPECT_TRUE(host.waitForLine("数据库：admin@127.0.0.1 " + database)) << host.out.toStdString();
    ASSERT_TRUE(xdotool({"key", "F6"}));
    EXPECT_TRUE(host.waitForLine("错误：无效的命令 \"nope 1\""));

    ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
    ASSERT_TRUE(host.process.waitForFinished(60000));
    host.read();
    EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process.exitCode(), 0) << host.err.toStdString();
    EXPECT_FALSE(host.out.contains(g_db->adminPassword()));
    EXPECT_FALSE(host.err.contains(g_db->adminPassword()));
}

// Started as the README starts it, on the demo data as its script makes it,
// with no settings file: it starts clean, without a warning or an error.
TEST(GlobehostEndToEnd, TheReadmeStartIsClean)
{
    const QString base = suitetest::freshDir("readme");
    ASSERT_TRUE(hosttest::makeDemoData(base + "/globe-data"));
    HostProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLOBEHOST_HOME", base); // no globehost.ini there
    host.process.setProcessEnvironment(env);
    host.process.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/globehost",
                       {"--data", base + "/globe-data", "-geometry", "480x360+0+0"});
    ASSERT_TRUE(host.process.waitForStarted());
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.out.toStdString() << host.err.toStdString();
    suitetest::spin(1000);
    ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
    ASSERT_TRUE(host.process.waitForFinished(60000));
    host.read();
    EXPECT_EQ(host.process.exitCode(), 0);
    EXPECT_FALSE(host.out.contains("警告")) << host.out.toStdString();
    EXPECT_FALSE(host.out.contains("错误")) << host.out.toStdString();
    EXPECT_FALSE(host.err.contains("distance.xml")) << host.err.toStdString();
}

// A settings file naming a database the server does not have: one console
// line says so, no tables are made anywhere, and the host runs on.
TEST(GlobehostEndToEnd, AMissingDatabaseIsOneLineAndTheHostRunsOn)
{
    ASSERT_TRUE(g_db->running());
    const QString missing = LocalMariaDb::databaseFor();
    const QString base = suitetest::freshDir("missingdb");
    ASSERT_TRUE(hosttest::makeDemoData(base + "/data"));
    {
        QSettings ini(base + "/globehost.ini", QSettings::IniFormat);
        ini.setValue("paths/data", "data");
        ini.setValue("database/host", g_db->host());
        ini.setValue("database/port", g_db->port());
        ini.setValue("database/name", missing);
        ini.setValue("database/user", g_db->adminUser());
        ini.setValue("database/password", g_db->adminPassword());
    }
    HostProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLOBEHOST_HOME", base);
    host.process.setProcessEnvironment(env);
    host.process.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/globehost", {"-geometry", "480x360+0+0"});
    ASSERT_TRUE(host.process.waitForStarted());
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.out.toStdString() << host.err.toStdString();
    const QStringList lines = host.out.split('\n').filter("数据库");
    ASSERT_EQ(lines.size(), 1) << host.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("警告：数据库连接失败：admin@127.0.0.1:")) << lines[0].toStdString();
    EXPECT_EQ(g_db->query("SHOW DATABASES LIKE '" + missing + "'"), QStringList());
    suitetest::spin(500);
    ASSERT_EQ(host.process.state(), QProcess::Running);
    ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
    ASSERT_TRUE(host.process.waitForFinished(60000));
    EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process.exitCode(), 0);
}
