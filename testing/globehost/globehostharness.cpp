/*
 * Drives a globehost process much as a person at the screen would: it writes the settings into a
 * fresh folder, starts the program, sends keys and clicks through xdotool, and judges the outcome
 * by console lines and pictures of the screen. Settings, plug-ins and the tool bar key have to be
 * given before start(), which writes them out once. Console output gathers in m_lines, and m_next
 * marks how far the waiting calls have read. m_why keeps the latest failure's reason, and output()
 * adds it to the text printed for a failed test. TestDatabase gives a test a database of its own,
 * filled from SQL scripts and dropped at the end.
 */
#include "globehostharness.h"
#include "boxbuttons.h"
#include "typedtext.h"

#include "localmariadb.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSettings>

#include <cmath>
#include <cstdio>

namespace globehosttest {

namespace {

QString binaryDir()
{
    return qEnvironmentVariable("SUITE_BINARY_DIR");
}

// Names the test's folder. The slashes in the names of parameterised tests would make subfolders,
// so "Sizes/Box.Opens/0" becomes "Sizes_Box.Opens_0". Outside a running test there is no test
// info, and a fixed name serves.
QString testName()
{
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = t ? QStringLiteral("%1.%2").arg(t->test_suite_name(), t->name()) : QStringLiteral("globehost");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

// TestToolbars into the plug-in folder usePlugins() made.
bool linkToolbarReport(const QString& base, QString* why)
{
    const QString file = binaryDir() + QStringLiteral("/lib/toolbarplugins/libTestToolbars.so");
    const QString folder = base + QStringLiteral("/plugins");
    if (!QFileInfo::exists(file) || !QFileInfo(folder).isDir()) {
        *why = QStringLiteral("the tool bar report needs %1 and usePlugins() first").arg(file);
        return false;
    }
    const QString link = folder + QStringLiteral("/libTestToolbars.so");
    // A link from an earlier start() is kept, since QFile::link() fails when the name is taken.
    if (!QFileInfo::exists(link) && !QFile::link(file, link)) {
        *why = QStringLiteral("cannot link %1 into %2").arg(file, folder);
        return false;
    }
    return true;
}

} // namespace

// ---- the test's database ---------------------------------------------------

TestDatabase::TestDatabase(const QString& schemaFolder) : m_name(LocalMariaDb::databaseFor())
{
    const LocalMariaDb& db = server();
    if (!db.running()) {
        m_why = db.why();
        return;
    }
    QString error;
    bool ok = false;
    db.query(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_name), &ok, &error);
    if (!ok) {
        m_why = QStringLiteral("CREATE DATABASE %1: %2").arg(m_name, error);
        return;
    }
    // Set as soon as the database exists, not at the end: the destructor then drops it even when a
    // script below fails, and leaves alone a database that CREATE DATABASE refused to make.
    m_created = true;
    const QDir schema(schemaFolder.isEmpty() ? suitetest::sourceDir() + QStringLiteral("/scripts/schema")
                                             : schemaFolder);
    // No schema folder yet: an empty database.
    for (const QString& file : schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        // The scripts run in name order, and the first that cannot be read or run ends the setup,
        // so m_scripts lists just the ones that went through.
        QFile f(schema.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) {
            m_why = QStringLiteral("cannot read %1").arg(f.fileName());
            return;
        }
        db.query(QString::fromUtf8(f.readAll()), &ok, &error, m_name);
        if (!ok) {
            m_why = QStringLiteral("%1: %2").arg(f.fileName(), error);
            return;
        }
        m_scripts << file;
    }
    m_ok = true;
}

TestDatabase::~TestDatabase()
{
    if (m_created)
        server().query(QStringLiteral("DROP DATABASE `%1`").arg(m_name));
}

const LocalMariaDb& TestDatabase::server() const
{
    return *LocalMariaDb::shared();
}

QStringList TestDatabase::query(const QString& sql, bool* ok, QString* error) const
{
    return server().query(sql, ok, error, m_name);
}

// ---- pictures ---------------------------------------------------------------

QString pluginFile(const QString& target)
{
    // A target with a slash is taken as a path. Another name is looked for as lib<name>.so, in
    // lib/plugins before lib/testplugins. An empty result means there is no such file.
    if (target.contains(QLatin1Char('/')))
        return QFileInfo::exists(target) ? QFileInfo(target).absoluteFilePath() : QString();
    for (const char* folder : {"lib/plugins", "lib/testplugins"}) {
        const QString file = QStringLiteral("%1/%2/lib%3.so").arg(binaryDir(), QLatin1String(folder), target);
        if (QFileInfo::exists(file))
            return file;
    }
    return QString();
}

// Counts the pixels of exactly this colour, transparency ignored. box gets the smallest rectangle
// around all of them, or a null one when there are none: matches at (3, 5) and (7, 6) give 2 and a
// rectangle 5 wide and 2 high at (3, 5).
int countColour(const QImage& image, QRgb colour, QRect* box)
{
    // The cast of each scan line to QRgb below relies on four bytes a pixel, which this format has
    // whatever the picture came in.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    QRect r;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                ++n;
                r |= QRect(x, y, 1, 1);
            }
    }
    if (box)
        *box = r;
    return n;
}

