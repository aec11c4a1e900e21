// The bookmark table against a real MariaDB (the shared schema's
// bookmarks.sql applied): the stored values, the manager's and the dock's
// statements, names as bound values, rows kept across connections; the
// view text; refused names; the thumbnails.
#include "bookmarks/BookmarkTable.h"

#include <localmariadb.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

#include <gtest/gtest.h>

#include <cmath>

using namespace sightline;

namespace {

// The fixture tests each get a freshly created database, loaded with the schema through g_db, and
// a Qt connection to it that is closed and unregistered at the end. They write through
// BookmarkTable, the dock or the manager dialog over that Qt connection. Most stored values are
// then read back with rows(), which asks the server through g_db instead, so a check does not
// depend on the code being tested. The BookmarkText tests need no database and work on strings and
// a scratch folder.
LocalMariaDb* const g_db = LocalMariaDb::environment();

// An unreadable file gives the same empty string as an empty one, which is why SetUp refuses an
// empty schema before running it.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One string names both the server's database and the Qt connection, so the two are created and
// dropped as a pair.
class BookmarkDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        name = LocalMariaDb::databaseFor();
        bool ok = false;
        // Dropping first removes what an interrupted run left behind. The utf8mb4 character set is
        // needed for the Chinese names that the tests store and compare.
        g_db->query("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name + " CHARACTER SET utf8mb4", &ok);
        ASSERT_TRUE(ok);
        const QString schema = readFile(qEnvironmentVariable("SUITE_SOURCE_DIR") + "/scripts/schema/bookmarks.sql");
        ASSERT_FALSE(schema.isEmpty());
        QString error;
        g_db->query(schema, &ok, &error, name);
        ASSERT_TRUE(ok) << error.toStdString();
        connect();
    }
    void TearDown() override { disconnect(); }
    void connect()
    {
        db = QSqlDatabase::addDatabase("QMYSQL", name);
        db.setHostName(g_db->host());
        db.setPort(g_db->port());
        db.setDatabaseName(name);
        db.setUserName(g_db->adminUser());
        db.setPassword(g_db->adminPassword());
        db.setConnectOptions("MYSQL_OPT_RECONNECT=0");
        // A fatal assertion leaves just this function, not its caller. In SetUp that is enough,
        // because connect() comes last there and the test body is skipped after a fatal failure.
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    void disconnect()
    {
        db.close();
        // The member's handle has to go before removeDatabase, since Qt warns about a connection
        // that is unregistered while a handle still refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Gives one string per row with the columns separated by tabs, as the expected values below
    // are written.
    QStringList rows(const QString& sql) { return g_db->query(sql, nullptr, nullptr, name); }

    QString name;
    QSqlDatabase db;
};

} // namespace

TEST(BookmarkText, SixDecimalsAndRefusedNames)
{
    const double pi = std::acos(-1.0);
    // The angles are in radians: -45 degrees is -0.785398 and 30 degrees is 0.523599. Trailing
    // zeros are kept, so 52.25 becomes 52.250000.
    BookmarkView v{116.4, 39.9, 52.25, 1500.5, -45 * pi / 180, 30 * pi / 180};
    EXPECT_EQ(bookmarkViewText(v), QStringLiteral("116.400000,39.900000,52.250000,1500.500000,-0.785398,0.523599"));
    // An empty problem text means the name is accepted. A digit is refused at the start but
    // allowed later ("2楼" against "Gate 2"), and a single quote is accepted.
    struct Case {
        QString name;
        bool ok;
    } cases[] = {{"天安门", true}, {"Gate 2", true}, {"", false},    {"2楼", false},  {"-x", false},
                 {"a/../../x", false}, {"a\\b", false}, {"c:d", false}, {"e,f", false}, {"a'b", true}};
    for (const Case& c : cases)
        EXPECT_EQ(bookmarkNameProblem(c.name).isEmpty(), c.ok) << c.name.toStdString();
}

TEST(BookmarkText, ThumbnailsAreNeverReplaced)
{
    const QString dir = qEnvironmentVariable("SUITE_TEST_TMP", QDir::tempPath()) + "/thumbs";
    // A first.bmp left from an earlier run would make the first save below fail, as existing
    // thumbnails are kept.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString grab = dir + "/bookmarkView.bmp";
    const QString folder = dir + "/bookmarkImage";
    EXPECT_FALSE(saveThumbnail(grab, folder, "first")); // no grab yet
    {
        // The inner block ends the QFile's life, which flushes and closes the grab before
        // saveThumbnail reads it.
        QFile f(grab);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BM-one");
    }
    // The test made the outer folder but not bookmarkImage, so a successful save also shows that
    // the call creates its target folder.
    EXPECT_TRUE(saveThumbnail(grab, folder, "first"));
    EXPECT_EQ(readFile(folder + "/first.bmp"), QStringLiteral("BM-one"));
    {
        QFile f(grab);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BM-two");
    }
    EXPECT_FALSE(saveThumbnail(grab, folder, "first"));
    EXPECT_EQ(readFile(folder + "/first.bmp"), QStringLiteral("BM-one"));
    EXPECT_FALSE(saveThumbnail(grab, folder, "a/../../x"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"first.bmp"});
    // From the bookmarkImage folder, "a/../../x" would resolve to x.bmp beside the grab. The next
    // check looks one level higher still.
    EXPECT_FALSE(QFile::exists(dir + "/x.bmp"));
    EXPECT_FALSE(QFile::exists(dir + "/../x.bmp"));
    QDir(dir).removeRecursively();
}

TEST_F(BookmarkDb, StoresListsRenamesAndDeletes)
{
    const double pi = std::acos(-1.0);
    BookmarkTable table(db);
    ASSERT_TRUE(table.add("天安门", "bookmarkImage/天安门.bmp", {116.3974289, 39.908693, 52.5, 1500, -45 * pi / 180, 30 * pi / 180}))
        << table.lastError().toStdString();
    // Spliced into a statement, this name would close the string and drop the table. It is used
    // again below for the state change and the rename, so each of those statements meets it too.
    ASSERT_TRUE(table.add("a'b\"; drop table bookmark; --", "p", {}));
    // The numbers are stored rounded to six decimals: 116.3974289 reads back as 116.397429. A new
    // row starts with showstate 1.
    EXPECT_EQ(rows("select x,y,z,scale,rotation,angle,showstate from bookmark where name='天安门'"),
              QStringList{"116.397429\t39.908693\t52.5\t1500\t-0.785398\t0.523599\t1"});

    std::vector<BookmarkRow> all = table.list();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].name, QStringLiteral("a'b\"; drop table bookmark; --"));
    EXPECT_EQ(all[0].showState, 1);

    ASSERT_TRUE(table.setShowState("a'b\"; drop table bookmark; --", 0));
    ASSERT_EQ(table.listShown().size(), 1u);
    EXPECT_EQ(table.listShown()[0].path, QStringLiteral("bookmarkImage/天安门.bmp"));
    ASSERT_TRUE(table.rename("天安门", "故宫"));
    ASSERT_TRUE(table.rename("a'b\"; drop table bookmark; --", "it's"));
    BookmarkView v;
    EXPECT_FALSE(table.lookup("天安门", v));
    ASSERT_TRUE(table.lookup("故宫", v));
    // The exact comparison holds because the rounded number was stored: the value is -0.785398
    // itself, not -pi/4.
    EXPECT_DOUBLE_EQ(v.rotation, -0.785398);
    EXPECT_DOUBLE_EQ(v.angle, 0.523599);

    // A new connection (as after a restart) finds the rows.
    disconnect();
    connect();
    BookmarkTable again(db);
    EXPECT_EQ(again.list().size(), 2u);
    ASSERT_TRUE(again.remove("it's"));
    EXPECT_EQ(rows("select name from bookmark"), QStringList{"故宫"});

    // The dock's text: the last row of a name wins; a name gone gives six
    // empty fields.
    ASSERT_TRUE(again.add("故宫", "q", {1, 2, 3, 4, 0.5, -0.25}));
    // These fields carry the number text as it comes from the row, so 1 stays "1" and is not
    // padded to "1.000000" as in bookmarkViewText.
    EXPECT_EQ(viewSettingText(again.lookupTexts("故宫")), QStringLiteral("设置三维视点:1,2,3,4,0.5,-0.25"));
    EXPECT_EQ(viewSettingText(again.lookupTexts("none")), QStringLiteral("设置三维视点:,,,,,"));
}

