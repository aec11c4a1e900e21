// globehost as its own process for end-to-end tests, driven as a user drives
// it: its base folder with a globehost.ini written for the test, a plug-in
// folder holding just the chosen modules, the run's MariaDB with a database
// of the test's own (every scripts/schema/*.sql applied), clicks and keys
// through the X server (xdotool, real input), the console read line by line
// from standard output, screenshots of its window, and a clean exit.
//
// Tests come in through suite_add_plugin_e2e_test() (cmake/SuitePlugin.cmake),
// which runs them on a private Xvfb (or the caller's display) and starts the
// one MariaDB of the run before them (the CTest fixture "suite_mariadb").
//
//     globehosttest::TestDatabase db;             // t_<suite>_<test>, dropped at the end
//     ASSERT_TRUE(db.ok()) << db.why();
//     globehosttest::Globehost host;
//     ASSERT_TRUE(host.usePlugins({"TestTools"})) << host.why();
//     host.useDatabase(db);
//     ASSERT_TRUE(host.start());
//     ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output();
//     ASSERT_TRUE(host.key("F5"));
//     EXPECT_TRUE(host.quit()) << host.output();
//
// Every wait is bounded and ends early when the program has ended. When a
// test has failed, the host's window is saved as failure.png in its base
// folder (at quit(), or at the end while it still runs) and the console goes
// to the test's output.
#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class LocalMariaDb;

namespace globehosttest {

// xdotool run with these arguments (bounded at 10 s); its standard output,
// trimmed.
QString xdotool(const QStringList& args);

// The window under the pointer given the keyboard, as a window manager gives
// it on a click. Keys go to the window that has the keyboard when they are
// pressed, and a program takes it for a clicked window only once it has
// handled the click (late on a loaded machine): called between a click into
// a field and the keys typed into it.
void focusUnderPointer();

// The running test's own database on the run's MariaDB, named after the test
// ("t_<suite>_<test>") with every *.sql of the schema folder (default: the
// source tree's scripts/schema, if it exists) applied in name order. Dropped
// when the object goes.
class TestDatabase
{
public:
    explicit TestDatabase(const QString& schemaFolder = QString());
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool ok() const { return m_ok; }
    QString why() const { return m_why; }
    QString name() const { return m_name; }
    // The scripts applied, in their order (file names).
    QStringList scripts() const { return m_scripts; }
    const LocalMariaDb& server() const;
    // Runs SQL in this database (the mariadb client, as the administrator).
    QStringList query(const QString& sql, bool* ok = nullptr, QString* error = nullptr) const;

private:
    QString m_name;
    QString m_why;
    QStringList m_scripts;
    bool m_ok = false;
    bool m_created = false;
};

// The file of a plug-in built by suite_add_plugin(<target>): lib<target>.so
// in build/lib/plugins or build/lib/testplugins; a path is taken as it is.
// Empty when there is none.
QString pluginFile(const QString& target);

// Pixels of exactly this colour in an image, and their bounding box.
int countColour(const QImage& image, QRgb colour, QRect* box = nullptr);
// The number of different colours in a part of an image (all of it when
// `area` is empty); a blank window has one or two.
int colourCount(const QImage& image, const QRect& area = QRect());
// Whether two tool buttons (places in `shot`) show the same picture: the
// 32 x 32 icon centred at each one's top, a pixel's leeway either way (as
// buttons of different widths centre it).
bool samePicture(const QImage& shot, const QRect& a, const QRect& b);

class Globehost
{
public:
    // The base folder is made afresh below the test's temporary folder
    // (`name`, default the test's name).
    explicit Globehost(const QString& name = QString());
    ~Globehost();
    Globehost(const Globehost&) = delete;
    Globehost& operator=(const Globehost&) = delete;

    const QString base;

    // Before start(): a setting for globehost.ini ("group/key"); relative
    // paths in it are taken from the base folder.
    void set(const QString& key, const QVariant& value);
    // The plug-in folder base/plugins, linking exactly these plug-ins
    // (pluginFile names); [paths] plugins names it.
    bool usePlugins(const QStringList& plugins);
    // [database]: the test's database on the run's server, as the administrator.
    void useDatabase(const TestDatabase& db);
    // The globe demo's data, copied to base/data; [paths] data names it.
    bool useDemoData();

    // Writes globehost.ini (owner-only; none when nothing was set) and starts build/bin/globehost with
    // GLOBEHOST_HOME set to the base folder, as the README starts it, in a
    // window of this size at the screen's corner (QSize(): as the program
    // places its window itself); `arguments` go after.
    bool start(const QSize& size = QSize(480, 360), const QStringList& arguments = QStringList());
    bool running() const;
    QProcess& process() { return m_process; }

    // The console: standard output line by line. waitForLine() waits for a
    // line after the ones matched before (so lines are matched in order) and
    // passes it; the line found is returned by waitForLineStartingWith().
    bool waitForLine(const QString& line, int timeoutMs = 60000);
    QString waitForLineStartingWith(const QString& prefix, int timeoutMs = 60000);
    // Every line so far; whether one of them is `line` or holds `text`.
    QStringList lines();
    bool hasLine(const QString& line);
    bool hasLineContaining(const QString& text);
    // Standard output and error so far, for failure messages.
    QString output();
    // Why the last harness step failed.
    QString why() const { return m_why; }