// Counts the different colours in an area, or in the whole picture when the area is empty. The
// area is cut to the picture first, so one that lies wholly outside gives 0 and no pixel is read
// beyond the edge.
int colourCount(const QImage& image, const QRect& area)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect part = area.isEmpty() ? rgb.rect() : area.intersected(rgb.rect());
    QSet<QRgb> colours;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = part.left(); x <= part.right(); ++x)
            colours.insert(line[x] & 0xFFFFFF);
    }
    return colours.size();
}

// Compares the 32 by 32 pixels where two buttons have their icons: centred across, 3 pixels below
// the top. Halving an odd remainder rounds, so a button 75 wide has its icon at 21 rather than
// 21.5; the second button is therefore also tried one pixel to either side.
bool samePicture(const QImage& shot, const QRect& a, const QRect& b)
{
    const QImage left = shot.copy(a.x() + (a.width() - 32) / 2, a.y() + 3, 32, 32);
    for (int dx : {-1, 0, 1})
        if (shot.copy(b.x() + (b.width() - 32) / 2 + dx, b.y() + 3, 32, 32) == left)
            return true;
    return false;
}

// ---- the host process -------------------------------------------------------

Globehost::Globehost(const QString& name) : base(suitetest::freshDir(name.isEmpty() ? testName() : name))
{
}

Globehost::~Globehost()
{
    // The order matters: the picture is taken while the window is still there, and the output is
    // read after the process has ended, so that an unfinished last line is in it too.
    const bool failed = ::testing::Test::HasFailure();
    if (failed && running())
        screenshot(QStringLiteral("failure"));
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    if (failed) {
        std::fprintf(stderr, "globehost in %s said:\n%s\n", qPrintable(base), qPrintable(output()));
    }
}

// Takes effect at the next start(), which writes the ini file; a program already running is not
// told.
void Globehost::set(const QString& key, const QVariant& value)
{
    m_settings[key] = value;
}

bool Globehost::usePlugins(const QStringList& plugins)
{
    const QString folder = base + QStringLiteral("/plugins");
    // Each call starts from an empty folder, so the last list given is the one that counts. Only
    // links are removed, not the built files behind them. A plug-in named twice fails at its
    // second link.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QString& plugin : plugins) {
        const QString file = pluginFile(plugin);
        if (file.isEmpty()) {
            m_why = QStringLiteral("no plug-in %1 in the build").arg(plugin);
            return false;
        }
        if (!QFile::link(file, folder + QLatin1Char('/') + QFileInfo(file).fileName())) {
            m_why = QStringLiteral("cannot link %1 into %2").arg(file, folder);
            return false;
        }
    }
    set(QStringLiteral("paths/plugins"), QStringLiteral("plugins"));
    return true;
}

void Globehost::useDatabase(const TestDatabase& db)
{
    const LocalMariaDb& server = db.server();
    set(QStringLiteral("database/host"), server.host());
    set(QStringLiteral("database/port"), server.port());
    set(QStringLiteral("database/name"), db.name());
    set(QStringLiteral("database/user"), server.adminUser());
    set(QStringLiteral("database/password"), server.adminPassword());
}

bool Globehost::useDemoData()
{
    // The program gets its own copy under base, so that it does not work in the folder the tests
    // share.
    const QString shared = suitetest::demoData();
    if (shared.isEmpty() || !suitetest::copyFolder(shared, base + QStringLiteral("/data"))) {
        m_why = QStringLiteral("the globe demo's data could not be made");
        return false;
    }
    set(QStringLiteral("paths/data"), QStringLiteral("data"));
    return true;
}

