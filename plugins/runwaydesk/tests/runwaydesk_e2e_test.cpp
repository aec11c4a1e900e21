// Runwaydesk in globehost under Xvfb: its three buttons in the tool bar
// (机场信息录入, 跑道信息录入, 信息检索), each opening its form, and an
// airport entered through the entry form with real keys and clicks: the row
// reaches airport_info (read with the mariadb client) with the unit clicked
// in the tree, and the same name again adds nothing. Key points picked on
// the globe with "手动拾取": a click fills the row in the form's system,
// geographic and then a Gauss-Krüger zone read from "prjPath/", which
// `cs2cs` agrees with; the view is flown straight down at the demo ground
// with Sightline's 视点定位, as a user does it.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <iostream>
#include <map>

using globehosttest::Globehost;
using globehosttest::TestDatabase;
using globehosttest::xdotool;

namespace {

const std::vector<std::pair<QString, QString>> kButtons = {
    {"机场信息录入", "命令：363 p_AirportInformation 机场信息录入"},
    {"跑道信息录入", "命令：364 p_AirstripInformation 跑道信息录入"},
    {"信息检索", "命令：365 p_SearchInformation 信息检索"},
};

// A visible window of the host other than these (a message box), waited for;
// or, with `gone`, waits until there is none.
QString otherWindow(qint64 pid, const QStringList& known, bool gone = false)
{
    QString id;
    suitetest::waitUntil([&] {
        id.clear();
        for (const QString& w : xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", "."})
                                    .split('\n'))
            if (!w.isEmpty() && !known.contains(w))
                id = w;
        return gone ? id.isEmpty() : !id.isEmpty();
    }, 20000);
    return id;
}

// Keys go to the window that has the focus (a click gave it).
void keys(const QStringList& names)
{
    xdotool(QStringList{"key", "--clearmodifiers"} + names);
}

// Answers a message box with Return once it has the keyboard: on a loaded
// machine the box can show before the focus reaches it, and a Return typed
// then lands in the form behind it.
bool answer(const QString& box)
{
    if (box.isEmpty())
        return false;
    if (!suitetest::waitUntil([&] {
            xdotool({"windowfocus", "--sync", box});
            return xdotool({"getwindowfocus"}) == box;
        }, 10000))
        return false;
    keys({"Return"});
    return true;
}

// The runway form's widgets on the screen and the texts of its fields and
// combo boxes, as the test plug-in tells them.
struct Form
{
    std::map<QString, QRect> places;
    std::map<QString, QString> texts;
};

// The place of a "部件 <window> <widget> x y w h" line.
QRect runwayFormPlace(const QString& line)
{
    const QStringList f = line.split(' ');
    return f.size() == 7 ? QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt()) : QRect();
}

Form runwayForm(Globehost& host)
{
    const int from = host.lines().size();
    Form form;
    if (!host.key("F6") || !host.waitForLine("部件 完", 20000))
        return form;
    for (const QString& line : host.lines().mid(from)) {
        const QStringList f = line.split(' ');
        if (f.size() == 7 && f[0] == "部件" && f[1] == "paodaoFrm")
            form.places[f[2]] = QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
        else if (f.size() >= 3 && f[0] == "文" && f[1] == "paodaoFrm")
            form.texts[f[2]] = line.section(' ', 3);
    }
    return form;
}

// The shown columns of a table of a window: "<header> <width> <needed>".
QStringList columns(Globehost& host, const QString& window, const QString& table)
{
    const int from = host.lines().size();
    QStringList out;
    if (!host.key("F6") || !host.waitForLine("部件 完", 20000))
        return out;
    for (const QString& line : host.lines().mid(from)) {
        const QStringList f = line.split(' ');
        if (f.size() == 7 && f[0] == "列" && f[1] == window && f[2] == table)
            out << f[6] + " " + f[4] + " " + f[5];
    }
    return out;
}

// Each column at least as wide as its caption and values need.
bool fitted(const QStringList& columns)
{
    for (const QString& c : columns)
        if (c.section(' ', 1, 1).toInt() < c.section(' ', 2, 2).toInt())
            return false;
    return !columns.isEmpty();
}

bool clickOn(const QRect& widget)
{
    if (widget.isEmpty())
        return false;
    xdotool({"mousemove", QString::number(widget.center().x()), QString::number(widget.center().y()), "click", "1"});
    return true;
}

