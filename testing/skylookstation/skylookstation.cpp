#include "skylookstation.h"

#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QWidget>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

using suitetest::waitUntil;

bool SkylookStation::run(const QString& program, const QStringList& args, QString* out)
{
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = QString::fromLocal8Bit(p.readAll()).trimmed();
    return ok;
}

QStringList SkylookStation::findWindows(const QStringList& criteria, int timeoutMs)
{
    static const QRegularExpression windowId("^\\d+$");
    QElapsedTimer clock;
    clock.start();
    do {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start("xdotool", QStringList{"search", "--onlyvisible"} + criteria);
        if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
            const QStringList ids = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            if (!ids.isEmpty() && std::all_of(ids.begin(), ids.end(), [](const QString& id) {
                    return windowId.match(id.trimmed()).hasMatch();
                })) {
                QStringList trimmed;
                for (const QString& id : ids)
                    trimmed << id.trimmed();
                return trimmed;
            }
        }
        suitetest::spin(100);
    } while (clock.elapsed() < timeoutMs);
    return {};
}

QSize SkylookStation::windowSize(const QString& window)
{
    QString g;
    run("xdotool", {"getwindowgeometry", "--shell", window}, &g);
    return QSize(QRegularExpression("WIDTH=(\\d+)").match(g).captured(1).toInt(),
                 QRegularExpression("HEIGHT=(\\d+)").match(g).captured(1).toInt());
}

bool SkylookStation::clickAt(const QString& window, QPoint at, int button)
{
    return run("xdotool", {"mousemove", "--sync", "--window", window, QString::number(at.x()), QString::number(at.y()),
                           "click", QString::number(button)});
}

bool SkylookStation::wheelToEnd(const QString& window, QPoint at, int button)
{
    // "mousemove --sync" waits for the pointer to leave where it is, up to
    // 15 s when it is there already (a second turn of the wheel at the same
    // point): then the pointer is left as it is.
    QString where, geometry;
    run("xdotool", {"getmouselocation", "--shell"}, &where);
    run("xdotool", {"getwindowgeometry", "--shell", window}, &geometry);
    auto value = [](const QString& shell, const char* name) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(?m)^%1=(-?\\d+)$").arg(name)).match(shell);
        return m.hasMatch() ? m.captured(1).toInt() : INT_MIN;
    };
    const bool there = value(geometry, "X") != INT_MIN && value(where, "X") == value(geometry, "X") + at.x()
                       && value(where, "Y") == value(geometry, "Y") + at.y();
    return (there
            || run("xdotool",
                   {"mousemove", "--sync", "--window", window, QString::number(at.x()), QString::number(at.y())}))
        && run("xdotool", {"click", "--repeat", "60", "--delay", "10", QString::number(button)});
}

QPoint SkylookStation::centreIn(QWidget* widget, QWidget* top) { return widget->mapTo(top, widget->rect().center()); }

SkylookStation::SkylookStation(const QString& name, const QString& password)
    : base(suitetest::freshDir(name)), home(base + "/home"), password(password), cmdPort(suitetest::freePort()),
      filePort(suitetest::freePort()), mediaPort(suitetest::freePort())
{
    QDir().mkpath(home);
}

SkylookStation::~SkylookStation()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool SkylookStation::makeDatabase(const QList<Camera>& cameras)
{
    qputenv("SKYLOOK_ADMIN_PASSWORD", password.toUtf8());
    const bool made = run("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", "--port",
                                   QString::number(cmdPort), "--file-port", QString::number(filePort),
                                   "--media-port", QString::number(mediaPort), base, "admin"});
    qunsetenv("SKYLOOK_ADMIN_PASSWORD");
    if (!made)
        return false;
    for (const Camera& c : cameras) {
        const QString sql = QStringLiteral("insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, "
                                           "CamPw, CamPlace, CamLon, CamLat) values ('%1','%1','%2','4','%3','root','',"
                                           "'%4',%5,%6);")
                                .arg(c.sn, c.name, c.ip, c.place)
                                .arg(c.lon)
                                .arg(c.lat);
        if (!run("sqlite3", {base + "/VXQData.db", sql}))
            return false;
    }
    return true;
}