    // The main window's X id, waited for (bounded); empty when none showed.
    QString window();
    // The main window's place and size on the screen.
    QRect windowRect();
    // Presses `key`, bound to the test hub's view report ("视图 x y w h"),
    // and gives the 3D view's rectangle in window coordinates; empty when no
    // report comes within `timeoutMs`.
    QRect viewRect(const QString& key, int timeoutMs = 30000);
    // Real X input: keys as xdotool names them ("F5", "ctrl+q") with the
    // main window focused, and a click at a point of the main window.
    bool key(const QString& keys);
    bool click(const QPoint& inWindow, int button = 1);
    // The pointer moved to a point of the main window (no button), and a
    // drag with `button` held from one point to another in `steps` moves.
    bool moveTo(const QPoint& inWindow);
    bool drag(const QPoint& from, const QPoint& to, int button = 1, int steps = 10);
    // Real key events typing `text` (any script: "测试区") into the window
    // that has the keyboard focus (a click on a field gave it).
    bool type(const QString& text);
    // The program's message boxes (Framekit's, 325 x 148, buttons in a row
    // at the bottom right), found on the screen by their title ("提示",
    // "退出程序"): waitForBox() waits for one to show and gives its X id;
    // clickBox() waits for one and clicks its button number `button`,
    // counted from the left among the buttons it shows (0 "确定" or "保存",
    // then "取消", or "不保存" then "取消"), then waits until the box has
    // gone. noBox() is true when no such box shows within `ms`.
    QString waitForBox(const QString& title, int timeoutMs = 20000);
    bool clickBox(const QString& title, int button, int timeoutMs = 20000);
    bool noBox(const QString& title, int ms = 1500);
    // A visible top-level window of the program by its title (a dialog),
    // waited for; empty when none showed. Its place and size on the screen,
    // and a click at a point of it (xdotool, real input).
    QString waitForWindow(const QString& title, int timeoutMs = 20000);
    QRect rectOf(const QString& windowId);
    bool clickIn(const QString& windowId, const QPoint& at, int button = 1);

    // The main window's menu `title` opened with a click and its entry
    // number `row` (0 the first) chosen with the arrow keys and Return, as
    // a person does; again (three times at most) while `came` (what the
    // entry opens) does not follow. `reportKey` is the key bound to the
    // widget report plug-in ("992 widget_report", build/lib/widgetplugins),
    // which tells where the menu bar's entries are.
    bool chooseFromMenu(const QString& reportKey, const QString& title, int row, const std::function<bool()>& came);
    // 巡检 → 打开巡检工程…, the project's name typed into the list's field
    // and Return; true once the host says it is open.
    bool openInspectionProject(const QString& reportKey, const QString& name);

    // Waits until the window's picture passes `test` (the globe drawn, a
    // dialog shown) and returns that picture; a null image when it never did.
    QImage waitForScreen(const std::function<bool(const QImage&)>& test, int timeoutMs = 20000);
    // Waits until the window shows at least `minPixels` pixels of `colour`
    // (a plug-in's icon, a mark) and gives their bounding box in the window.
    QRect waitForColour(QRgb colour, int minPixels, int timeoutMs = 20000);
    // The main window as it is on the screen; saved as base/<name>.png when
    // named (the path goes to the test's output).
    QImage screenshot(const QString& name = QString());
    // The window once every one of these tool buttons shows a picture (its
    // 32 x 32 picture area holds more than two colours: a window still being
    // laid out shows blank or black buttons), saved as base/<name>.png when
    // named; the last picture taken when that does not come within timeoutMs.
    QImage buttonsShown(const QList<QRect>& buttons, const QString& name = QString(), int timeoutMs = 20000);

    // Tool buttons as the read-only test plug-in TestToolbars reports them.
    // useToolbarReport() before start(): the plug-in goes into the plug-in
    // folder beside the chosen ones, its report on `key`. toolButtons()
    // presses that key and gives every tool button shown, in window
    // coordinates, in key order; toolButton() the one with this caption
    // (and this tool tip, when one is given): empty when none or more than
    // one shows. clickToolButton() clicks its middle.
    struct ToolButton
    {
        QString module; // the plug-in's file name ("libChartroom.so")
        QRect rect;
        QString text;
        QString toolTip;
        bool enabled = true;
    };
    void useToolbarReport(const QString& key = QStringLiteral("F12"));
    QList<ToolButton> toolButtons(int timeoutMs = 30000);
    QRect toolButton(const QString& text, const QString& toolTip = QString());
    bool clickToolButton(const QString& text, const QString& toolTip = QString());

    // The view flown as a person does it with Sightline's 视点定位 (the
    // plug-in loaded, the tool bar report in use): its button clicked, the
    // longitude, latitude and eye distance in km typed into its dialog, 确定
    // clicked, then its 5 s flight. With `eyeKey` (a read-only report plug-in
    // printing "眼 <lon> <lat> <height>", as SightlineDriver's "961 drv_eye")
    // the eye must then stand above the place typed, else it is done again (a
    // loaded machine can lose typed keys while the dialog takes the focus):
    // three times at most.
    bool locate(const QString& lon, const QString& lat, const QString& km, const QString& eyeKey = QString());

    // Ctrl+Q, then the program must end by itself with exit status 0.
    bool quit(int timeoutMs = 60000);
    // The program, told to end some other way, must end with exit status 0.
    bool waitForExit(int timeoutMs = 60000);

private:
    void readOutput();
    QImage grab(const QRect& rect) const;
    bool xdotool(const QStringList& args, QString* out = nullptr);
    QStringList windowsNamed(const QString& title);

    QProcess m_process;
    QMap<QString, QVariant> m_settings;
    QStringList m_lines;
    QByteArray m_partial;
    QString m_err;
    QString m_window;
    QString m_why;
    int m_next = 0;
    QString m_toolbarKey;
};

} // namespace globehosttest