// A combo box's item chosen as a user does: the list opened by a click,
// the first item, `downs` steps down, Return; again (a list that opened
// late closed first) until the form's `field` reads `text`.
bool choose(Globehost& host, const QString& combo, int downs, const QString& field, const QString& text)
{
    return suitetest::waitUntil([&] {
        const Form form = runwayForm(host);
        const auto at = form.places.find(combo);
        if (at == form.places.end() || !clickOn(at->second))
            return false;
        suitetest::spin(300);
        QStringList names{"Home"};
        for (int i = 0; i < downs; ++i)
            names << "Down";
        keys(names + QStringList{"Return"});
        suitetest::spin(300);
        const Form after = runwayForm(host);
        if (after.texts.count(field) && after.texts.at(field) == text)
            return true;
        keys({"Escape"});
        return false;
    }, 30000);
}

// "lat lon" on CGCS2000 into EPSG:4546 (the 3° zone at 111° E, northing
// first): {easting, northing}.
QPointF gaussKruger111(double lon, double lat)
{
    QProcess p;
    p.start("cs2cs", {"-f", "%.4f", "EPSG:4490", "EPSG:4546"});
    p.write(QString("%1 %2 0\n").arg(lat, 0, 'f', 10).arg(lon, 0, 'f', 10).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).simplified().split(' ');
    return f.size() < 2 ? QPointF() : QPointF(f[1].toDouble(), f[0].toDouble());
}

} // namespace