bool Globehost::start(const QSize& size, const QStringList& arguments)
{
    const QString ini = base + QStringLiteral("/globehost.ini");
    // Without settings no new file is written, and one left from an earlier start would still be
    // read.
    QFile::remove(ini);
    if (!m_settings.isEmpty()) {
        QFile f(ini); // owner-only before a password goes in (QSettings keeps the mode)
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
            m_why = QStringLiteral("cannot write %1").arg(ini);
            return false;
        }
        f.close();
        // Nothing is sure to be on disk until this object is destroyed at the end of the block,
        // which has to happen before the process starts.
        QSettings settings(ini, QSettings::IniFormat);
        // Without a codec QSettings writes characters beyond ASCII as escapes.
        settings.setIniCodec("UTF-8");
        for (auto i = m_settings.cbegin(); i != m_settings.cend(); ++i)
            settings.setValue(i.key(), i.value());
    }
    if (!m_toolbarKey.isEmpty() && !linkToolbarReport(base, &m_why))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GLOBEHOST_HOME"), base);
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(base);
    // An invalid size: no -geometry, the window placed as the README's start places it.
    QStringList geometry;
    // A size of 1024 by 768 becomes "-geometry 1024x768+0+0", with the window in the screen's top
    // left corner.
    if (size.isValid())
        geometry << QStringLiteral("-geometry") << QStringLiteral("%1x%2+0+0").arg(size.width()).arg(size.height());
    m_process.start(binaryDir() + QStringLiteral("/bin/globehost"), geometry + arguments);
    if (!m_process.waitForStarted(30000)) {
        m_why = QStringLiteral("globehost did not start: ") + m_process.errorString();
        return false;
    }
    return true;
}

bool Globehost::running() const
{
    return m_process.state() != QProcess::NotRunning;
}

// Moves what the process has written so far into m_lines. Bytes without a line end yet stay in
// m_partial and are decoded only as a whole line, so a UTF-8 character split between two reads
// comes out right. With "ab\ncd" waiting, "ab" becomes a line and "cd" is held back.
void Globehost::readOutput()
{
    m_partial += m_process.readAllStandardOutput();
    m_err += QString::fromUtf8(m_process.readAllStandardError());
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
    // An ended process will not send the missing line end, so the rest counts as the last line.
    if (!running() && !m_partial.isEmpty()) {
        m_lines << QString::fromUtf8(m_partial);
        m_partial.clear();
    }
}

// Looks from m_next on and moves it just past the match, so lines skipped on the way are not found
// by later waits: the waits have to follow the order of the output. With lines A, B and C and
// m_next at 0, waiting for B sets it to 2, and a wait for A then fails. The result is empty on a
// timeout or when the program ends first.
QString Globehost::waitForLineStartingWith(const QString& prefix, int timeoutMs)
{
    QString found;
    auto look = [&] {
        readOutput();
        for (int i = m_next; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(prefix)) {
                found = m_lines[i];
                m_next = i + 1;
                return true;
            }
        return !running(); // nothing more will come
    };
    suitetest::waitUntil(look, timeoutMs);
    // The result of waitUntil() does not tell success, since look() is also true for an ended
    // program; found does.
    if (found.isEmpty())
        m_why = QStringLiteral("no console line \"%1\"%2").arg(prefix, running() ? "" : " (globehost has ended)");
    return found;
}

bool Globehost::waitForLine(const QString& line, int timeoutMs)
{
    // A line that is the prefix and nothing more.
    QString found;
    auto look = [&] {
        readOutput();
        for (int i = m_next; i < m_lines.size(); ++i)
            if (m_lines[i] == line) {
                found = line;
                m_next = i + 1;
                return true;
            }
        return !running();
    };
    suitetest::waitUntil(look, timeoutMs);
    // isNull() and not isEmpty(), so that a wait for a blank line can succeed: "" is empty but not
    // null.
    if (found.isNull())
        m_why = QStringLiteral("no console line \"%1\"%2").arg(line, running() ? "" : " (globehost has ended)");
    return !found.isNull();
}

// This and the two searches below it cover everything said so far and leave m_next alone, so they
// can be mixed with the waiting calls without upsetting their order.
QStringList Globehost::lines()
{
    readOutput();
    return m_lines;
}

bool Globehost::hasLine(const QString& line)
{
    return lines().contains(line);
}

bool Globehost::hasLineContaining(const QString& text)
{
    for (const QString& line : lines())
        if (line.contains(text))
            return true;
    return false;
}

QString Globehost::output()
{
    readOutput();
    QString text = m_lines.join(QLatin1Char('\n'));
    if (!m_err.isEmpty())
        text += QStringLiteral("\n-- standard error --\n") + m_err;
    if (!m_why.isEmpty())
        text += QStringLiteral("\n-- harness --\n") + m_why;
    return text;
}

// The exit status is not looked at here. Where a failure has to be noticed, the member function of
// the same name reports it; inside the class that one hides this one, hence the qualified calls in
// locate().
QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void focusUnderPointer()
{
    const QString shell = xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    // The answer has one NAME=value pair a line. The first section() takes what follows "WINDOW=",
    // the second cuts it at the line's end, so "WINDOW=4194311" leaves 4194311. Without that line
    // the result is empty and the focus stays as it is.
    const QString under = shell.section(QStringLiteral("WINDOW="), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!under.isEmpty())
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), under});
}

