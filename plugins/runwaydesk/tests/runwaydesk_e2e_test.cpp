// Runwaydesk in globehost under Xvfb: its three buttons in the tool bar
// (机场信息录入, 跑道信息录入, 信息检索), each opening its form, and an
// airport entered through the entry form with real keys and clicks: the row
// reaches airport_info (read with the mariadb client) with the unit clicked
// in the tree, and the same name again adds nothing.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <iostream>

using globehosttest::Globehost;
using globehosttest::TestDatabase;

namespace {

const std::vector<std::pair<QRgb, QString>> kButtons = {
    {qRgb(0x11, 0xc0, 0x3a), "命令：363 p_AirportInformation 机场信息录入"},
    {qRgb(0xd0, 0x20, 0xb0), "命令：364 p_AirstripInformation 跑道信息录入"},
    {qRgb(0x20, 0x60, 0xe8), "命令：365 p_SearchInformation 信息检索"},
};

bool xdo(const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start("xdotool", args);
    const bool done = p.waitForFinished(10000);
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // A search that finds nothing ends with 1: that is an answer, not a fault.
    if (!done || (p.exitCode() != 0 && args.value(0) != "search"))
        std::cerr << "xdotool " << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    return done && p.exitCode() == 0;
}

// The visible window of the host with this title, waited for.
QString windowNamed(qint64 pid, const QString& title)
{
    QString id;
    suitetest::waitUntil([&] {
        QString out;
        if (xdo({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", "^" + title + "$"}, &out))
            id = out.split('\n').first();
        return !id.isEmpty();
    }, 20000);
    return id;
}

// A visible window of the host other than these (a message box), waited for;
// or, with `gone`, waits until there is none.
QString otherWindow(qint64 pid, const QStringList& known, bool gone = false)
{
    QString id;
    suitetest::waitUntil([&] {
        QString out;
        id.clear();
        if (xdo({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", "."}, &out))
            for (const QString& w : out.split('\n'))
                if (!w.isEmpty() && !known.contains(w))
                    id = w;
        return gone ? id.isEmpty() : !id.isEmpty();
    }, 20000);
    return id;
}

QRect geometry(const QString& window)
{
    QString out;
    QRect r;
    if (!xdo({"getwindowgeometry", "--shell", window}, &out))
        return r;
    for (const QString& line : out.split('\n')) {
        const QString v = line.section('=', 1);
        if (line.startsWith("X="))
            r.moveLeft(v.toInt());
        else if (line.startsWith("Y="))
            r.moveTop(v.toInt());
        else if (line.startsWith("WIDTH="))
            r.setWidth(v.toInt());
        else if (line.startsWith("HEIGHT="))
            r.setHeight(v.toInt());
    }
    return r;
}

// Keys and text go to the window that has the focus (a click gave it).
bool keys(const QStringList& names)
{
    return xdo(QStringList{"key", "--clearmodifiers"} + names);
}

bool type(const QString& text)
{
    return xdo({"type", "--delay", "20", text});
}

bool clickIn(const QString& window, const QPoint& at)
{
    return xdo({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())}) &&
           xdo({"click", "1"});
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
    ASSERT_TRUE(host.start(QSize(480, 360))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    std::vector<QRect> boxes;
    for (const auto& b : kButtons) {
        const QRect box = host.waitForColour(b.first, 24 * 24);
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
        EXPECT_FALSE(windowNamed(host.process().processId(), titles[int(i)]).isEmpty()) << titles[int(i)].toStdString();
    }

    // The entry form: name, level, type and area by keys, the unit by a click
    // on the tree's top item, then "完成" (the dialog's default button).
    const QString form = windowNamed(host.process().processId(), "录入机场信息");
    ASSERT_FALSE(form.isEmpty()) << host.output().toStdString();
    const QRect rect = geometry(form);
    ASSERT_TRUE(rect.isValid());
    ASSERT_TRUE(clickIn(form, QPoint(rect.width() - 60, 54)));
    ASSERT_TRUE(type("O'Hare \\ Field"));
    ASSERT_TRUE(keys({"Tab", "Down", "Tab", "Down", "Down", "Tab"}));
    ASSERT_TRUE(type("Cook County"));
    QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .save(host.base + "/form.png");
    ASSERT_TRUE(clickIn(form, QPoint(45, 215)));
    ASSERT_TRUE(keys({"Tab", "space"}));
    ASSERT_TRUE(suitetest::waitUntil([&] { return db.query("SELECT COUNT(*) FROM airport_info").value(0) == "1"; },
                                     20000));
    EXPECT_EQ(db.query("SELECT NAME, LEVEL, TYPE, COMPANY, ADMINISTRATIVE_AREA FROM airport_info"),
              QStringList({"O'Hare \\\\ Field\t一级\t民用机场\tHQ\tCook County"}));

    // The success box, answered; then "完成" again with the same name: refused.
    const qint64 pid = host.process().processId();
    const QStringList known{host.window(), form};
    ASSERT_FALSE(otherWindow(pid, known).isEmpty());
    ASSERT_TRUE(keys({"Return"}));
    ASSERT_TRUE(otherWindow(pid, known, true).isEmpty());
    ASSERT_TRUE(clickIn(form, QPoint(rect.width() - 50, rect.height() - 24)));
    EXPECT_FALSE(otherWindow(pid, known).isEmpty());
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM airport_info"), QStringList({"1"}));
    ASSERT_TRUE(keys({"Return"}));
    ASSERT_TRUE(otherWindow(pid, known, true).isEmpty());

    ASSERT_TRUE(host.quit()) << host.output().toStdString();
}
