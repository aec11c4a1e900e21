// Patroltools in globehost, as its own process under Xvfb on the run's
// MariaDB, driven as a person drives it: the project opened through 巡检 →
// 打开巡检工程…, the tool buttons, the dialogs and the menus clicked and typed
// into with real input (xdotool), the tree's items ticked and double-clicked;
// the view flown with Sightline's 视点定位 and tilted with the middle
// button; the test plug-in patroldriver.cpp only reads where the buttons,
// the menus' entries and the dialogs' widgets are, the scene and the view.
// The first test: the eleven buttons, an invalid key, the north-up view of a
// tilted and turned view, a tool
// before login, a special area of four clicks stored in the database and in
// "record.txt", a repeated name refused, a special point stored where it
// was picked, both renamed and the area deleted (rows, tree, labels, scene
// groups and dataset), clicks on the sky; the second: the anomalies of an
// observation computed by the compute button, re-attributed, undone and
// selected on the globe.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using globehosttest::Globehost;
using globehosttest::TestDatabase;

QString binary(const QString& relative)
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + relative;
}

QString iconvGbk(const QString& path)
{
    QProcess iconv;
    iconv.start("iconv", {"-f", "GBK", "-t", "UTF-8", path});
    iconv.waitForFinished();
    return iconv.exitCode() == 0 ? QString::fromUtf8(iconv.readAllStandardOutput()) : QString();
}

// Real X input through xdotool (the harness's click() has no drag), at
// points of the screen.
bool xdotool(const QStringList& args)
{
    return QProcess::execute("xdotool", args) == 0;
}

QStringList at(const QPoint& p)
{
    return {QString::number(p.x()), QString::number(p.y())};
}

bool clickAt(const QPoint& screen, int button = 1)
{
    return xdotool(QStringList{"mousemove"} + at(screen) + QStringList{"click", QString::number(button)});
}

// What the driver said after line `from` of the console, once `last` came:
// the lines from `from` up to `last` (none when it never came).
QStringList reportAfter(Globehost& host, int from, const QString& last)
{
    QStringList lines;
    suitetest::waitUntil([&] {
        lines = host.lines().mid(from);
        return lines.contains(last) || !host.running();
    }, 20000);
    const int end = lines.indexOf(last);
    return end < 0 ? QStringList() : lines.mid(0, end);
}

// The entries of the first menu that popped up after line `from`, where
// the person sees them.
QMap<QString, QRect> menuAfter(Globehost& host, int from)
{
    QMap<QString, QRect> found;
    const QString prefix = "提示：菜单项 ";
    for (const QString& line : reportAfter(host, from, "提示：菜单项完"))
        if (line.startsWith(prefix)) {
            const QStringList p = line.mid(prefix.size()).split(' ');
            if (p.size() >= 5)
                found[p.mid(4).join(' ')] = QRect(p[0].toInt(), p[1].toInt(), p[2].toInt(), p[3].toInt());
        }
    return found;
}

// Clicks the entry `text` of the menu that popped up after line `from`.
bool choose(Globehost& host, int from, const QString& text)
{
    const QMap<QString, QRect> entries = menuAfter(host, from);
    return entries.contains(text) && clickAt(entries[text].center());
}

// Closes the menu that popped up after line `from`, as a person does, with
// Escape (the open menu has the keyboard).
bool closeMenu(Globehost& host, int from)
{
    return !menuAfter(host, from).isEmpty() && xdotool({"key", "Escape"});
}

// The widgets of the window `name` (its object name) as it first showed
// after line `from`, where the person sees them.
QMap<QString, QRect> widgetsAfter(Globehost& host, const QString& name, int from)
{
    QMap<QString, QRect> found;
    const QString prefix = "提示：窗口部件 " + name + " ";
    for (const QString& line : reportAfter(host, from, "提示：窗口部件完 " + name))
        if (line.startsWith(prefix)) {
            const QStringList p = line.mid(prefix.size()).split(' ');
            if (p.size() == 5)
                found[p[0]] = QRect(p[1].toInt(), p[2].toInt(), p[3].toInt(), p[4].toInt());
        }
    return found;
}

// Gives the characters of `text` that the X server's keyboard map lacks
// (the Chinese ones) keys of their own, on key codes that hold nothing, as a
// Chinese keyboard layout would, and lets the program read the new map.
// Left to itself, xdotool lends one spare key code to such a character
// only while it types it, and the program, reading the map later, sees
// another character or none.
bool mapCharacters(const QString& text)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
    bool ok = map != nullptr, changed = false;
    int next = low;
    for (const uint c : text.toUcs4()) {
        const KeySym sym = c < 0x100 ? KeySym(c) : KeySym(0x01000000 + c);
        if (!ok || XKeysymToKeycode(display, sym) != 0)
            continue;
        auto empty = [&](int code) {
            for (int i = 0; i < perCode; ++i)
                if (map[(code - low) * perCode + i] != NoSymbol)
                    return false;
            return true;
        };
        while (next <= high && !empty(next))
            ++next;
        if (next > high) {
            ok = false;
            break;
        }
        std::vector<KeySym> row(perCode, NoSymbol);
        row[0] = row[1 % perCode] = sym;  // the same with and without Shift
        XChangeKeyboardMapping(display, next, perCode, row.data(), 1);
        std::copy(row.begin(), row.end(), map + (next - low) * perCode);
        XSync(display, False);
        changed = true;
    }
    if (map)
        XFree(map);
    XCloseDisplay(display);
    if (changed)
        suitetest::spin(500);
    return ok;
}