TEST(RunwaydeskEndToEnd, ThreeButtonsAndAnAirportEnteredInTheForm)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    db.query("INSERT INTO pc_users(username, company) VALUES ('flyer', 'HQ');"
             "INSERT INTO users_role(company, shangji) VALUES ('North', 'HQ')", &ok);
    ASSERT_TRUE(ok);

    Globehost host;
    ASSERT_TRUE(host.usePlugins({"Runwaydesk"})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("user/name", "flyer");
    host.useToolbarReport();
    ASSERT_TRUE(host.start(QSize(480, 360))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    std::vector<QRect> boxes;
    for (const auto& b : kButtons) {
        const QRect box = host.toolButton(b.first);
        ASSERT_FALSE(box.isEmpty()) << b.second.toStdString() << " " << host.why().toStdString();
        boxes.push_back(box);
    }
    host.screenshot("toolbar");
    for (size_t i = 1; i < boxes.size(); ++i)
        EXPECT_GT(boxes[i].left(), boxes[i - 1].right()) << kButtons[i].second.toStdString();
    // Each button opens its form; the next one closes it.
    const QStringList titles = {"录入机场信息", "跑道信息管理", "检索信息"};
    for (size_t i : {2, 1, 0}) {
        ASSERT_TRUE(host.click(boxes[i].center()));
        EXPECT_TRUE(host.waitForLine(kButtons[i].second)) << host.output().toStdString();
        EXPECT_FALSE(host.waitForWindow(titles[int(i)]).isEmpty()) << titles[int(i)].toStdString();
    }

    // The entry form: name, level, type and area by keys, the unit by a click
    // on the tree's top item, then "完成" (the dialog's default button).
    const QString form = host.waitForWindow("录入机场信息");
    ASSERT_FALSE(form.isEmpty()) << host.output().toStdString();
    const QRect rect = host.rectOf(form);
    ASSERT_TRUE(rect.isValid());
    ASSERT_TRUE(host.clickIn(form, QPoint(rect.width() - 60, 54)));
    ASSERT_TRUE(host.type("O'Hare \\ Field")) << host.why().toStdString();
    keys({"Tab", "Down", "Tab", "Down", "Down", "Tab"});
    ASSERT_TRUE(host.type("Cook County")) << host.why().toStdString();
    QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .save(host.base + "/form.png");
    ASSERT_TRUE(host.clickIn(form, QPoint(45, 215)));
    keys({"Tab", "space"});
    ASSERT_TRUE(suitetest::waitUntil([&] { return db.query("SELECT COUNT(*) FROM airport_info").value(0) == "1"; },
                                     20000));
    EXPECT_EQ(db.query("SELECT NAME, LEVEL, TYPE, COMPANY, ADMINISTRATIVE_AREA FROM airport_info"),
              QStringList({"O'Hare \\\\ Field\t一级\t民用机场\tHQ\tCook County"}));

    // The success box, answered; then "完成" again with the same name: refused.
    const qint64 pid = host.process().processId();
    const QStringList known{host.window(), form};
    ASSERT_TRUE(answer(otherWindow(pid, known)));
    ASSERT_TRUE(otherWindow(pid, known, true).isEmpty());
    ASSERT_TRUE(host.clickIn(form, QPoint(rect.width() - 50, rect.height() - 24)));
    const QString refusal = otherWindow(pid, known);
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM airport_info"), QStringList({"1"}));
    ASSERT_TRUE(answer(refusal));
    ASSERT_TRUE(otherWindow(pid, known, true).isEmpty());

    ASSERT_TRUE(host.quit()) << host.output().toStdString();
}

TEST(RunwaydeskEndToEnd, KeyPointsPickedOnTheGlobeInTheFormsSystem)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    db.query("INSERT INTO pc_users(username, company) VALUES ('flyer', 'HQ');"
             "INSERT INTO airport_info(NAME, COMPANY) VALUES ('Beijing Nanyuan Airport', 'HQ')", &ok);
    ASSERT_TRUE(ok);

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins({"Runwaydesk", "Sightline", bin + "/lib/widgetplugins/libTestWidgets.so",
                                 bin + "/lib/sightlinedriver/libSightlineDriver.so"}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.set("user/name", "flyer");
    host.set("hotkeys/F2", "364 p_AirstripInformation");
    host.set("hotkeys/F3", "365 p_SearchInformation");
    host.set("hotkeys/F6", "992 widget_report");
    host.set("hotkeys/F7", "961 drv_eye");
    host.set("hotkeys/F8", "965 drv_view");
    host.set("hotkeys/F9", "966 drv_load");
    host.useToolbarReport();
    // The installed zone of the 3° Gauss-Krüger projection at 111° E.
    const QString zones = host.base + "/prjPath/CGCS2000/Gauss Kruger 3 Degree";
    ASSERT_TRUE(QDir().mkpath(zones));
    {
        QProcess projinfo;
        projinfo.start("projinfo", {"EPSG:4546", "-o", "WKT1_ESRI", "-q"});
        ASSERT_TRUE(projinfo.waitForFinished(30000));
        QFile prj(zones + "/CM_111E.prj");
        ASSERT_TRUE(prj.open(QIODevice::WriteOnly));
        prj.write(projinfo.readAllStandardOutput());
    }
    ASSERT_TRUE(host.start(QSize(480, 360))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // 3 km straight down at 110° E, 30° N (视点定位), once every tile
    // there has come in: the middle of the view is that point on the
    // demo ground.
    ASSERT_TRUE(host.locate("110", "30", "3", "F7")) << host.why().toStdString() << host.output().toStdString();
    const QRect view = host.viewRect("F8");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint centre = view.center();
    ASSERT_TRUE(suitetest::waitUntil([&] {
        suitetest::spin(500);
        return host.key("F9") && host.waitForLineStartingWith("待载 ", 10000) == "待载 0";
    }, 60000)) << host.output().toStdString();

    // The runway form, out of the globe's way; its airport and number.
    ASSERT_TRUE(host.key("F2"));
    ASSERT_TRUE(host.waitForLine("命令：364 p_AirstripInformation 跑道信息录入")) << host.output().toStdString();
    const QString form = host.waitForWindow("跑道信息管理");
    ASSERT_FALSE(form.isEmpty()) << host.output().toStdString();
    // Beside the view's middle, where the pick goes (the window is wider
    // than the form with Sightline's buttons in its tool bar).
    const QPoint middle = host.windowRect().topLeft() + centre;
    const int formWidth = host.rectOf(form).width();
    const int formLeft = middle.x() - 80 - formWidth >= 0 ? middle.x() - 80 - formWidth : middle.x() + 80;
    xdotool({"windowmove", "--sync", form, QString::number(formLeft), "20"});
    Form form0 = runwayForm(host);
    ASSERT_EQ(form0.places.count("bt_getPoint"), 1u) << host.output().toStdString();
    std::map<QString, QRect>& w = form0.places;
    ASSERT_TRUE(choose(host, "cb_airportname", 1, "cb_airportname", "Beijing Nanyuan Airport")) << host.output().toStdString();
    // Typed again while the field does not show it: under load the click
    // can come before the form has the keyboard.
    ASSERT_TRUE(suitetest::waitUntil([&] {
        if (!clickOn(w["le_airstripNumber"]))
            return false;
        keys({"ctrl+a"});
        if (!host.type("18L"))
            return false;
        return suitetest::waitUntil([&] { return runwayForm(host).texts["le_airstripNumber"] == "18L"; }, 3000);
    }, 30000)) << host.output().toStdString();

    // Picks commit with "完成添加", pressed until the pick has come in (the
    // click is taken at the next frame).
    auto pickAndCommit = [&](int rows) {
        host.click(centre);
        return suitetest::waitUntil([&] {
            clickOn(w["bt_ok"]);
            suitetest::spin(300);
            return db.query("SELECT COUNT(*) FROM airstrip_keypoints").value(0).toInt() >= rows;
        }, 20000);
    };
    ASSERT_TRUE(clickOn(w["bt_getPoint"]));
    ASSERT_TRUE(pickAndCommit(1)) << host.output().toStdString();
    host.screenshot("geographic");

    // The projected system: CGCS2000, 3° Gauss-Krüger, the zone's file.
    ASSERT_TRUE(choose(host, "cb_zuobiaoxitong", 1, "cb_zuobiaoxitong", "投影坐标系"));
    ASSERT_TRUE(choose(host, "cb_tuoqiu", 1, "cb_tuoqiu", "CGCS2000"));
    ASSERT_TRUE(choose(host, "cb_touying", 1, "cb_touying", "Gauss Kruger 3 Degree"));
    // the zone chosen: its file read, its central meridian in the form
    ASSERT_TRUE(choose(host, "cb_qudai", 0, "le_centerLon", "111")) << host.output().toStdString();
    ASSERT_TRUE(pickAndCommit(2)) << host.output().toStdString();

    const QStringList rows = db.query("SELECT AIRPORT_NAME, AIRSTRIP_NUMBER, X, Y, Z FROM airstrip_keypoints ORDER BY ID");
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString();
    const QStringList g = rows[0].split('\t'), p = rows[1].split('\t');
    ASSERT_EQ(g.size(), 5);
    ASSERT_EQ(p.size(), 5);
    EXPECT_EQ(g[0] + " " + g[1], "Beijing Nanyuan Airport 18L");
    EXPECT_EQ(p[0] + " " + p[1], "Beijing Nanyuan Airport 18L");
    // The geographic row is the ground clicked: the point the view looks
    // straight down at (within a pixel or two, some 3 m each from there), on
    // the demo plane (100 m a degree east, 50 m a degree north, 1500 m
    // there), which the drawn tiles' flat triangles cut a little below.
    const double lon = g[2].toDouble(), lat = g[3].toDouble();
    EXPECT_NEAR(lon, 110.0, 1e-4) << rows[0].toStdString();
    EXPECT_NEAR(lat, 30.0, 1e-4) << rows[0].toStdString();
    const double plane = 100 * (lon - 100) + 50 * (lat - 20);
    EXPECT_LE(g[4].toDouble(), plane + 1) << rows[0].toStdString();
    EXPECT_GE(g[4].toDouble(), plane - 25) << rows[0].toStdString();
    // The projected row is the same point in the zone's easting and northing.
    const QPointF expected = gaussKruger111(lon, lat);
    EXPECT_NEAR(p[2].toDouble(), expected.x(), 0.005) << rows[1].toStdString();
    EXPECT_NEAR(p[3].toDouble(), expected.y(), 0.005) << rows[1].toStdString();
    EXPECT_NEAR(p[4].toDouble(), g[4].toDouble(), 0.01);
    EXPECT_TRUE(fitted(columns(host, "paodaoFrm", "tv_keypoints")))
        << columns(host, "paodaoFrm", "tv_keypoints").join('\n').toStdString();
    // The table shows the projected row's northing whole.
    {
        const int from = host.lines().size();
        ASSERT_TRUE(host.key("F6") && host.waitForLine("部件 完", 20000));
        QStringList northings;
        for (const QString& line : host.lines().mid(from))
            if (line.startsWith("格 paodaoFrm tv_keypoints ") && line.section(' ', 4, 4) == "5")
                northings << line.section(' ', 5);
        EXPECT_TRUE(northings.contains(QString::number(p[3].toDouble(), 'f', 8).remove(QRegularExpression("\\.?0+$"))))
            << northings.join(' ').toStdString() << " / " << p[3].toStdString();
    }

    // Each group box's contents start below its title.
    Form laid = runwayForm(host);
    for (const auto& box : {std::make_pair("groupBox_3", "cb_airportname"), std::make_pair("groupBox_2", "cb_zuobiaoxitong"),
                            std::make_pair("groupBox", "tv_keypoints")})
        EXPECT_GE(laid.places[box.second].top() - laid.places[box.first].top(), 15) << box.first;
    host.screenshot("runwayform");
    QGuiApplication::primaryScreen()->grabWindow(0).save(host.base + "/screen-runwayform.png");

    // A length that is no number is named before anything is stored.
    const QList<QPair<QString, QString>> entries = {
        {"le_airstripLength", "约3200"}, {"le_airstripWidth", "45"},     {"longtitude_1", "565000.5"},
        {"latitude_1", "3319000.5"},     {"height_1", "40"},              {"longtitude_2", "567500.5"},
        {"latitude_2", "3319200.5"},     {"height_2", "41"}};
    // Each field clicked and typed into, again until the form holds the text
    // (keys typed before the click took the focus go elsewhere); Chinese
    // goes in through the clipboard, as without an input method.
    for (const auto& e : entries)
        ASSERT_TRUE(suitetest::waitUntil([&] {
            clickOn(laid.places[e.first]);
            suitetest::spin(200);
            keys({"ctrl+a"});
            if (e.second.toLatin1() == e.second.toUtf8()) {
                host.type(e.second);
            } else {
                QGuiApplication::clipboard()->setText(e.second);
                suitetest::spin(200);
                keys({"ctrl+v"});
                suitetest::spin(500);  // serves the clipboard
            }
            return runwayForm(host).texts[e.first] == e.second;
        }, 30000)) << e.first.toStdString();
    ASSERT_TRUE(clickOn(laid.places["bt_complete"]));
    const QStringList known{host.window(), form};
    const QString box = otherWindow(host.process().processId(), known);
    ASSERT_FALSE(box.isEmpty());
    QString said;
    suitetest::waitUntil([&] {
        for (const QString& line : host.lines())
            if (line.startsWith("示 ") && line.section(' ', 2, 2) == "label_Content")
                said = line.section(' ', 3);
        return !said.isEmpty();
    }, 20000);
    EXPECT_EQ(said, "长度不是数字：“约3200”") << host.output().toStdString();
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM airstrip_info"), QStringList({"0"}));
    ASSERT_TRUE(answer(box));
    ASSERT_TRUE(otherWindow(host.process().processId(), known, true).isEmpty());

    // The airport search: every airport (the empty name), captioned columns
    // sized to their contents; the table's status column is not the user's.
    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(host.waitForLine("命令：365 p_SearchInformation 信息检索")) << host.output().toStdString();
    ASSERT_FALSE(host.waitForWindow("检索信息").isEmpty());
    QStringList shown;
    ASSERT_TRUE(suitetest::waitUntil([&] {
        const int from = host.lines().size();
        if (!host.key("F6") || !host.waitForLine("部件 完", 20000))
            return false;
        for (const QString& line : host.lines().mid(from))
            if (line.startsWith("部件 searchInfoFrm bt_search "))
                clickOn(runwayFormPlace(line));
        suitetest::spin(300);
        shown = columns(host, "searchInfoFrm", "tv_airportInfo");
        return !shown.isEmpty();
    }, 30000));
    QStringList headers;
    for (const QString& c : shown)
        headers << c.section(' ', 0, 0);
    EXPECT_EQ(headers, QStringList({"机场名称", "等级", "类型", "单位", "地区"}));
    EXPECT_TRUE(fitted(shown)) << shown.join('\n').toStdString();
    host.screenshot("airportsearch");
    QGuiApplication::primaryScreen()->grabWindow(0).save(host.base + "/screen-airportsearch.png");

    // "查看跑道" on the airport's row: the runway search window, its group
    // boxes' contents below their titles.
    std::map<QString, QRect> places;
    ASSERT_TRUE(suitetest::waitUntil([&] {
        const int from = host.lines().size();
        if (!host.key("F6") || !host.waitForLine("部件 完", 20000))
            return false;
        places.clear();
        for (const QString& line : host.lines().mid(from))
            if (line.startsWith("部件 "))
                places[line.section(' ', 1, 2)] = runwayFormPlace(line);
        if (places.count("searchpaodaoFrm tv_airstripInfo"))
            return true;
        const QRect table = places["searchInfoFrm tv_airportInfo"];
        clickOn(QRect(table.topLeft() + QPoint(20, 35), QSize(1, 1)));
        suitetest::spin(200);
        clickOn(places["searchInfoFrm bt_pdinfo"]);
        suitetest::spin(500);
        return false;
    }, 30000)) << host.output().toStdString();
    EXPECT_GE(places["searchpaodaoFrm tv_airstripInfo"].top() - places["searchpaodaoFrm groupBox_2"].top(), 15);
    EXPECT_GE(places["searchpaodaoFrm tv_keypoints"].top() - places["searchpaodaoFrm groupBox"].top(), 15);
    QGuiApplication::primaryScreen()->grabWindow(0).save(host.base + "/screen-runwaysearch.png");

    ASSERT_TRUE(host.quit()) << host.output().toStdString();
}