QString SkylookStation::query(const QString& sql) const
{
    QString out;
    run("sqlite3", {base + "/VXQData.db", sql}, &out);
    return out;
}

bool SkylookStation::writeSettings(const QByteArray& text)
{
    QFile f(base + "/config.dll");
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

void SkylookStation::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SKYLOOK_HOME", base);
    env.insert("SKYLOOK_AUTO_ANSWER", "1");
    // A home of its own, to see that the program writes nothing there.
    env.insert("HOME", home);
    // The harness turns the web engine's sandbox off for every test; the
    // program started as its operator starts it has to manage without that.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "SKYLOOK_KEY_FILE",
                            "QT_LOGGING_RULES", "QTWEBENGINE_DISABLE_SANDBOX"})
        env.remove(var);
    // The GL driver's own shader cache is the driver's, not the program's.
    env.insert("MESA_SHADER_CACHE_DISABLE", "true");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/Skylook", QStringList());
}

QString SkylookStation::log() const
{
    const QStringList logs = QDir(base + "/Log").entryList({"*.log"});
    if (logs.isEmpty())
        return {};
    QFile f(base + "/Log/" + logs.first());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int SkylookStation::logLines() const { return log().count(QLatin1Char('\n')); }

bool SkylookStation::logHas(const QString& text, int timeoutMs) const
{
    return waitUntil([&] { return log().contains(text); }, timeoutMs);
}

bool SkylookStation::finished(int timeoutMs)
{
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

bool SkylookStation::startAndLogIn(QString* why)
{
    start();
    if (!process.waitForStarted(10000)) {
        *why = "the program did not start";
        return false;
    }
    if (!typeLogin(why))
        return false;
    if (!logHas("login success:") || !logHas(QStringLiteral("[TcpServer]---listen sucess %1 ").arg(cmdPort))) {
        *why = "no login: " + log().right(2000);
        return false;
    }
    return true;
}

bool SkylookStation::typeLogin(QString* why)
{
    const QString id = findWindows({"--name", QStringLiteral("平台登录")}).value(0);
    if (id.isEmpty()) {
        *why = "no login window";
        return false;
    }
    QString out;
    // The password field: right of its icon, in the second row of the page.
    if (!run("xdotool", {"windowfocus", "--sync", id}, &out)
        || !run("xdotool", {"mousemove", "--sync", "--window", id, "218", "211", "click", "1"}, &out)
        || !run("xdotool", {"type", "--delay", "20", password}, &out) || !run("xdotool", {"key", "Return"}, &out)) {
        *why = "xdotool: " + out;
        return false;
    }
    return true;
}

QString SkylookStation::mainWindow(int* width, QString* why)
{
    // By its title: right after the login the login page can still be the
    // program's widest window, and it goes away.
    QString id;
    int w = 0;
    for (const QString& candidate : findWindows({"--name", "^MainWindow$"})) {
        const int cw = windowSize(candidate).width();
        if (cw > w) {
            w = cw;
            id = candidate;
        }
    }
    if (id.isEmpty() && why)
        *why = "no main window";
    if (width)
        *width = w;
    return id;
}

QString SkylookStation::windowNamed(const QString& title) const
{
    return findWindows({"--name", QStringLiteral("^%1$").arg(title)}, 10000).value(0);
}

bool SkylookStation::clickExit(QString* why)
{
    int w = 0;
    const QString id = mainWindow(&w, why);
    // The button is 25 x 25 at the right end of the 40-pixel title bar.
    if (id.isEmpty() || w <= 0 || !clickAt(id, {w - 22, 21})) {
        *why = "exit click";
        return false;
    }
    return true;
}

QStringList SkylookStation::filesInHome() const
{
    QStringList out;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(home.size());
    return out;
}