// Types a position into the dialog and, when eyeKey is given, asks the program where the eye ended
// up. A missing or wrong answer leads to another try, up to three; a button, line or dialog that
// fails to come ends it at once. Without eyeKey the first try is taken as good.
bool Globehost::locate(const QString& lon, const QString& lat, const QString& km, const QString& eyeKey)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!clickToolButton(QStringLiteral("视点定位")) || !waitForLine(QStringLiteral("命令：907 p_Location 视点定位")))
            return false;
        const QString id = waitForWindow(QStringLiteral("坐标定位"));
        if (id.isEmpty())
            return false;
        suitetest::spin(300);
        globehosttest::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        // Its three fields, one under the other, and 确定 below them, as
        // the dialog lays them out.
        const QStringList values{lon, lat, km};
        for (int i = 0; i < values.size(); ++i) {
            // The fields lie 31 pixels apart, at heights 63, 94 and 125 in the dialog.
            clickIn(id, QPoint(212, 63 + 31 * i));
            suitetest::spin(150);
            // The keys go where the keyboard is when they are pressed: kept
            // on the dialog (a late activation elsewhere would take them).
            globehosttest::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
            // Selects what the field already holds, so that the typing replaces it instead of
            // adding to it.
            globehosttest::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
            globehosttest::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), values[i]});
        }
        suitetest::spin(150);
        clickIn(id, QPoint(283, 166));
        // An empty answer is the good one here: the short wait found no such dialog any more.
        if (!suitetest::waitUntil([&] { return waitForWindow(QStringLiteral("坐标定位"), 100).isEmpty(); }, 10000)) {
            m_why = QStringLiteral("坐标定位 did not close");
            return false;
        }
        suitetest::spin(6000); // the 5 s flight
        if (eyeKey.isEmpty())
            return true;
        if (!key(eyeKey))
            return false;
        const QStringList eye = waitForLineStartingWith(QStringLiteral("眼 "), 10000).split(QLatin1Char(' '));
        // The line splits into the mark, longitude, latitude and one more value. Typed text and
        // report may differ in rounding: for 116.4 an eye at 116.3996 passes, and one at 116.398
        // does not.
        if (eye.size() == 4 && std::abs(eye[1].toDouble() - lon.toDouble()) < 1e-3 &&
            std::abs(eye[2].toDouble() - lat.toDouble()) < 1e-3)
            return true;
    }
    m_why = QStringLiteral("视点定位 did not bring the eye above %1 %2").arg(lon, lat);
    return false;
}

// Runs one xdotool command and puts its error text into m_why when it fails. out is filled before
// the status is checked, so it may hold text after a failure as well. An xdotool that cannot be
// started also counts as not done.
bool Globehost::xdotool(const QStringList& args, QString* out)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    const bool done = p.waitForFinished(10000);
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (!done || p.exitCode() != 0) {
        m_why = QStringLiteral("xdotool %1 failed: %2").arg(args.join(' '), QString::fromUtf8(p.readAllStandardError()));
        return false;
    }
    return true;
}

// The id is searched for once and then kept, so later calls cost nothing and still return it after
// the program has ended. The first call may wait up to 30 seconds for the window to show.
QString Globehost::window()
{
    if (!m_window.isEmpty() || !running())
        return m_window;
    // The visible top-level window of the process (Qt names its pid).
    const QStringList search{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(m_process.processId()),
                             QStringLiteral("--name"), QStringLiteral("Globehost")};
    suitetest::waitUntil([&] {
        QString out;
        // xdotool search exits with an error as long as nothing matches. That is expected while
        // the program starts, so the command is run directly here and m_why is not filled by each
        // miss.
        QProcess p;
        p.start(QStringLiteral("xdotool"), search);
        if (p.waitForFinished(10000) && p.exitCode() == 0)
            out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (!out.isEmpty())
            m_window = out.split(QLatin1Char('\n')).first();
        return !m_window.isEmpty() || !running();
    }, 30000);
    if (m_window.isEmpty())
        m_why = QStringLiteral("no visible globehost window");
    return m_window;
}

QRect Globehost::windowRect()
{
    return window().isEmpty() ? QRect() : rectOf(m_window);
}

