#include "skylookstation.h"

#include "boxbuttons.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QScreen>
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

namespace {

// A string as the program's log quotes it (QDebug: "\"", "\\", "\n", "\uXXXX"),
// back to its text.
QString unquoted(const QString& quoted)
{
    QString out;
    for (int i = 0; i < quoted.size(); ++i) {
        const QChar c = quoted[i];
        if (c != QLatin1Char('\\') || i + 1 == quoted.size()) {
            out += c;
            continue;
        }
        const QChar e = quoted[++i];
        if (e == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (e == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (e == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (e == QLatin1Char('u') && i + 4 < quoted.size()) {
            out += QChar(quoted.mid(i + 1, 4).toUShort(nullptr, 16));
            i += 4;
        } else
            out += e;
    }
    return out;
}

const QString kQuoted = QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"");

// The boxes the log says were shown, in order, each with where its line ends.
struct ShownBox
{
    SkylookStation::Box box;
    int end = 0;
};
QList<ShownBox> shownBoxes(const QString& log)
{
    static const QRegularExpression shown(QStringLiteral("MyMessageBox shown %1 %1 (-?\\d+)").arg(kQuoted));
    QList<ShownBox> out;
    for (auto it = shown.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ShownBox s;
        s.box.title = unquoted(m.captured(1));
        s.box.text = unquoted(m.captured(2));
        s.box.type = m.captured(3).toInt();
        s.end = m.capturedEnd();
        out << s;
    }
    return out;
}

// The buttons a box of this type shows, from the left, and their faces:
// 'O' orange ("取消", "返回"), 'G' green ("确定").
QStringList buttonsOfType(int type)
{
    switch (type) {
    case 0: return {QStringLiteral("取消"), QStringLiteral("确定")};
    case 1: return {QStringLiteral("确定")};
    case 10: return {QStringLiteral("返回")};
    default: return {QStringLiteral("取消"), QStringLiteral("返回"), QStringLiteral("确定")};
    }
}
QString facesOf(const QStringList& buttons)
{
    QString faces;
    for (const QString& b : buttons)
        faces += b == QStringLiteral("确定") ? QLatin1Char('G') : QLatin1Char('O');
    return faces;
}

// The face colours, also while the pointer is over a button (a gradient
// to a lighter green or a deeper orange).
bool isGreenFace(QRgb c) { return qGreen(c) >= 120 && qGreen(c) > qRed(c) + 30 && qGreen(c) > qBlue(c) + 60; }
bool isOrangeFace(QRgb c) { return qRed(c) >= 200 && qGreen(c) >= 100 && qGreen(c) <= 190 && qBlue(c) <= 80; }

QRect screenRectOf(const QString& window)
{
    QString g;
    if (!SkylookStation::run("xdotool", {"getwindowgeometry", "--shell", window}, &g))
        return {};
    auto value = [&](const char* name) {
        return QRegularExpression(QStringLiteral("(?m)^%1=(-?\\d+)$").arg(name)).match(g).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

// The buttons a box's window shows on the screen, in window coordinates,
// with their faces ('O', 'G'); the box's 2-pixel green border is left out.
QList<QRect> buttonsOnScreen(const QString& window, QString* faces)
{
    const QRect rect = screenRectOf(window);
    QScreen* screen = QGuiApplication::primaryScreen();
    faces->clear();
    if (rect.width() < 20 || rect.height() < 20 || !screen)
        return {};
    const int border = 4;
    const QImage picture = screen->grabWindow(0, rect.x() + border, rect.y() + border, rect.width() - 2 * border,
                                              rect.height() - 2 * border)
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
    QList<QRect> buttons = boxbuttons::find(picture, [](QRgb c) { return isGreenFace(c) || isOrangeFace(c); });
    for (QRect& b : buttons) {
        int green = 0;
        for (int x = b.left(); x <= b.right(); ++x)
            green += isGreenFace(picture.pixel(x, b.top()));
        *faces += 2 * green > b.width() ? QLatin1Char('G') : QLatin1Char('O');
        b.translate(border, border);
    }
    return buttons;
}

} // namespace

SkylookStation::Box SkylookStation::answerBox(const QString& button, int timeoutMs)
{
    Box box;
    QList<ShownBox> shown;
    if (!waitUntil([&] {
            shown = shownBoxes(log());
            return shown.size() > m_boxesTaken || process.state() == QProcess::NotRunning;
        }, timeoutMs)
        || shown.size() <= m_boxesTaken) {
        box.why = QStringLiteral("no box was shown");
        return box;
    }
    const ShownBox next = shown[m_boxesTaken++];
    box = next.box;
    const QStringList expected = buttonsOfType(box.type);
    const int index = expected.indexOf(button);
    if (index < 0) {
        box.why = QStringLiteral("a box of type %1 has no button \"%2\"").arg(box.type).arg(button);
        return box;
    }
    // The box's window: a visible "Dialog" of the program that shows the
    // buttons of its type (the add camera dialog is a "Dialog" too). A person
    // reads the box first; a box with a long text grows after it first shows.
    suitetest::spin(400);
    QString window, faces;
    QList<QRect> buttons;
    waitUntil([&] {
        const QStringList ids =
            findWindows({"--pid", QString::number(process.processId()), "--name", "^Dialog$"}, 500);
        // The last one found is the one mapped last, on top.
        for (auto id = ids.crbegin(); id != ids.crend(); ++id) {
            buttons = buttonsOnScreen(*id, &faces);
            if (faces == facesOf(expected)) {
                window = *id;
                return true;
            }
        }
        return process.state() == QProcess::NotRunning;
    }, 10000);
    if (window.isEmpty()) {
        box.why = QStringLiteral("the box \"%1\" does not show on the screen with its buttons %2 (seen: %3)")
                      .arg(box.title, facesOf(expected), faces);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            if (screen->grabWindow(0).save(base + "/box.png"))
                box.why += QStringLiteral("; the screen: %1/box.png").arg(base);
        return box;
    }
    box.buttons = expected;
    // Its answer: the first "closed" line of this title after it showed.
    auto closedLine = [&] {
        static const QRegularExpression closed(QStringLiteral("MyMessageBox closed (-?\\d+) %1").arg(kQuoted));
        const QString text = log();
        for (auto it = closed.globalMatch(text, next.end); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (unquoted(m.captured(2)) == box.title && !m_closedTaken.contains(m.capturedStart())) {
                m_closedTaken << m.capturedStart();
                box.answer = m.captured(1).toInt();
                return true;
            }
        }
        return false;
    };
    // Clicked again only while this very window stays up: a box that follows
    // at the same place is a window of its own, and is not answered unseen.
    auto stillUp = [&] {
        return findWindows({"--pid", QString::number(process.processId()), "--name", "^Dialog$"}, 0)
            .contains(window);
    };
    const QPoint at = buttons[index].center();
    for (int click = 0; click < 3 && box.answer < 0; ++click) {
        // Not "mousemove --sync": it waits 15 s when the pointer is there
        // already (the same button of the box before).
        if (!run("xdotool", {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()),
                             "click", "1"})) {
            box.why = QStringLiteral("xdotool could not click the box");
            return box;
        }
        if (waitUntil([&] { return closedLine() || process.state() == QProcess::NotRunning; }, 3000) || !stillUp())
            break;
    }
    // Gone, its line can still be on its way.
    if (box.answer < 0)
        waitUntil([&] { return closedLine() || process.state() == QProcess::NotRunning; }, 5000);
    if (box.answer < 0)
        box.why = QStringLiteral("the box \"%1\" gave no answer after \"%2\" was clicked").arg(box.title, button);
    return box;
}

bool SkylookStation::noBox(int ms)
{
    return !waitUntil([&] { return shownBoxes(log()).size() > m_boxesTaken; }, ms);
}

bool SkylookStation::clickExit(QString* why, const QString& button, Box* box)
{
    int w = 0;
    const QString id = mainWindow(&w, why);
    // The button is 25 x 25 at the right end of the 40-pixel title bar.
    if (id.isEmpty() || w <= 0 || !clickAt(id, {w - 22, 21})) {
        *why = "exit click";
        return false;
    }
    const Box asked = answerBox(button);
    if (box)
        *box = asked;
    if (asked.title != QStringLiteral("系统退出") || asked.answer != (button == QStringLiteral("确定") ? 1 : 0)) {
        *why = QStringLiteral("the exit box: \"%1\" \"%2\" answered %3 to \"%4\" %5")
                   .arg(asked.title, asked.text)
                   .arg(asked.answer)
                   .arg(button, asked.why);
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