// Types `text` over what the field (a line edit, an editable combo box's
// edit) holds: clicked, all selected, typed.
bool typeInto(const QRect& field, const QString& text)
{
    if (!mapCharacters(text) || field.isEmpty() || !clickAt(QPoint(field.left() + 20, field.center().y())))
        return false;
    suitetest::spin(200);
    return xdotool({"key", "ctrl+a", "BackSpace"}) && (text.isEmpty() || xdotool({"type", "--delay", "40", text}));
}

// A key pressed and let go as a person does it, held for a moment.
bool pressKey(const QString& key)
{
    const bool down = xdotool({"keydown", key});
    suitetest::spin(150);
    return xdotool({"keyup", key}) && down;
}

} // namespace

TEST(PatroltoolsEndToEnd, ToolsDrawAndStoreSpecialFeatures)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("insert into proj (name, dirpath) values ('巡检', '/tmp'); "
             "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '110 30 0', -1, '');",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    // Sightline for its 视点定位, which flies the view as a person does, and
    // Sightline's driver, which says where the eye then is.
    ASSERT_TRUE(host.usePlugins({"Patroltools", "Sightline", binary("/lib/patroldriver/libPatrolDriver.so"),
                                 binary("/lib/sightlinedriver/libSightlineDriver.so"),
                                 binary("/lib/inspectplugins/libTestInspect.so"),
                                 binary("/lib/widgetplugins/libTestWidgets.so")}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.useToolbarReport();  // F12
    host.set("hotkeys/F2", "990 pt_report");
    host.set("hotkeys/F3", "303 comput diff");
    host.set("hotkeys/F7", "961 drv_eye");
    host.set("hotkeys/F4", "992 widget_report"); // where the menus are
    host.set("hotkeys/F8", "992 pt_pick");
    host.set("hotkeys/F10", "993 pt_view");
    host.set("hotkeys/F5", "910 inspect_tree");
    host.set("hotkeys/F1", "998 pt_sync");
    host.set("hotkeys/F6", "987 pt_features");
    ASSERT_TRUE(host.start(QSize(1024, 700))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // Eleven buttons in the group "巡检工具".
    ASSERT_TRUE(host.key("F2"));
    EXPECT_TRUE(host.waitForLine("提示：巡检工具按钮 11")) << host.output().toStdString();
    QMap<QString, QPoint> buttons;
    for (const QString& line : host.lines())
        if (line.startsWith("提示：按钮 ")) {
            const QStringList p = line.mid(6).split(' ');
            buttons[p.mid(0, p.size() - 2).join(' ')] = QPoint(p[p.size() - 2].toInt(), p.last().toInt());
        }
    const QStringList view = host.waitForLineStartingWith("提示：视图 ").mid(6).split(' ');
    ASSERT_EQ(view.size(), 4) << host.output().toStdString();
    const QPoint origin = host.windowRect().topLeft();
    auto inWindow = [&](const QPoint& screen) { return screen - origin; };
    const QPoint centre = inWindow(QPoint(view[0].toInt() + view[2].toInt() / 2, view[1].toInt() + view[3].toInt() / 2));
    // The hub makes a tool's handler current at its next frame.
    auto sync = [&] {
        ASSERT_TRUE(host.key("F1"));
        ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
    };
    auto press = [&](const QString& name, const QString& line) {
        ASSERT_TRUE(buttons.contains(name)) << name.toStdString();
        ASSERT_TRUE(host.click(inWindow(buttons[name]))) << host.why().toStdString();
        ASSERT_TRUE(host.waitForLine(line)) << host.output().toStdString();
        sync();
    };
    // The special-feature groups under the map node (kind, label, mapped by
    // the scene dataset), last the dataset's counts.
    auto features = [&] {
        const int before = host.lines().size();
        EXPECT_TRUE(host.key("F6"));
        const QString counts = host.waitForLineStartingWith("提示：特征数 ");
        QStringList out;
        for (const QString& line : host.lines().mid(before))
            if (line.startsWith("提示：特征"))
                out << line.mid(3);
        return out;
    };
    // The special-feature dialog `dialog` that showed after line `from`,
    // filled in (the name typed, and the attribute when one is given) and
    // confirmed with its 确定.
    auto fill = [&](const QString& dialog, int from, const QString& title, const QString& attribute = QString()) {
        const QMap<QString, QRect> w = widgetsAfter(host, dialog, from);
        const QString box = dialog == "CDrawPointDlg" ? "combox_attri" : "comboBox_attri";
        ASSERT_TRUE(w.contains("lineEditTitle") && w.contains(box) && w.contains("pushButtonOK"))
            << host.output().toStdString();
        const QString id = host.waitForWindow(dialog);
        ASSERT_FALSE(id.isEmpty()) << host.why().toStdString();
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", id}));
        ASSERT_TRUE(typeInto(w["lineEditTitle"], title));
        if (!attribute.isNull())
            ASSERT_TRUE(typeInto(w[box], attribute));
        ASSERT_TRUE(clickAt(w["pushButtonOK"].center()));
    };
    // A right click at `where` and the entry `entry` of the menu it opens.
    auto rightClickAndChoose = [&](const QPoint& where, const QString& entry) {
        const int from = host.lines().size();
        ASSERT_TRUE(host.click(where, 3));
        ASSERT_TRUE(choose(host, from, entry)) << host.output().toStdString();
    };

    // The view as the driver reads it: heading, pitch, range and the angle
    // between the look and the local down.
    auto viewpoint = [&] {
        EXPECT_TRUE(host.key("F10"));
        return host.waitForLineStartingWith("提示：视点 ").mid(6).split(' ');
    };
    const int viewHeight = view[3].toInt();
    // Flown to 5 km above the first test's ground with 视点定位, then
    // turned and tilted with the middle button dragged up and to the left.
    ASSERT_TRUE(host.locate("110", "30", "5", "F7")) << host.why().toStdString() << host.output().toStdString();
    ASSERT_TRUE(host.drag(centre, centre + QPoint(-view[2].toInt() / 6, -viewHeight / 3), 2));
    sync();
    const QStringList tilted = viewpoint();
    ASSERT_EQ(tilted.size(), 4) << host.output().toStdString();
    EXPECT_GT(std::fabs(tilted[0].toDouble()), 10.0) << tilted.join(' ').toStdString();
    EXPECT_GT(tilted[3].toDouble(), 10.0) << tilted.join(' ').toStdString();

    // The key without its trailing blank is no command.
    ASSERT_TRUE(host.key("F3"));
    EXPECT_TRUE(host.waitForLine("错误：无效的命令 \"303 comput diff\"")) << host.output().toStdString();

    // North up, straight down, the range kept.
    press("正北视图", "命令：316 set viewpoint  正北视图");
    const QStringList vp = viewpoint();
    ASSERT_EQ(vp.size(), 4) << host.output().toStdString();
    EXPECT_NEAR(vp[0].toDouble(), 0.0, 1e-9);
    EXPECT_NEAR(vp[1].toDouble(), -90.0, 1e-9);
    EXPECT_NEAR(vp[2].toDouble(), 5000.0, 1e-3);
    EXPECT_LT(vp[3].toDouble() * M_PI / 180.0, 1e-6) << vp.join(' ').toStdString();

    // Before the login: the tool says so ("请先链接数据库！", in a box the
    // person closes; the window takes no keys meanwhile) and stores nothing.
    ASSERT_TRUE(buttons.contains("添加特殊点"));
    ASSERT_TRUE(host.click(inWindow(buttons["添加特殊点"]))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：3082 draw point  添加特殊点")) << host.output().toStdString();
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString() << "\n" << host.output().toStdString();
    sync();
    EXPECT_TRUE(host.noBox("CDrawPointDlg")) << host.why().toStdString();  // no dialog asks for a name
    EXPECT_EQ(db.query("select count(*) from specialpoint"), QStringList{"0"});

    // the project opened as a person opens it: 巡检 → 打开巡检工程…
    ASSERT_TRUE(host.openInspectionProject("F4", db.name())) << host.output().toStdString();

    // A special area of four clicks, confirmed in its dialog (the last
    // click left, or the right click that closes the outline).
    const QString name = "河'道<1>";
    int shown = 0; // the console's length when the last area dialog was asked for
    auto drawArea = [&](int lastButton) {
        shown = host.lines().size();
        press("添加特殊面", "命令：3081 draw special area 添加特殊面");
        for (const QPoint& d : {QPoint(-60, -40), QPoint(60, -40), QPoint(60, 40)})
            ASSERT_TRUE(host.click(centre + d));
        ASSERT_TRUE(host.click(centre + QPoint(-60, 40), lastButton));
        sync();  // the view has had the clicks before the dialog is confirmed
        fill("CdrawPolygonDlg", shown, name, "河道 区");
    };
    drawArea(1);
    ASSERT_TRUE(suitetest::waitUntil([&] { return db.query("select count(*) from specialarea") == QStringList{"1"}; },
                                     20000))
        << host.output().toStdString();
    const QStringList row = db.query("select name, attri, fillcolor from specialarea");
    ASSERT_EQ(row.size(), 1);
    EXPECT_TRUE(row[0].startsWith(name + "\t河道 区\t")) << row[0].toStdString();
    const QStringList polygon = db.query("select polygon from specialarea").value(0).split(QRegExp("[ ,;]+"), Qt::SkipEmptyParts);
    EXPECT_GE(polygon.size(), 4 * 2) << polygon.join(' ').toStdString();
    const QString record = iconvGbk(host.base + "/record.txt");
    EXPECT_TRUE(record.contains("startArea\r\n河道 区\r\nendArea\r\n")) << record.toStdString();

    // The same name again (the tool starts again although the outline
    // before was confirmed without its closing click): refused, the rows
    // unchanged.
    drawArea(3);
    // name + "名称重复！", in a box the person closes
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(host.waitForLine("示 myMessageBox label_Content " + name + "名称重复！", 5000))
        << host.output().toStdString();
    EXPECT_EQ(db.query("select count(*) from specialarea"), QStringList{"1"});
    // the dialog still open, and closed with its 取消
    const QMap<QString, QRect> dialog = widgetsAfter(host, "CdrawPolygonDlg", shown);
    ASSERT_TRUE(dialog.contains("pushButtonCancel")) << host.output().toStdString();
    ASSERT_TRUE(clickAt(dialog["pushButtonCancel"].center()));
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.waitForWindow("CdrawPolygonDlg", 200).isEmpty(); }, 10000));

    // A special point, stored where the ground under the click is.
    const int pointShown = host.lines().size();
    press("添加特殊点", "命令：3082 draw point  添加特殊点");
    ASSERT_TRUE(host.click(centre + QPoint(200, 0)));
    sync();  // the view has had the click before its pick is asked for
    ASSERT_TRUE(host.key("F8"));
    const QStringList picked = host.waitForLineStartingWith("提示：拾取 ").mid(6).split(' ');
    ASSERT_EQ(picked.size(), 2) << host.output().toStdString();
    fill("CDrawPointDlg", pointShown, "阀门1");
    ASSERT_TRUE(suitetest::waitUntil([&] { return db.query("select count(*) from specialpoint") == QStringList{"1"}; },
                                     20000))
        << host.output().toStdString();
    const QStringList coor = db.query("select coor from specialpoint").value(0).split(' ');
    ASSERT_GE(coor.size(), 2);
    EXPECT_NEAR(coor[0].toDouble(), picked[0].toDouble(), 1e-7) << coor.join(' ').toStdString();
    EXPECT_NEAR(coor[1].toDouble(), picked[1].toDouble(), 1e-7) << coor.join(' ').toStdString();
    EXPECT_EQ(features(), (QStringList{"特征 ROIArea " + name + " 1", "特征 ROIPoint 阀门1 1", "特征数 0 1 1"}))
        << host.output().toStdString();
    // Its placemark shows the pin picture (its red), though the program was
    // not started from its own folder.
    // (where the point was clicked: the compass needle is of a like red)
    const QRect atPoint(centre + QPoint(200 - 40, -60), QSize(80, 80));
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) {
                         return globehosttest::countColour(image.copy(atPoint), qRgb(220, 30, 30)) >= 40;
                     })
                     .isNull())
        << host.why().toStdString();
    host.screenshot("placemark");

    // The area edited: hovered and right-clicked, "编辑", a new name: row and
    // tree item renamed.
    press("编辑特殊区域", "命令：309 edit polygon 编辑特殊区域");
    int from = host.lines().size();
    rightClickAndChoose(centre + QPoint(5, 5), "编辑");
    fill("CdrawPolygonDlg", from, "新河道", "河道 区");
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select name from specialarea") == QStringList{"新河道"}; },
                                     20000))
        << host.output().toStdString();
    ASSERT_TRUE(host.key("F5"));
    ASSERT_TRUE(host.waitForLine("提示：巡检树完")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：巡检树   新河道")) << host.output().toStdString();
    EXPECT_FALSE(host.hasLineContaining("巡检树   " + name)) << host.output().toStdString();
    EXPECT_TRUE(features().contains("特征 ROIArea 新河道 1")) << host.output().toStdString();

    // The Delete key over it: row and tree item go.
    from = host.lines().size();
    ASSERT_TRUE(host.click(centre + QPoint(5, 5), 3));
    ASSERT_TRUE(closeMenu(host, from)) << host.output().toStdString();
    ASSERT_TRUE(host.key("Delete"));
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select count(*) from specialarea") == QStringList{"0"}; },
                                     20000))
        << host.output().toStdString();
    EXPECT_EQ(features(), (QStringList{"特征 ROIPoint 阀门1 1", "特征数 0 0 1"})) << host.output().toStdString();

    // The point edited the same way: its row and tree item take the new name.
    from = host.lines().size();
    rightClickAndChoose(centre + QPoint(200, 0), "编辑");
    fill("CDrawPointDlg", from, "阀门2");
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select name from specialpoint") == QStringList{"阀门2"}; },
                                     20000))
        << host.output().toStdString();
    ASSERT_TRUE(host.key("F5"));
    ASSERT_TRUE(host.waitForLine("提示：巡检树完")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：巡检树   阀门2")) << host.output().toStdString();
    EXPECT_EQ(features(), (QStringList{"特征 ROIPoint 阀门2 1", "特征数 0 0 1"})) << host.output().toStdString();

    // Edited again: the name of the pipeline is refused and the dialog
    // stays; a free name then renames the point from its stored name.
    from = host.lines().size();
    rightClickAndChoose(centre + QPoint(200, 0), "编辑");
    fill("CDrawPointDlg", from, "西线");
    // "西线名称重复！", in a box the person closes
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(host.waitForLine("示 myMessageBox label_Content 西线名称重复！", 5000))
        << host.output().toStdString();
    EXPECT_EQ(db.query("select name from specialpoint"), QStringList{"阀门2"});
    fill("CDrawPointDlg", from, "阀门3");  // the same dialog, still open
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select name from specialpoint") == QStringList{"阀门3"}; },
                                     20000))
        << host.output().toStdString();
    EXPECT_EQ(features(), (QStringList{"特征 ROIPoint 阀门3 1", "特征数 0 0 1"})) << host.output().toStdString();
    const int before = host.lines().size();
    ASSERT_TRUE(host.key("F5"));
    ASSERT_TRUE(host.waitForLine("提示：巡检树完")) << host.output().toStdString();
    const QStringList tree = host.lines().mid(before);
    EXPECT_TRUE(tree.contains("提示：巡检树 西线")) << tree.join('\n').toStdString();  // the pipeline keeps its name
    EXPECT_TRUE(tree.contains("提示：巡检树   阀门3")) << tree.join('\n').toStdString();

    // Looking at the horizon (flown to 3 km, the middle button dragged from
    // the bottom of the view to its top): clicks on the sky add no vertex,
    // so one click on the ground and three on the sky make no area.
    ASSERT_TRUE(host.locate("110", "30", "3", "F7")) << host.why().toStdString() << host.output().toStdString();
    ASSERT_TRUE(host.drag(centre + QPoint(0, viewHeight / 2 - 10), centre - QPoint(0, viewHeight / 2 - 10), 2));
    sync();
    const QStringList horizon = viewpoint();
    ASSERT_EQ(horizon.size(), 4) << host.output().toStdString();
    EXPECT_GT(horizon[1].toDouble(), -15.0) << horizon.join(' ').toStdString();
    const QPoint bottom = centre + QPoint(0, viewHeight / 2 - 20), sky = centre - QPoint(0, viewHeight / 2 - 15);
    from = host.lines().size();
    press("添加特殊面", "命令：3081 draw special area 添加特殊面");
    ASSERT_TRUE(host.click(bottom));
    ASSERT_TRUE(host.click(sky + QPoint(-60, 0)));
    ASSERT_TRUE(host.click(sky + QPoint(60, 0)));
    ASSERT_TRUE(host.click(sky, 3));
    sync();
    fill("CdrawPolygonDlg", from, "天边");
    // "特殊面至少需要3个顶点！", in a box the person closes
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(host.waitForLine("示 myMessageBox label_Content 特殊面至少需要3个顶点！", 5000))
        << host.output().toStdString();
    EXPECT_EQ(db.query("select count(*) from specialarea"), QStringList{"0"});

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