QRect Globehost::viewRect(const QString& key, int timeoutMs)
{
    // The report is looked for in the whole joined output, and the multiline option lets ^ and $
    // match at each line in it.
    const QRegularExpression report("^视图 (-?\\d+) (-?\\d+) (\\d+) (\\d+)$", QRegularExpression::MultilineOption);
    if (!this->key(key))
        return QRect();
    QRegularExpressionMatch view;
    if (!suitetest::waitUntil([&] { return (view = report.match(output())).hasMatch(); }, timeoutMs))
        return QRect();
    const QRect window = windowRect();
    // The report gives screen coordinates, while clicks and pictures count from the window's
    // corner. With the window at (10, 20), "视图 210 95 800 600" becomes (200, 75), 800 by 600.
    return QRect(view.captured(1).toInt() - window.left(), view.captured(2).toInt() - window.top(),
                 view.captured(3).toInt(), view.captured(4).toInt());
}

bool Globehost::key(const QString& keys)
{
    if (window().isEmpty())
        return false;
    // A loaded machine can keep the focus change from arriving within one
    // wait: ask again before giving up.
    bool focused = false;
    for (int attempt = 0; attempt < 3 && !focused; ++attempt)
        focused = xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window});
    // No window is named, so the keys go to whatever has the focus; when the focus could not be
    // set, none are sent.
    return focused && xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool Globehost::type(const QString& text)
{
    // Emptied first, so that a reason found afterwards is known to come from this call's
    // xdotool().
    m_why.clear();
    if (typeText(text, [this](const QStringList& args) { return xdotool(args); }))
        return true;
    if (m_why.isEmpty()) // else xdotool said why
        m_why = QStringLiteral("could not type \"%1\" (no display or no spare key codes)").arg(text);
    return false;
}

bool Globehost::click(const QPoint& inWindow, int button)
{
    if (window().isEmpty())
        return false;
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(inWindow.x()),
                    QString::number(inWindow.y()), QStringLiteral("click"), QString::number(button)});
}

bool Globehost::moveTo(const QPoint& inWindow)
{
    return !window().isEmpty() && xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_window,
                                           QString::number(inWindow.x()), QString::number(inWindow.y())});
}

bool Globehost::drag(const QPoint& from, const QPoint& to, int button, int steps)
{
    // A button that was never pressed needs no release, so returning here is fine; after this
    // point the release below has to be reached.
    if (!moveTo(from) || !xdotool({QStringLiteral("mousedown"), QString::number(button)}))
        return false;
    bool ok = true;
    for (int i = 1; i <= steps && ok; ++i) {
        suitetest::waitUntil([] { return false; }, 30); // the program sees each move
        // Multiplying before dividing keeps rounding from adding up, and the last step lands
        // exactly on the target. From (10, 10) to (110, 60) in 5 steps the pointer goes to (30,
        // 20), (50, 30) and so on.
        ok = moveTo(from + (to - from) * i / steps);
    }
    // The release is sent before ok is looked at: after a failed move the button would otherwise
    // stay down for everything that follows.
    return xdotool({QStringLiteral("mouseup"), QString::number(button)}) && ok;
}

QStringList Globehost::windowsNamed(const QString& title)
{
    if (!running())
        return {};
    // xdotool takes a POSIX regular expression: the title matched whole.
    QString pattern = title;
    // Puts a backslash before each character with a meaning in regular expressions: "a.b (1)"
    // becomes "a\.b \(1\)". The ] stands first in its class so that it counts as a plain
    // character. In the replacement the first backslash is kept and the second, with the 1, stands
    // for the character found.
    pattern.replace(QRegularExpression(QStringLiteral("([][.^$*+?(){}|\\\\])")), QStringLiteral("\\\\1"));
    // With --all a window must match both the process and the title; by default one of the two
    // would do, and windows of other programs could come in.
    QProcess p;
    p.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(m_process.processId()), QStringLiteral("--name"), QLatin1Char('^') + pattern + QLatin1Char('$')});
    // xdotool also exits with an error when nothing matches, so this is the usual way to say "no
    // such window" and sets no reason.
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Waits until a window with exactly this title shows, and gives the last one listed when there are
// several. It stops early when the program ends, and is then empty as after a timeout.
QString Globehost::waitForWindow(const QString& title, int timeoutMs)
{
    QString found;
    suitetest::waitUntil([&] {
        const QStringList ids = windowsNamed(title);
        if (!ids.isEmpty())
            found = ids.last();
        return !found.isEmpty() || !running();
    }, timeoutMs);
    if (found.isEmpty())
        m_why = QStringLiteral("no window \"%1\" showed%2").arg(title, running() ? "" : " (globehost has ended)");
    return found;
}

