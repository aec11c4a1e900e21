// Accountdesk, Helpdesk and Weatherfx in the real globehost on a seeded
// database: every tool of the three starts from its button (found by its
// caption), the user management window adds a user whose password Python's
// PBKDF2 verifies, renames a unit, sets its rights in the rights dialog and
// archives a deleted user, the help documents reach a stand-in xdg-open, and
// the render and weather tools run on the globe without a complaint; on an
// octree cloud the render tools recolour its pixels by class, height and
// intensity, and beside Tilesmith and Runwaydesk the buttons of the tools
// that share a number with theirs all work.
#include "globehostharness.h"
#include "localmariadb.h"

#include <pyrun.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QScreen>

#include "testsupport.h"
#include <QUrl>

#include <utility>

using globehosttest::Globehost;
using globehosttest::TestDatabase;

namespace {

QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A visible top-level window of the host by its title, on the screen
// (xdotool's --name does not match CJK titles, so each window's name is
// compared).
QRect findWindow(qint64 pid, const QString& title, QString* windowId = nullptr)
{
    QRect rect;
    suitetest::waitUntil([&] {
        QString id;
        for (const QString& candidate :
             xdotool({"search", "--onlyvisible", "--pid", QString::number(pid), "--name", ""}).split('\n'))
            if (!candidate.isEmpty() && xdotool({"getwindowname", candidate}) == title)
                id = candidate;
        if (id.isEmpty())
            return false;
        QMap<QString, int> g;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split('\n'))
            g[line.section('=', 0, 0)] = line.section('=', 1).toInt();
        rect = QRect(g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]);
        if (windowId)
            *windowId = id;
        return rect.width() > 100;
    }, 20000);
    return rect;
}

QImage grab(const QRect& rect)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

QStringList visibleWindows(qint64 pid)
{
    return xdotool({"search", "--onlyvisible", "--pid", QString::number(pid), "--name", ""})
        .split('\n', Qt::SkipEmptyParts);
}

QImage grab(const QRect& rect);
void clickAt(const QPoint& screen, int clicks = 1);

// Waits for a message box beside the `shown` windows and clicks its "确定"
// (the left one of two buttons at its bottom right, or the only one).
void answerBox(qint64 pid, const QStringList& shown, const QString& picture, bool oneButton = false)
{
    QString box;
    EXPECT_TRUE(suitetest::waitUntil([&] {
        for (const QString& id : visibleWindows(pid))
            if (!shown.contains(id))
                box = id;
        return !box.isEmpty();
    }, 20000)) << "no message box";
    QMap<QString, int> g;
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", box}).split('\n'))
        g[line.section('=', 0, 0)] = line.section('=', 1).toInt();
    const QRect rect(g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]);
    // painted: its text and buttons show
    QImage painted;
    suitetest::waitUntil([&] { return globehosttest::colourCount(painted = grab(rect)) > 20; }, 20000);
    painted.save(picture);
    clickAt(rect.topLeft() + QPoint(oneButton ? rect.width() - 52 : 188, 125));
    suitetest::waitUntil([&] { return !visibleWindows(pid).contains(box); }, 20000);
}

void clickAt(const QPoint& screen, int clicks)
{
    xdotool({"mousemove", QString::number(screen.x()), QString::number(screen.y()), "click", "--repeat",
             QString::number(clicks), "1"});
}

} // namespace