namespace {

// The tables of an inspection report, read by Python's HTML parser as GBK.
QJsonObject readReport(const QString& file)
{
    QProcess py;
    py.start(suitetest::python(), {suitetest::sourceDir() + "/inspection/tests/report_tables.py", file});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

QString state(Globehost& host, const QString& what, int timeoutMs = 60000)
{
    EXPECT_TRUE(host.key("F6"));
    return host.waitForLineStartingWith("提示：" + what + " ", timeoutMs).mid(what.size() + 4);
}

// An item of the long-pipeline tree as the inspection test plug-in reads it
// ("917 inspect_items" on F8): where it is on the screen (empty while out of
// view), its kind, whether it is unfolded, its text.
struct TreeItem
{
    QRect rect;
    int kind = 0;
    bool unfolded = false;
    QString text;
};

QList<TreeItem> treeItems(Globehost& host)
{
    const int from = host.lines().size();
    QList<TreeItem> items;
    if (!host.key("F8"))
        return items;
    const QString prefix = "提示：巡检项 长输 ";
    for (const QString& line : reportAfter(host, from, "提示：巡检项完"))
        if (line.startsWith(prefix)) {
            const QStringList f = line.mid(prefix.size()).split(' ');
            if (f.size() >= 7)
                items << TreeItem{QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt()), f[4].toInt(),
                                  f[5] == "1", f.mid(6).join(' ')};
        }
    return items;
}

// Picks an item of the tree: its index, or -1.
using Which = std::function<int(const QList<TreeItem>&)>;

Which byText(int kind, const QString& text)
{
    return [=](const QList<TreeItem>& items) {
        for (int i = 0; i < items.size(); ++i)
            if (items[i].kind == kind && items[i].text == text)
                return i;
        return -1;
    };
}

// The item number `nth` (0 the first) of this kind below the station 阀室A.
Which belowStation(int kind, int nth)
{
    return [=](const QList<TreeItem>& items) {
        int seen = 0;
        bool below = false;
        for (int i = 0; i < items.size(); ++i) {
            below = below || (items[i].kind == 5 && items[i].text == "阀室A");
            if (below && items[i].kind == kind && seen++ == nth)
                return i;
        }
        return -1;
    };
}

// The item `which` picks, the tree scrolled with the wheel (as a person
// does) until it is in view; an empty one when it never comes into view.
TreeItem reveal(Globehost& host, const Which& which)
{
    QList<TreeItem> items = treeItems(host);
    for (int turn = 0; turn < 12; ++turn) {
        const int target = which(items);
        if (target < 0)
            return {};
        if (!items[target].rect.isEmpty())
            return items[target];
        int shown = 0;
        while (shown < items.size() && items[shown].rect.isEmpty())
            ++shown;
        if (shown == items.size())
            return {};
        xdotool(QStringList{"mousemove"} + at(items[shown].rect.center()) +
                QStringList{"click", shown > target ? "4" : "5"});
        suitetest::spin(300);
        items = treeItems(host);
    }
    return {};
}

// Double-clicks a tree item where it is on the screen.
bool doubleClick(const TreeItem& item)
{
    const bool clicked = xdotool(QStringList{"mousemove"} + at(item.rect.center()) +
                                 QStringList{"click", "--repeat", "2", "--delay", "80", "1"});
    suitetest::spin(400);
    return clicked;
}

} // namespace