QRect Globehost::rectOf(const QString& windowId)
{
    QString out;
    if (windowId.isEmpty() || !xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId}, &out))
        return QRect();
    QMap<QString, int> v;
    // Lines such as "X=40" and "WIDTH=800" go into the map by name; a line without a name before
    // its "=" is passed over. The rectangle is in screen coordinates.
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            v[line.left(eq)] = line.mid(eq + 1).toInt();
    }
    return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
}

bool Globehost::clickIn(const QString& windowId, const QPoint& at, int button)
{
    return !windowId.isEmpty() &&
           xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windowId, QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
}

QString Globehost::waitForBox(const QString& title, int timeoutMs)
{
    return waitForWindow(title, timeoutMs);
}

namespace {

// The push buttons of a Framekit message box, left to right: their face is
// mid-blue (drawn as a light-to-darker gradient, the text cyan, the box's
// ground dark blue).
QList<QRect> boxButtons(const QImage& box)
{
    // All three channels have to fit: (60, 130, 200) counts as a button's face, while pure cyan,
    // (0, 255, 255), fails on red and on green.
    return boxbuttons::find(box, [](QRgb c) {
        return qRed(c) >= 25 && qRed(c) <= 90 && qGreen(c) >= 90 && qGreen(c) <= 170 && qBlue(c) >= 140;
    });
}

} // namespace

// Clicks a box's button, counted from 0 at the left, and waits for the box to go. The buttons are
// found by their colour in a picture of the box, so their number and places need not be known
// beforehand.
bool Globehost::clickBox(const QString& title, int button, int timeoutMs)
{
    const QString id = waitForBox(title, timeoutMs);
    if (id.isEmpty())
        return false;
    // A click in the box's first moments can go unseen (once in a few dozen
    // runs the box stayed), and a box with a long text widens after it first
    // shows: a person reads the box first, then finds its button.
    suitetest::spin(400);
    // The box may show before its buttons are drawn: look until they are.
    QList<QRect> buttons;
    QImage picture;
    suitetest::waitUntil([&] {
        // The place is asked for anew on each look, because the box may still be growing. picture
        // and buttons always belong together, so a saved box.png shows what was judged.
        picture = grab(rectOf(id));
        buttons = boxButtons(picture);
        return buttons.size() > button || !running();
    }, 10000);
    if (buttons.size() <= button) {
        if (picture.save(base + QStringLiteral("/box.png")))
            std::fprintf(stderr, "screenshot: %s/box.png\n", qPrintable(base));
        m_why = QStringLiteral("the box \"%1\" shows %2 buttons, not a button %3").arg(title).arg(buttons.size()).arg(button);
        return false;
    }
    // The picture begins at the box's corner, so a place in it can be passed on as a place in the
    // window.
    if (!clickIn(id, buttons[button].center()))
        return false;
    // Waits for this very window to go, not for the title: the click may bring up another box of
    // the same name. A program that ends on the click is accepted too.
    if (!suitetest::waitUntil([&] { return !windowsNamed(title).contains(id) || !running(); }, 10000)) {
        m_why = QStringLiteral("the box \"%1\" stayed after its button %2 was clicked").arg(title).arg(button);
        return false;
    }
    return true;
}

// Success takes the whole time given; a box ends the watch at the next look, about 200 ms apart.
bool Globehost::noBox(const QString& title, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (!windowsNamed(title).isEmpty()) {
            m_why = QStringLiteral("a box \"%1\" showed").arg(title);
            return false;
        }
        suitetest::waitUntil([] { return false; }, 200);
    }
    return true;
}

// Opens a menu with the mouse and picks an entry with the keys. came() decides whether it worked;
// while it stays false the whole round is repeated, up to three times.
bool Globehost::chooseFromMenu(const QString& reportKey, const QString& title, int row,
                               const std::function<bool()>& came)
{
    if (!key(reportKey))
        return false;
    const QStringList m = waitForLineStartingWith(QStringLiteral("菜单 ") + title + QLatin1Char(' ')).split(' ');
    // The mark, the title and four numbers: a title with a space in it would give more parts and
    // be refused.
    if (m.size() != 6)
        return false;
    // The middle of the menu's title, turned from screen into window coordinates. For "菜单 巡检 300
    // 40 60 20" and a window at (100, 10) that is (330, 50) less the corner, so (230, 40).
    const QPoint at = QPoint(m[2].toInt() + m[4].toInt() / 2, m[3].toInt() + m[5].toInt() / 2) - windowRect().topLeft();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!click(at))
            return false;
        suitetest::waitUntil([] { return false; }, 600); // the menu opens
        QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")};
        // Rows count from 0 and the first Down goes to the first entry, so row 2 takes three.
        for (int i = 0; i <= row; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        if (!xdotool(keys))
            return false;
        if (suitetest::waitUntil(came, 8000))
            return true;
    }
    m_why = QStringLiteral("the menu %1's entry %2 opened nothing").arg(title).arg(row);
    return false;
}

