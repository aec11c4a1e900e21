// Accountdesk, Helpdesk and Weatherfx in the real globehost on a seeded
// database: every tool of the three starts from its hot key, the user
// management window comes up, and the render and weather tools run on the
// globe without a complaint.
#include "globehostharness.h"
#include "localmariadb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

using globehosttest::Globehost;
using globehosttest::TestDatabase;

TEST(SmallPlugins, EveryToolStartsInTheHost)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    db.query("INSERT INTO users_role (company, shangji, creator, adds, dels, search, revise, basics, usermanage, "
             "airports, jkfx, obstacle) VALUES ('总部', '', 'admin', 1,1,1,1,1,1,1,1,1), "
             "('分部A', '总部', 'admin', 1,1,1,1,1,1,1,1,1), ('科室1', '分部A', 'admin', 1,1,1,1,1,1,1,1,1); "
             "INSERT INTO pc_users (name, username, company, creator) VALUES ('管理员', 'admin', '总部', 'admin')",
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
    for (int i = 0; i < keys.size(); ++i)
        host.set(QString("hotkeys/F%1").arg(i + 1), keys[i]);
    // The help documents below the host's current folder (its base folder),
    // and a stand-in xdg-open that records what it is asked to open.
    ASSERT_TRUE(QDir(host.base).mkpath("chm") && QDir(host.base).mkpath("bin"));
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

    // The weather and colouring tools first, then the windows.
    for (int i : {6, 8, 9, 8, 4, 5, 7, 2, 3, 1, 0}) {
        ASSERT_TRUE(host.key(QString("F%1").arg(i + 1)));
        EXPECT_TRUE(host.waitForLine("命令：" + keys[i] + " " + names[i]))
            << keys[i].toStdString() << host.output().toStdString();
    }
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
    host.screenshot("tools");
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