TEST(SmallPlugins, EveryToolStartsInTheHost)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    db.query("INSERT INTO users_role (company, shangji, creator, adds, dels, search, revise, basics, usermanage, "
             "airports, jkfx, obstacle) VALUES ('总部', '', 'admin', 1,1,1,1,1,1,1,1,1), "
             "('分部A', '总部', 'admin', 1,1,1,1,1,1,1,1,1), ('科室1', '分部A', 'admin', 1,1,1,1,1,1,1,1,1); "
             "INSERT INTO pc_users (name, username, company, creator) VALUES ('管理员', 'admin', '总部', 'admin'), "
             "('科员', 'keyuan', '科室1', 'admin')",
             &ok);
    ASSERT_TRUE(ok);

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Accountdesk", "Helpdesk", "Weatherfx"})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("user/name", "admin");
    const QStringList keys = {"366 p_MANAGEUSERS",   "365 p_PERSONALINFO",  "998 p_HELP",
                              "999 p_ABOUT",         "702 Lidarrender_def", "703 Lidarrender_cla",
                              "704 Lidarrender_ele", "705 Lidarrender_int", "710 snow_effect",
                              "711 rain_effect"};
    const QStringList names = {"用户管理", "个人信息", "帮助",     "版本号及更新日志", "默认模式",
                               "类别模式", "高程模式", "强度模式", "雪效",             "雨效"};
    host.useToolbarReport();
    // The help documents below the host's current folder (its base folder),
    // and a stand-in xdg-open that records what it is asked to open.
    ASSERT_TRUE(QDir(host.base).mkpath("chm") && QDir(host.base).mkpath("bin"));
    QFile settings(host.base + "/accountdesk.ini");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[users]\ndefaultPassword=Start-Pw1\n");
    settings.close();
    for (const char* name : {"chm/helpKeel.chm", "chm/versionLog.chm"}) {
        QFile doc(host.base + "/" + name);
        ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    }
    const QString record = host.base + "/opened.txt";
    QFile opener(host.base + "/bin/xdg-open");
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    qputenv("PATH", (host.base + "/bin:" + qEnvironmentVariable("PATH")).toUtf8());
    ASSERT_TRUE(host.start()) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    for (const char* plugin : {"libAccountdesk.so", "libHelpdesk.so", "libWeatherfx.so"})
        EXPECT_TRUE(host.hasLineContaining(QString("已加载插件 ") + plugin)) << plugin;

    // The weather and colouring tools first, then the windows, each by its
    // button.
    for (int i : {6, 8, 9, 8, 4, 5, 7, 2, 3, 1}) {
        ASSERT_TRUE(host.clickToolButton(names[i])) << keys[i].toStdString() << " " << host.why().toStdString();
        EXPECT_TRUE(host.waitForLine("命令：" + keys[i] + " " + names[i]))
            << keys[i].toStdString() << host.output().toStdString();
    }
    const QRect personal = findWindow(host.process().processId(), "Dialog");
    ASSERT_FALSE(personal.isEmpty()) << "no personal information form";
    grab(personal).save(host.base + "/personal.png");
    host.screenshot("tools");
    ASSERT_TRUE(host.clickToolButton(names[0])) << host.why().toStdString();
    EXPECT_TRUE(host.waitForLine("命令：" + keys[0] + " " + names[0])) << host.output().toStdString();
    QStringList opened;
    for (int tries = 0; tries < 100 && opened.size() < 2; ++tries) {
        QFile file(record);
        if (file.open(QIODevice::ReadOnly))
            opened = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        if (opened.size() < 2)
            host.waitForLine("不会出现的行", 100);
    }
    const QString real = QDir(host.base).canonicalPath();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(QUrl::fromEncoded(opened[0].toUtf8()).toLocalFile(), real + "/chm/helpKeel.chm");
    EXPECT_EQ(QUrl::fromEncoded(opened[1].toUtf8()).toLocalFile(), real + "/chm/versionLog.chm");

    // The management window: a unit clicked, a user added.
    QString manageId;
    const QRect manage = findWindow(host.process().processId(), "用户信息管理", &manageId);
    ASSERT_FALSE(manage.isEmpty()) << host.output().toStdString();
    grab(manage).save(host.base + "/manage.png");
    auto at = [&](int x, int y) { return manage.topLeft() + QPoint(x, y); };
    // Waits until a query of the test's database gives `rows`.
    auto rowsAre = [&](const QString& sql, const QStringList& rows) {
        QStringList got;
        suitetest::waitUntil([&] { return (got = db.query(sql)) == rows; }, 20000);
        EXPECT_EQ(got, rows) << sql.toStdString();
        return got == rows;
    };

    clickAt(at(72, 88)); // 分部A
    clickAt(at(331, 53)); // 添加
    ASSERT_TRUE(rowsAre("SELECT name, company, creator FROM pc_users WHERE username = 'user2'",
                        {"新用户\t分部A\tadmin"}));
    const QString stored = db.query("SELECT password FROM pc_users WHERE username = 'user2'").value(0);
    const char* verify = "import sys,hashlib,base64\n"
                         "alg,it,salt,h=sys.argv[1].split('$')\n"
                         "d=hashlib.pbkdf2_hmac('sha256',b'Start-Pw1',base64.b64decode(salt),int(it))\n"
                         "sys.exit(0 if d==base64.b64decode(h) else 1)\n";
    EXPECT_EQ(QProcess::execute(suitetest::python(), {"-c", verify, stored}), 0) << stored.toStdString();

    // Edit mode, 科室1 renamed to 科室2 and confirmed; its user follows.
    const QStringList shown = visibleWindows(host.process().processId());
    clickAt(at(42, 88)); // 分部A's expander
    clickAt(at(245, 53)); // 编辑
    clickAt(at(92, 105), 2); // 科室1
    xdotool({"key", "--window", manageId, "End", "BackSpace"});
    xdotool({"type", "--window", manageId, "2"});
    xdotool({"key", "--window", manageId, "Return"});
    answerBox(host.process().processId(), shown, host.base + "/rename.png");
    ASSERT_TRUE(rowsAre("SELECT company FROM users_role WHERE shangji = '分部A'", {"科室2"}));
    EXPECT_TRUE(rowsAre("SELECT company FROM pc_users WHERE username = 'keyuan'", {"科室2"}));

    // 科室2's rights: its menu's third entry, 障碍物分析 unticked, 确定.
    xdotool({"mousemove", QString::number(at(92, 105).x()), QString::number(at(92, 105).y()), "click", "3"});
    QString menu;
    ASSERT_TRUE(suitetest::waitUntil([&] {
        for (const QString& id : visibleWindows(host.process().processId()))
            if (!shown.contains(id))
                menu = id;
        return !menu.isEmpty();
    }, 20000)) << "no menu";
    xdotool({"key", "Down", "Down", "Down", "Return"});
    QString rightsId;
    const QRect rights = findWindow(host.process().processId(), "权限管理", &rightsId);
    ASSERT_FALSE(rights.isEmpty()) << "no rights dialog";
    grab(rights).save(host.base + "/rights.png");
    clickAt(rights.topLeft() + QPoint(240, 233)); // 障碍物分析
    grab(rights).save(host.base + "/rights-unticked.png");
    const QStringList withRights = visibleWindows(host.process().processId());
    clickAt(rights.topLeft() + QPoint(217, 284)); // 确定
    answerBox(host.process().processId(), withRights, host.base + "/rights-saved.png", true);
    EXPECT_TRUE(suitetest::waitUntil(
        [&] { return !visibleWindows(host.process().processId()).contains(rightsId); }, 20000));
    EXPECT_TRUE(rowsAre("SELECT adds, obstacle FROM users_role WHERE company = '科室2'", {"1\t0"}));

    // The new user deleted: archived, stamped by admin just now.
    clickAt(at(72, 88)); // 分部A
    clickAt(at(300, 100)); // its one user
    clickAt(at(417, 53)); // 删除
    grab(manage).save(host.base + "/delete.png");
    answerBox(host.process().processId(), shown, host.base + "/box.png");
    EXPECT_TRUE(rowsAre("SELECT username, deltor, ABS(TIMESTAMPDIFF(SECOND, delTime, NOW())) < 30 FROM pc_users_del",
                        {"user2\tadmin\t1"}));
    EXPECT_TRUE(rowsAre("SELECT COUNT(*) FROM pc_users WHERE username = 'user2'", {"0"}));
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