bool Globehost::openInspectionProject(const QString& reportKey, const QString& name)
{
    // The condition also holds when the program has ended, which saves the further tries;
    // running() is therefore asked again afterwards to tell the two apart.
    if (!chooseFromMenu(reportKey, QStringLiteral("巡检"), 0,
                        [&] { return !windowsNamed(QStringLiteral("打开巡检工程")).isEmpty() || !running(); }) ||
        !running())
        return false;
    // the name typed over the list's first one
    const QStringList dialogs = windowsNamed(QStringLiteral("打开巡检工程"));
    if (dialogs.isEmpty() || !xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialogs.last()}))
        return false;
    suitetest::waitUntil([] { return false; }, 300);
    if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}) ||
        !xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), name}))
        return false;
    suitetest::waitUntil([] { return false; }, 300);
    return xdotool({QStringLiteral("key"), QStringLiteral("Return")}) &&
           waitForLine(QStringLiteral("提示：已打开巡检工程：") + name);
}

// Grabs the window until test() accepts a picture and returns that same picture, so the caller can
// go on measuring in what was accepted. A null picture means failure.
QImage Globehost::waitForScreen(const std::function<bool(const QImage&)>& test, int timeoutMs)
{
    // The window stays where it is: asked once. Pictures at most ten a
    // second, so that the wait leaves the processor to the program.
    const QRect rect = windowRect();
    QImage image;
    bool passed = false;
    QElapsedTimer since;
    suitetest::waitUntil([&] {
        // True ends the wait but leaves passed false, so this comes out as a failure.
        if (!running() || rect.isEmpty())
            return true;
        if (since.isValid() && since.elapsed() < 100)
            return false;
        // Started before the grab, so that the time the grab and the test take counts towards the
        // 100 ms.
        since.start();
        image = grab(rect);
        passed = !image.isNull() && test(image);
        return passed;
    }, timeoutMs);
    if (!passed) {
        m_why = running() ? QStringLiteral("the window never showed what the test waited for")
                          : QStringLiteral("globehost ended while the test waited for its window");
        return QImage();
    }
    return image;
}

// Returns the rectangle around all pixels of the colour in the first picture that has at least
// minPixels of them, in window coordinates. The pixels need not touch one another.
QRect Globehost::waitForColour(QRgb colour, int minPixels, int timeoutMs)
{
    QRect box;
    if (waitForScreen([&](const QImage& image) { return countColour(image, colour, &box) >= minPixels; }, timeoutMs)
            .isNull()) {
        // Replaces the general reason from waitForScreen(). The colour is shown as six hexadecimal
        // digits with leading zeros, so pure green reads 00ff00.
        m_why = QStringLiteral("the window shows no %1 pixels of colour %2")
                    .arg(minPixels)
                    .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        return QRect();
    }
    return box;
}

QImage Globehost::grab(const QRect& rect) const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (rect.isEmpty() || !screen)
        return QImage();
    // Window 0 is the whole screen: rect is in screen coordinates, and whatever lies over the
    // window is in the picture as well.
    return screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// An empty name just takes the picture; with a name it is also saved under base.
QImage Globehost::screenshot(const QString& name)
{
    const QImage image = grab(windowRect());
    if (!name.isEmpty() && !image.isNull()) {
        const QString file = base + QLatin1Char('/') + name + QStringLiteral(".png");
        if (image.save(file))
            std::fprintf(stderr, "screenshot: %s\n", qPrintable(file));
    }
    return image;
}

// Waits until each button has its icon. The 32 by 32 pixels looked at are the ones samePicture()
// compares, and more than two colours there count as drawn. The buttons are in window coordinates,
// as toolButtons() gives them.
QImage Globehost::buttonsShown(const QList<QRect>& buttons, const QString& name, int timeoutMs)
{
    auto shown = [&](const QImage& image) {
        for (const QRect& b : buttons)
            if (colourCount(image, QRect(b.x() + (b.width() - 32) / 2, b.y() + 3, 32, 32)) <= 2)
                return false;
        return true;
    };
    QImage image = waitForScreen(shown, timeoutMs);
    // After a timeout the window is taken as it is, so that the caller still has a picture to
    // check and save.
    if (image.isNull())
        image = grab(windowRect());
    if (!name.isEmpty() && !image.isNull()) {
        const QString file = base + QLatin1Char('/') + name + QStringLiteral(".png");
        if (image.save(file))
            std::fprintf(stderr, "screenshot: %s\n", qPrintable(file));
    }
    return image;
}