#include "bookmarks/CViewportBookmark.h"

#include <engine/IEngineContext.h>

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QPushButton>

#include <scenehub/Scenehub.h>

TEST_F(BookmarkDb, DockListsTheShownBookmarks)
{
    // InitContext may give false when a context already exists, and then the existing instance
    // serves.
    ASSERT_TRUE(e3d::IEngineContext::InitContext() || e3d::IEngineContext::Instance());
    QMainWindow window;
    e3d::IEngineContext::Instance()->SetMainWindow(&window);
    // The tool receives neither window nor database as an argument, so both must be in the context
    // before Active() builds the dock.
    e3d::IEngineContext::Instance()->SetDatabase(db);
    BookmarkTable table(db);
    ASSERT_TRUE(table.add("甲", "bookmarkImage/甲.bmp", {116, 39, 10, 500, -0.5, 0.25}));
    ASSERT_TRUE(table.add("乙", "bookmarkImage/乙.bmp", {}));
    ASSERT_TRUE(table.add("丙", "bookmarkImage/丙.bmp", {}));
    ASSERT_TRUE(table.setShowState("乙", 0));

    // The command map owns its tools (as in the host).
    CViewportBookmark& tool = *new CViewportBookmark;
    tool.Active();
    ASSERT_NE(tool.dock(), nullptr);
    EXPECT_EQ(tool.dock()->windowTitle(), QStringLiteral("三维视点"));
    EXPECT_EQ(window.dockWidgetArea(tool.dock()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(tool.buttonNames(), (QStringList{"甲", "丙"}));
    const QList<QPushButton*> buttons = tool.dock()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);

    ASSERT_TRUE(table.setShowState("乙", 1));
    // The state was changed through the table, which does not tell the dock, so the list is
    // refreshed by hand.
    tool.slotUpdateBookmarkList();
    EXPECT_EQ(tool.buttonNames(), (QStringList{"甲", "乙", "丙"}));
    // Three and not five: the two earlier buttons must have left the dock by the time the slot
    // returns.
    EXPECT_EQ(tool.dock()->findChildren<QPushButton*>().size(), 3);
    delete tool.dock();
    // The context outlives this test, while the window is a local about to be destroyed, so its
    // pointer is taken back.
    e3d::IEngineContext::Instance()->SetMainWindow(nullptr);
}

#include "bookmarks/BookmarkManagerDialog.h"

#include <QTableWidget>

TEST_F(BookmarkDb, ManagerActsOnTheCurrentRow)
{
    ASSERT_TRUE(e3d::IEngineContext::InitContext() || e3d::IEngineContext::Instance());
    e3d::IEngineContext::Instance()->SetDatabase(db);
    BookmarkTable table(db);
    for (const char* name : {"甲", "乙", "丙"})
        ASSERT_TRUE(table.add(name, "none.bmp", {}));
    ASSERT_TRUE(table.setShowState("丙", 7)); // neither listed nor not: no tick

    // The dialog reads the table while it is constructed, so the rows have to exist before this
    // line.
    BookmarkManagerDialog dialog;
    QTableWidget* t = dialog.tableWidget;
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->item(0, 0)->checkState(), Qt::Checked);
    // An invalid variant means the cell has no check box at all, which differs from an unticked
    // one.
    EXPECT_EQ(t->item(2, 0)->data(Qt::CheckStateRole), QVariant());

    // Delete and rename without a current row do nothing.
    dialog.on_deleteBtn_clicked();
    EXPECT_FALSE(dialog.renameCurrent("丁"));
    EXPECT_EQ(rows("select count(*) from bookmark"), QStringList{"3"});

    t->setCurrentCell(1, 1);
    dialog.on_deleteBtn_clicked();
    EXPECT_EQ(rows("select name from bookmark order by name"), (QStringList{"丙", "甲"}));
    t->setCurrentCell(1, 1); // 丙 moved up
    ASSERT_TRUE(dialog.renameCurrent("丁"));
    EXPECT_EQ(rows("select name from bookmark where path='none.bmp' order by name"), (QStringList{"丁", "甲"}));

    t->item(0, 0)->setCheckState(Qt::Unchecked);
    dialog.on_okBtn_clicked();
    // Row 1 held the state 7 and had no tick, so confirming writes 0 for it, as for the row just
    // unticked.
    EXPECT_EQ(rows("select name, showstate from bookmark order by name"), (QStringList{"丁\t0", "甲\t0"}));
}