namespace {

// A cloud of 31 x 31 points 10 km apart about 109° E, 32° N (the globe's
// first view): the western half class 2 at 5000 m, the eastern half class 5
// at 8000 m, intensity 128 everywhere, no colours (white).
const char* kCloudScript = R"(
sys.path.insert(0, os.environ.get('SUITE_SOURCE_DIR', '.') + '/testing/octreecloud')
import octreecloud as oc
from pyproj import Transformer
cx, cy = Transformer.from_crs('EPSG:4326', 'EPSG:32649', always_xy=True).transform(109.0, 32.0)
gx, gy = np.meshgrid(np.arange(-15, 16) * 10000.0, np.arange(-15, 16) * 10000.0)
east = gx.ravel() > 0
xyz = np.column_stack([gx.ravel() + 200000, gy.ravel() + 200000, np.where(east, 8000.0, 5000.0)])
O = [cx - 200000, cy - 200000, 0.0]
oc.write_cloud(D + '/colours', {'xyz': xyz, 'classification': np.where(east, 5, 2).astype(np.uint8),
               'intensity': np.full(len(xyz), 128, np.uint16)}, node_capacity=2000, step=5, spacing=10000.0,
               box=([0, 0, 0], [400000, 400000, 400000]), projection='EPSG:32649', offset=O)
)";

} // namespace