// Ends the program by its key and passes only if it then ends cleanly. One that has already gone
// counts as a failure, since it was not told to.
bool Globehost::quit(int timeoutMs)
{
    if (!running()) {
        m_why = QStringLiteral("globehost had already ended");
        return false;
    }
    // What the user saw when the test went wrong, before the window goes.
    if (::testing::Test::HasFailure())
        screenshot(QStringLiteral("failure"));
    if (!key(QStringLiteral("ctrl+q")))
        return false;
    return waitForExit(timeoutMs);
}

bool Globehost::waitForExit(int timeoutMs)
{
    suitetest::waitUntil([&] { return !running(); }, timeoutMs);
    // Read once more after the end, which also brings in a last line without a line end.
    readOutput();
    if (running()) {
        m_why = QStringLiteral("globehost did not end when told to");
        return false;
    }
    // Both are asked, because the exit code means something only after a normal exit.
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
        m_why = QStringLiteral("globehost ended with %1 %2")
                    .arg(m_process.exitStatus() == QProcess::NormalExit ? "status" : "a crash, status")
                    .arg(m_process.exitCode());
        return false;
    }
    return true;
}

// ---- tool buttons -----------------------------------------------------------

void Globehost::useToolbarReport(const QString& key)
{
    // A key remembered here makes start() link the report's plug-in as well, so this comes before
    // start(), and so does usePlugins(), which makes the folder.
    m_toolbarKey = key;
    set(QStringLiteral("hotkeys/") + key, QStringLiteral("994 toolbar_report"));
}

QList<Globehost::ToolButton> Globehost::toolButtons(int timeoutMs)
{
    // The report's lines: "按钮 <module> <x> <y> <w> <h> <开|关>\t<text>\t<tip>",
    // then "按钮 完". Read from the lines that come after the key, so that the
    // test's own waitForLine() order is left alone.
    QList<ToolButton> buttons;
    // toolButton() adds m_why to its own message, so a reason from an earlier call must not
    // linger.
    m_why.clear();
    if (m_toolbarKey.isEmpty()) {
        m_why = QStringLiteral("no tool bar report: useToolbarReport() before start()");
        return buttons;
    }
    // Lines from here on are new, so an earlier report is not mistaken for the answer to this key.
    const int from = lines().size();
    if (!key(m_toolbarKey))
        return buttons;
    int end = -1;
    suitetest::waitUntil([&] {
        readOutput();
        end = m_lines.indexOf(QStringLiteral("按钮 完"), from);
        return end >= 0 || !running();
    }, timeoutMs);
    if (end < 0) {
        m_why = QStringLiteral("no tool bar report came");
        return buttons;
    }
    const QPoint window = windowRect().topLeft();
    for (int i = from; i < end; ++i) {
        const QStringList parts = m_lines[i].split(QLatin1Char('\t'));
        const QStringList head = parts.value(0).split(QLatin1Char(' '));
        // Other output may fall between the report's lines; only a line with three tab-separated
        // parts and seven words in the first is taken.
        if (head.value(0) != QStringLiteral("按钮") || parts.size() != 3 || head.size() != 7)
            continue;
        ToolButton b;
        b.module = head[1];
        // From screen to window coordinates: with the window at (10, 20), a button reported at 110
        // 60 64 56 lies at (100, 40), 64 by 56.
        b.rect = QRect(head[2].toInt(), head[3].toInt(), head[4].toInt(), head[5].toInt()).translated(-window);
        b.text = parts[1];
        b.toolTip = parts[2];
        b.enabled = head[6] == QStringLiteral("开");
        buttons << b;
    }
    return buttons;
}

// Insists on exactly one match, so that a test does not press the wrong button: where two share a
// text, the tool tip has to tell them apart. None or several give an empty rectangle.
QRect Globehost::toolButton(const QString& text, const QString& toolTip)
{
    QRect found;
    int n = 0;
    for (const ToolButton& b : toolButtons())
        if (b.text == text && (toolTip.isEmpty() || b.toolTip == toolTip)) {
            found = b.rect;
            ++n;
        }
    if (n != 1) {
        m_why = n ? QStringLiteral("%1 tool buttons \"%2\"").arg(n).arg(text)
                  : QStringLiteral("no tool button \"%1\"%2").arg(text, m_why.isEmpty() ? "" : ": " + m_why);
        return QRect();
    }
    return found;
}

// Asks for a new report before each click, so a button that has moved since the last one is still
// hit.
bool Globehost::clickToolButton(const QString& text, const QString& toolTip)
{
    const QRect button = toolButton(text, toolTip);
    return !button.isEmpty() && click(button.center());
}

} // namespace globehosttest