// The anomalies of an observation computed by "303 comput diff ": a
// Shift-drag over the view selects both overlays, a right click on the
// observation gathers them, and "塌陷" (the menu's slot) sets their
// attribute in one step, which the undo button lists, undoes and redoes and
// the report lists; single, Ctrl and forced-mode clicks, the Delete key and
// its undo, a double click, and a list file deleted on disk.
TEST(PatroltoolsEndToEnd, AnomaliesAreReattributedAndUndone)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    const QString fixture = host.base + "/fixture";
    ASSERT_TRUE(QDir().mkpath(fixture));
    QProcess maker;
    maker.start(suitetest::python(), {suitetest::sourceDir() + "/plugins/patroltools/tests/make_anomaly_project.py",
                                      fixture, suitetest::sourceDir() + "/globehost/tests/make_inspection_project.py"});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    const QJsonObject fx = QJsonDocument::fromJson(maker.readAllStandardOutput()).object();
    const QJsonArray dsm = fx["dsm"].toArray();
    bool ok = false;
    QString error;
    db.query(QString("insert into proj (name, dirpath) values ('巡检', '%1/project'); "
                     "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, '%2'); "
                     "insert into management (name, coor, kmzstr, fid) values ('第一管理处', '0 0 0', '', 1); "
                     "insert into site (name, coor, kmzstr, fid) values ('站场一', '0 0 0', '', 1); "
                     "insert into station (name, coor, kmzstr, projection, fid) "
                     "values ('阀室A', '117 39.7 0', '%2', '%3', 1); "
                     "insert into stationitem (obdata, eopath, dsmpath, dompath, diffpath, classdiffpath, "
                     "comparedata, fid) values ('2019 5 3', '', '%4', '', '', '', '0 0 0', 1), "
                     "('2020 4 1', '', '%5', '%6', '', '', '0 0 0', 1);")
                 .arg(host.base, fx["kmz"].toString(), fx["projection"].toString(), dsm[0].toString(),
                      dsm[1].toString(), fx["dom"].toString()),
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Patroltools", binary("/lib/patroldriver/libPatrolDriver.so"),
                                 binary("/lib/inspectplugins/libTestInspect.so"), binary("/lib/widgetplugins/libTestWidgets.so")}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F2", "990 pt_report");
    host.set("hotkeys/F4", "992 widget_report"); // where the menus are
    host.set("hotkeys/F6", "996 pt_state");
    host.set("hotkeys/F8", "917 inspect_items");
    host.set("hotkeys/F1", "998 pt_sync");
    host.set("hotkeys/F7", "989 pt_scene");
    ASSERT_TRUE(host.start(QSize(1024, 700))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    // the project opened as a person opens it: 巡检 → 打开巡检工程…
    ASSERT_TRUE(host.openInspectionProject("F4", db.name())) << host.output().toStdString();
    ASSERT_TRUE(host.key("F2"));
    QMap<QString, QPoint> buttons;
    const QStringList view = host.waitForLineStartingWith("提示：视图 ").mid(6).split(' ');
    for (const QString& line : host.lines())
        if (line.startsWith("提示：按钮 ")) {
            const QStringList p = line.mid(6).split(' ');
            buttons[p.mid(0, p.size() - 2).join(' ')] = QPoint(p[p.size() - 2].toInt(), p.last().toInt());
        }
    ASSERT_EQ(view.size(), 4) << host.output().toStdString();
    const QRect whole(view[0].toInt(), view[1].toInt(), view[2].toInt(), view[3].toInt());
    const QRect area = whole & host.windowRect();
    const QPoint origin = host.windowRect().topLeft();

    // The later observation unfolded in the tree (each item on the way
    // double-clicked unless it is unfolded), its orthophoto ticked in its
    // check box at the row's left.
    for (const Which& step : {byText(1, "西线"), byText(2, "第一管理处"), byText(3, "站场一"), byText(5, "阀室A"),
                              belowStation(7, 1)}) {
        const TreeItem item = reveal(host, step);
        ASSERT_FALSE(item.rect.isEmpty()) << host.output().toStdString();
        if (!item.unfolded)
            ASSERT_TRUE(doubleClick(item));
    }
    const TreeItem dom = reveal(host, belowStation(9, 1));
    ASSERT_FALSE(dom.rect.isEmpty()) << host.output().toStdString();
    ASSERT_TRUE(clickAt(QPoint(dom.rect.left() + 10, dom.rect.center().y())));
    EXPECT_TRUE(suitetest::waitUntil([&] { return state(host, "正射影像", 5000) == "1"; }, 20000))
        << host.output().toStdString();

    // The compute button (its key ends in a blank) computes that
    // observation under the progress window and ticks its anomaly layer.
    ASSERT_TRUE(buttons.contains("计算异常"));
    ASSERT_TRUE(host.click(buttons["计算异常"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：303 comput diff  计算异常")) << host.output().toStdString();
    EXPECT_TRUE(host.waitForLine("提示：进度窗口 正在计算差值")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("计算差值完成", 120000)) << host.output().toStdString();
    ASSERT_TRUE(suitetest::waitUntil([&] { return state(host, "异常图层", 5000) == "1"; }, 30000))
        << host.output().toStdString();
    // A double click on that layer flies to it: its overlays come into view.
    const TreeItem layer = reveal(host, belowStation(11, 1));
    ASSERT_FALSE(layer.rect.isEmpty()) << host.output().toStdString();
    ASSERT_TRUE(doubleClick(layer));
    ASSERT_TRUE(host.key("F1"));
    ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
    ASSERT_TRUE(buttons.contains("查看\\编辑异常"));
    ASSERT_TRUE(host.click(buttons["查看\\编辑异常"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：307 edit diff  查看\\编辑异常")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F1"));
    ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();

    // Shift-drag from corner to corner of the 3D view.
    const QPoint a = area.topLeft() + QPoint(10, 10), b = area.bottomRight() - QPoint(10, 10);
    const QPoint m = whole.center();
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(m)));
    ASSERT_TRUE(xdotool({"click", "1"}));  // the view takes the keyboard
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(a)));
    ASSERT_TRUE(xdotool({"keydown", "shift"}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(a + (b - a) * i / 8)));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(xdotool({"keyup", "shift"}));
    // A right click on the observation gathers the selection and opens the
    // menu: 属性设置 → 塌陷.
    int from = host.lines().size();
    ASSERT_TRUE(clickAt(m, 3));
    ASSERT_TRUE(choose(host, from, "属性设置")) << host.output().toStdString();
    from = host.lines().indexOf("提示：菜单项完", from) + 1;  // its submenu, reported after the menu
    ASSERT_TRUE(choose(host, from, "塌陷")) << host.output().toStdString();
    EXPECT_EQ(state(host, "撤销菜单"), "属性编辑|--|取消") << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "塌陷|塌陷") << host.output().toStdString();

    ASSERT_TRUE(host.click(buttons["撤销"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：318 undo command 撤销")) << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "|") << host.output().toStdString();
    EXPECT_EQ(state(host, "撤销菜单"), "") << host.output().toStdString();
    ASSERT_TRUE(host.click(buttons["重做"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：319 redo command 重做")) << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "塌陷|塌陷") << host.output().toStdString();
    EXPECT_EQ(state(host, "撤销菜单"), "属性编辑|--|取消") << host.output().toStdString();

    // The next report lists "塌陷" under "备注" for both anomalies: its
    // question "是否输出报告？" answered "确定", then "输出报告完成" closed,
    // each in its box.
    ASSERT_TRUE(host.click(buttons["输出报告"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：311 output report 输出报告")) << host.output().toStdString();
    ASSERT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString() << "\n" << host.output().toStdString();
    ASSERT_TRUE(host.clickBox("提示", 0, 60000)) << host.output().toStdString();
    const QJsonArray tables = readReport(host.base + "/project/" + db.name() + "/Report/report.doc")["tables"].toArray();
    ASSERT_FALSE(tables.isEmpty()) << host.output().toStdString();
    const QJsonArray anomalies = tables.at(0).toArray();
    const int remark = anomalies.at(0).toArray().toVariantList().indexOf("备注");
    ASSERT_GE(remark, 0);
    QStringList remarks;
    for (int r = 1; r < anomalies.size(); ++r)
        remarks << anomalies.at(r).toArray().at(remark).toString();
    EXPECT_EQ(remarks.join('|'), "塌陷|塌陷");

    // Clicks on the two overlays, at their centres on the screen.
    QString label, tableRows, imageWindow;
    auto look = [&] {
        QMap<QString, QPair<QPoint, bool>> shown;
        const int before = host.lines().size();
        EXPECT_TRUE(host.key("F7"));
        EXPECT_TRUE(host.waitForLine("提示：场景完")) << host.output().toStdString();
        for (const QString& line : host.lines().mid(before)) {
            const QStringList p = line.mid(3).split(' ');
            if (p[0] == "异常" && p.size() == 5)
                shown[p[1]] = {QPoint(p[2].toInt(), p[3].toInt()), p[4] == "1"};
            else if (p[0] == "标注")
                label = p.value(1);
            else if (p[0] == "表选中")
                tableRows = p.value(1);
            else if (p[0] == "图像窗口")
                imageWindow = p.mid(1).join(' ');
        }
        return shown;
    };
    auto lit = [&] {
        QStringList names;
        const auto shown = look();
        for (auto it = shown.begin(); it != shown.end(); ++it)
            if (it.value().second)
                names << it.key();
        return names.join('|').toStdString();
    };
    auto overlays = look();
    ASSERT_EQ(overlays.size(), 2) << host.output().toStdString();
    // the double click on the layer flew there: both in view, and apart
    for (const auto& shown : overlays)
        EXPECT_TRUE(whole.contains(shown.first)) << host.output().toStdString();
    EXPECT_GT((overlays.first().first - overlays.last().first).manhattanLength(), 40) << host.output().toStdString();
    const std::string first = overlays.firstKey().toStdString(), second = overlays.lastKey().toStdString();
    const std::string both = first + "|" + second;
    auto clickOn = [&](const std::string& name, bool ctrl, int clicks = 1) {
        // Off and back, the view seeing each: Qt takes a press where the
        // last one was for the second half of a double click unless the
        // mouse has been seen elsewhere in between.
        const QPoint target = overlays[QString::fromStdString(name)].first;
        ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(target + QPoint(25, 25))));
        ASSERT_TRUE(host.key("F1"));
        ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
        ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(target)));
        ASSERT_TRUE(host.key("F1"));  // the hover picker has seen the mouse
        ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
        if (ctrl)
            ASSERT_TRUE(xdotool({"keydown", "ctrl"}));
        ASSERT_TRUE(xdotool({"click", "--repeat", QString::number(clicks), "--delay", "60", "1"}));
        if (ctrl)
            ASSERT_TRUE(xdotool({"keyup", "ctrl"}));
        ASSERT_TRUE(host.key("F1"));  // the view has had the clicks
        ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
    };
    // A click selects one overlay and labels its dZ; Ctrl adds the other,
    // and Ctrl on a selected one takes it out again.
    clickOn(first, false);
    EXPECT_EQ(lit(), first);
    const double dzFirst = label.toDouble();
    clickOn(second, true);
    EXPECT_EQ(lit(), both);
    const double dzSecond = label.toDouble();
    clickOn(first, true);
    EXPECT_EQ(lit(), second);

    // The Delete key over the selected overlay asks "是否删除变形信息?" (in
    // a box answered "确定") and deletes it in one undoable step; undone,
    // it is back.
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(overlays[QString::fromStdString(second)].first)));
    ASSERT_TRUE(host.key("F1"));
    ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
    // (held while the box comes up, which takes the keyboard)
    ASSERT_TRUE(pressKey("Delete"));
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return state(host, "撤销菜单") == "删除异常|属性编辑|--|取消"; }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "塌陷") << host.output().toStdString();
    EXPECT_EQ(look().keys(), QStringList{QString::fromStdString(first)}) << host.output().toStdString();
    ASSERT_TRUE(host.click(buttons["撤销"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：318 undo command 撤销")) << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "塌陷|塌陷") << host.output().toStdString();
    EXPECT_EQ(look().size(), 2) << host.output().toStdString();
    // The fixture raised one block by 8 m (40 x 40 m) and one by 3 m (20 x 20 m).
    EXPECT_NEAR(std::max(dzFirst, dzSecond), 8.0, 0.05) << host.output().toStdString();
    EXPECT_NEAR(std::min(dzFirst, dzSecond), 3.0, 0.05) << host.output().toStdString();
    // Forced selection mode, ticked in 参数设置 (its check box on the page
    // the dialog opens on, then 确定): the overlays under the click count,
    // and Ctrl adds them again rather than taking them out.
    auto tickForced = [&] {
        const int from = host.lines().size();
        ASSERT_TRUE(host.click(buttons["参数设置"] - origin));
        const QMap<QString, QRect> w = widgetsAfter(host, "ko_ptrlparadlg", from);
        ASSERT_TRUE(w.contains("checkBox_slectestyle") && w.contains("pushButton_ok")) << host.output().toStdString();
        const QRect box = w["checkBox_slectestyle"];
        ASSERT_TRUE(clickAt(QPoint(box.left() + 8, box.center().y())));  // on its square
        suitetest::spin(200);
        ASSERT_TRUE(clickAt(w["pushButton_ok"].center()));
        EXPECT_TRUE(suitetest::waitUntil([&] { return host.waitForWindow("ko_ptrlparadlg", 200).isEmpty(); }, 10000));
    };
    ASSERT_NO_FATAL_FAILURE(tickForced());
    EXPECT_EQ(state(host, "强制选择"), "1") << host.output().toStdString();
    clickOn(first, false);
    EXPECT_EQ(lit(), first);
    clickOn(first, true);
    clickOn(second, true);
    EXPECT_EQ(lit(), both);
    // A double click selects the anomaly's row in the table (and the globe
    // zooms in, so it comes last).
    EXPECT_EQ(tableRows.toStdString(), "");  // no row selected yet
    clickOn(first, false, 2);
    look();
    EXPECT_NEAR(tableRows.toDouble(), dzFirst > 5 ? 1600.0 : 400.0, 1.0) << tableRows.toStdString();
    EXPECT_EQ(imageWindow.toStdString(), "1 1");  // shown, one page: the one orthophoto of the station

    // The table closed (关闭异常信息列表 in the anomaly layer's menu in the
    // tree) and the list file gone from the disk while the overlays stay
    // on the globe: a right click on a selected one says so.
    ASSERT_NO_FATAL_FAILURE(tickForced());
    EXPECT_EQ(state(host, "强制选择"), "0") << host.output().toStdString();
    const TreeItem shownLayer = reveal(host, belowStation(11, 1));
    ASSERT_FALSE(shownLayer.rect.isEmpty()) << host.output().toStdString();
    from = host.lines().size();
    ASSERT_TRUE(clickAt(shownLayer.rect.center(), 3));
    ASSERT_TRUE(choose(host, from, "关闭异常信息列表")) << host.output().toStdString();
    // the edited list: "是否保存异常信息?" answered 确定 in its box
    ASSERT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "") << host.output().toStdString();
    QStringList lists;
    for (QDirIterator it(host.base + "/project", {"*.classfi"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        lists << it.next();
    ASSERT_EQ(lists.size(), 1) << host.output().toStdString();
    overlays = look();
    ASSERT_EQ(overlays.size(), 2) << host.output().toStdString();
    // selected while its list is there (a click may read it), then the
    // list goes and the right click on the selection asks for it
    clickOn(second, false);
    ASSERT_TRUE(QFile::remove(lists[0]));
    ASSERT_TRUE(xdotool({"click", "3"}));
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.output().contains("异常信息文件不存在：" + lists[0]); }, 20000))
        << host.output().toStdString();
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString() << "\n" << host.output().toStdString(); // the same text in a box

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