TEST(SmallPlugins, RenderModesRecolourACloudAndSharedNumbersAllStart)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    db.query("INSERT INTO users_role (company, shangji, creator, adds, dels, search, revise, basics, usermanage, "
             "airports, jkfx, obstacle) VALUES ('总部', '', 'admin', 1,1,1,1,1,1,1,1,1); "
             "INSERT INTO pc_users (name, username, company, creator) VALUES ('管理员', 'admin', '总部', 'admin')",
             &ok);
    ASSERT_TRUE(ok);
    const std::string dir = phototest::freshDir("smallplugins_colours");
    phototest::python(dir, kCloudScript);

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Accountdesk", "Weatherfx", "Tilesmith", "Runwaydesk"})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("user/name", "admin");
    host.set("pointclouds/open", QString::fromStdString(dir + "/colours"));
    const QStringList keys = {"703 Lidarrender_cla", "704 Lidarrender_ele", "705 Lidarrender_int",
                              "702 Lidarrender_def", "702 p_CMD_MANAGEDIFFWINDOW", "365 p_PERSONALINFO",
                              "365 p_SearchInformation"};
    const QStringList names = {"类别模式", "高程模式", "强度模式", "默认模式", "变形监测窗口", "个人信息", "信息检索"};
    // The buttons' captions; Tilesmith's switch (4) is a cyan text instead.
    const QStringList buttons = {"类别模式", "高程模式", "强度模式", "默认模式", "", "个人信息", "信息检索"};
    host.useToolbarReport();
    ASSERT_TRUE(host.start()) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // Each mode's colours appear and the previous mode's go (exact colours
    // of the point shading: class 2 orange, class 5 green; the lowest height
    // red (the highest is the globe's own blue); intensity 128 grey).
    const struct
    {
        QList<QRgb> shown;
        QList<QRgb> gone;
    } modes[] = {{{qRgb(255, 127, 0), qRgb(0, 255, 0)}, {}},
                 {{qRgb(255, 0, 0)}, {qRgb(255, 127, 0), qRgb(0, 255, 0)}},
                 {{qRgb(128, 128, 128)}, {qRgb(255, 0, 0)}},
                 {{qRgb(255, 255, 255)}, {qRgb(128, 128, 128)}}};
    // The cloud's place is where the class colours show once the first
    // flight has ended (the same place on two pictures running); the later
    // modes are read there.
    QRect area, last;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(keys[i].toStdString());
        ASSERT_TRUE(host.clickToolButton(buttons[i])) << host.why().toStdString();
        ASSERT_TRUE(host.waitForLine("命令：" + keys[i] + " " + names[i])) << host.output().toStdString();
        const QImage picture = host.waitForScreen(
            [&](const QImage& image) {
                const QImage part = area.isEmpty() ? image : image.copy(area);
                QRect box, all;
                for (QRgb c : modes[i].shown) {
                    if (globehosttest::countColour(part, c, &box) < 20)
                        return false;
                    all |= box;
                }
                for (QRgb c : modes[i].gone)
                    if (globehosttest::countColour(part, c) > 0)
                        return false;
                if (area.isEmpty() && all != std::exchange(last, all))
                    return false;
                if (area.isEmpty())
                    area = all.adjusted(-3, -3, 3, 3);
                return true;
            },
            20000);
        host.screenshot(QString("mode%1").arg(i));
        ASSERT_FALSE(picture.isNull()) << "cloud at " << area.x() << "," << area.y() << " " << area.width() << "x"
                                       << area.height();
    }

    // The buttons of tools that share a number with another plug-in's start
    // all the same. Tilesmith's is the left one of its three cyan switches:
    // it runs no command but closes the anomaly list docked at the bottom
    // right.
    for (int i = 3; i < keys.size(); ++i) {
        if (!buttons[i].isEmpty()) {
            ASSERT_TRUE(host.clickToolButton(buttons[i])) << keys[i].toStdString() << " " << host.why().toStdString();
            EXPECT_TRUE(host.waitForLine("命令：" + keys[i] + " " + names[i])) << host.output().toStdString();
            continue;
        }
        const QRect cyan = host.waitForColour(qRgb(23, 210, 235), 20);
        ASSERT_FALSE(cyan.isEmpty()) << host.why().toStdString();
        const QImage before = host.screenshot();
        const QRect docks(before.width() / 2, before.height() - 150, before.width() / 2, 120);
        ASSERT_TRUE(host.click(QPoint(cyan.left() + 20, cyan.center().y())));
        EXPECT_FALSE(host.waitForScreen([&](const QImage& now) { return now.copy(docks) != before.copy(docks); })
                         .isNull())
            << "the anomaly list stayed";
    }
    host.screenshot("shared");
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
