// The owner search on the run's MariaDB under a display: counts for "王",
// "'", "%" and "_" equal the mariadb client's LIKE CONCAT('%',?,'%'); an
// empty field shows its message and keeps the rows; blanks are searched as
// typed; a double click lists every column of bdc_fwsx in order; a search by
// identity number replaces the name filter; the tool makes a fresh dialog
// per activation. Beside it: the oblique tool's database message waits for
// the GUI loop (never a modal box inside the frame loop).
#include "BuildingInfo_osgb.h"
#include "OwnerSearch.h"
#include "searchByName.h"
#include "searchByNameDialog.h"

#include "localmariadb.h"
#include "screenboxes.h"
#include "testsupport.h"

#include <engine/IEngineContext.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>

namespace {

LocalMariaDb* const g_db = LocalMariaDb::environment();

// Gives each test its own database, filled from the schema script with nine known rows and opened
// as a Qt connection that the engine context hands on. Dialogs are constructed without a
// connection, so SetUp must have set the context's database before a test creates one.
class OwnerSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        name = LocalMariaDb::databaseFor();
        // The second argument keeps sql() from selecting the test's database, which does not exist
        // yet.
        sql("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name + " CHARACTER SET utf8mb4", QString());
        QFile schema(suitetest::sourceDir() + "/scripts/schema/estate.sql");
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        sql(QString::fromUtf8(schema.readAll()));
        // The expected counts below depend on these rows: quotes, % and _ as data, blanks inside
        // two locations, one owner NULL and one empty, one identity number NULL and one location
        // NULL.
        sql("INSERT INTO bdc_fwsx (`房屋所有权人`, `证件号码`, `房屋坐落`) VALUES "
            "('王小明', '110101199001011234', '东城区演示路1号'), ('李王氏', '110101198505052345', '东城区演示路2号'),"
            "('O''Neil', 'X''1', '西城区 3号'), ('满意100%', '220', '100%路'), ('a_b', 'ID_9', '丰台区'),"
            "('ab', NULL, '丰 台'), ('张三', '330', NULL), (NULL, '440', '海淀区'), ('', '550', '朝阳区')");
        if (!e3d::IEngineContext::Instance())
            ASSERT_TRUE(e3d::IEngineContext::InitContext());
        db = QSqlDatabase::addDatabase("QMYSQL", name);
        db.setHostName(g_db->host());
        db.setPort(g_db->port());
        db.setDatabaseName(name);
        db.setUserName(g_db->adminUser());
        db.setPassword(g_db->adminPassword());
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        e3d::IEngineContext::Instance()->SetDatabase(db);
    }
    void TearDown() override
    {
        // QSqlDatabase objects share one connection, and removeDatabase expects that none is still
        // in use. So the context's copy and the member are both released first, and the database
        // itself is dropped last through the client.
        e3d::IEngineContext::Instance()->SetDatabase(QSqlDatabase());
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        sql("DROP DATABASE IF EXISTS " + name, QString());
    }
    // The default "-" stands for the test's own database. A failed statement marks the test as
    // failed but does not stop it, and the rows received are still returned.
    QStringList sql(const QString& statements, const QString& database = QStringLiteral("-"))
    {
        bool ok = false;
        QString error;
        const QStringList rows = g_db->query(statements, &ok, &error, database == "-" ? name : database);
        EXPECT_TRUE(ok) << error.toStdString();
        return rows;
    }
    // The client's count for a column and a value given as an SQL literal.
    int clientCount(const QString& column, const QString& literal)
    {
        // The literal is pasted in unescaped, so the caller writes it quoted: '''' is a single
        // quote character.
        return sql("SELECT COUNT(*) FROM bdc_fwsx WHERE `" + column + "` LIKE CONCAT('%'," + literal + ",'%')")
            .value(0)
            .toInt();
    }

    // Serves as both the database name and the Qt connection name.
    QString name;
    QSqlDatabase db;
    // The boxes shown, read and answered "确定" on the screen.
    screenboxes::Clicker boxes;
};

// Returns -1 when there is no model, to tell that apart from a search that found 0 rows.
int rows(searchByNameDialog& d)
{
    return d.resultModel() ? d.resultModel()->rowCount() : -1;
}

} // namespace

TEST_F(OwnerSearchTest, CountsEqualTheClients)
{
    searchByNameDialog dialog;
    ASSERT_NE(dialog.resultModel(), nullptr) << boxes.texts().join(" ").toStdString();
    // Before the first search the model has no rows but already knows its 69 columns.
    EXPECT_EQ(rows(dialog), 0);
    EXPECT_EQ(dialog.resultModel()->columnCount(), 69);
    struct Case
    {
        QString text, literal;
        // Of nine owners, % matches the 8 that are not NULL, and _ needs at least one character,
        // so the empty one drops out too: 7. Wildcards in the typed text stay wildcards: a_b finds
        // "a_b" but not "ab", which has no character between.
        int expected;
    } cases[] = {{"王", "'王'", 2}, {"'", "''''", 1}, {"%", "'%'", 8}, {"_", "'_'", 7}, {"O'N", "'O''N'", 1},
                 {"0%", "'0%'", 1}, {"a_b", "'a_b'", 1}, {"无此人", "'无此人'", 0}};
    for (const Case& c : cases) {
        dialog.ui.le_Name->setText(c.text);
        dialog.ui.bt_name->click();
        // The client's count is checked against the hand count and the dialog against the client,
        // so a failure shows whether the data or the dialog differs.
        const int client = clientCount("房屋所有权人", c.literal);
        EXPECT_EQ(client, c.expected) << c.text.toStdString();
        EXPECT_EQ(rows(dialog), client) << c.text.toStdString();
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" ").toStdString();
    // the statement: the value is a parameter, the column quoted
    EXPECT_EQ(estate::searchStatement(db, estate::kOwnerColumn),
              "SELECT * FROM `bdc_fwsx` WHERE `房屋所有权人` LIKE CONCAT('%',?,'%')");
}

TEST_F(OwnerSearchTest, EmptyFieldsKeepTheRowsAndBlanksAreSearched)
{
    searchByNameDialog dialog;
    dialog.ui.le_Name->setText("王");
    dialog.ui.bt_name->click();
    ASSERT_EQ(rows(dialog), 2);
    struct Case
    {
        QLineEdit* edit;
        QPushButton* button;
        const char* message;
    } cases[] = {{dialog.ui.le_Name, dialog.ui.bt_name, "姓名不应为空！"},
                 {dialog.ui.le_IDnumber, dialog.ui.bt_IDnumber, "证件号不应为空！"},
                 {dialog.ui.le_location, dialog.ui.bt_location, "位置不应为空！"}};
    for (const Case& c : cases) {
        // Drops earlier texts, so the comparison below sees only the message from this click.
        boxes.clear();
        c.edit->clear();
        c.button->click();
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(rows(dialog), 2);
    }
    // A blank, as typed, among the locations.
    dialog.ui.le_location->setText(" ");
    // A single blank is not an empty field. It matches "西城区 3号" and "丰 台", the two locations that
    // contain one.
    dialog.ui.bt_location->click();
    EXPECT_EQ(rows(dialog), clientCount("房屋坐落", "' '"));
    EXPECT_EQ(rows(dialog), 2);
    // The identity number alone, not combined with the name.
    dialog.ui.le_Name->setText("王");
    dialog.ui.bt_name->click();
    dialog.ui.le_IDnumber->setText("_");
    dialog.ui.bt_IDnumber->click();
    EXPECT_EQ(rows(dialog), clientCount("证件号码", "'_'"));
    // Eight of nine rows have an identity number. If the name filter were still applied, at most
    // the two rows with 王 could remain.
    EXPECT_EQ(rows(dialog), 8);
}

TEST_F(OwnerSearchTest, ADoubleClickListsEveryColumn)
{
    searchByNameDialog dialog;
    dialog.ui.le_Name->setText("李王");
    dialog.ui.bt_name->click();
    ASSERT_EQ(rows(dialog), 1);
    // Hidden columns are hidden only in the view; the detail list further down still has to show
    // them.
    for (int c : searchByNameDialog::kHiddenColumns)
        EXPECT_TRUE(dialog.ui.tv_searchByNameInfo->isColumnHidden(c)) << c;
    EXPECT_FALSE(dialog.ui.tv_searchByNameInfo->isColumnHidden(3));
    // An invalid index must leave the detail list empty.
    dialog.slotShowInformation(QModelIndex()); // nothing
    EXPECT_EQ(dialog.detailModel()->rowCount(), 0);
    // The row alone decides what is listed; column 5 is just where the double click lands.
    dialog.slotShowInformation(dialog.resultModel()->index(0, 5));
    // The server's own catalogue gives the expected names and order, independently of the dialog's
    // query.
    const QStringList columns = sql("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                                    name + "' AND TABLE_NAME = 'bdc_fwsx' ORDER BY ORDINAL_POSITION");
    ASSERT_EQ(columns.size(), 69);
    QStandardItemModel* detail = dialog.detailModel();
    ASSERT_EQ(detail->rowCount(), columns.size());
    for (int i = 0; i < columns.size(); ++i)
        EXPECT_EQ(detail->item(i, 0)->text(), columns[i]) << i;
    // Detail row i describes table column i: 3 is the owner and 7 the identity number.
    EXPECT_EQ(detail->item(3, 1)->text(), "李王氏");
    EXPECT_EQ(detail->item(7, 1)->text(), "110101198505052345");
    EXPECT_EQ(detail->item(11, 1)->text(), ""); // NULL
    EXPECT_EQ(detail->horizontalHeaderItem(0)->text(), "字段名称");
    EXPECT_EQ(detail->horizontalHeaderItem(1)->text(), "属性值");
}

TEST_F(OwnerSearchTest, AClosedDatabaseSaysSoAndSearchesTouchNothing)
{
    QSqlDatabase dead = QSqlDatabase::addDatabase("QMYSQL", "dead");
    // The numeric address forces TCP, since the MySQL client library takes "localhost" to mean the
    // local socket. With a free port nothing is expected to answer there.
    dead.setHostName("127.0.0.1");
    dead.setPort(suitetest::freePort());
    e3d::IEngineContext::Instance()->SetDatabase(dead);
    {
        // The inner block destroys the dialog before its connection is removed below.
        searchByNameDialog dialog;
        EXPECT_EQ(boxes.texts(), QStringList{"无法打开数据库！"});
        EXPECT_EQ(dialog.resultModel(), nullptr);
        // With no result model, a search and a double click must simply do nothing.
        dialog.ui.le_Name->setText("王");
        dialog.ui.bt_name->click();
        dialog.slotShowInformation(QModelIndex());
    }
    dead = QSqlDatabase();
    // Replaces the context's copy of the dead connection, which has to go before removeDatabase,
    // and gives TearDown the state it expects.
    e3d::IEngineContext::Instance()->SetDatabase(db);
    QSqlDatabase::removeDatabase("dead");
}

TEST_F(OwnerSearchTest, EachActivationShowsAFreshDialog)
{
    searchByName tool;
    tool.Active();
    ASSERT_NE(tool.dialog(), nullptr);
    EXPECT_TRUE(tool.dialog()->isVisible());
    tool.dialog()->ui.le_Name->setText("王");
    tool.dialog()->ui.bt_name->click();
    EXPECT_EQ(rows(*tool.dialog()), 2);
    tool.Deactive();
    EXPECT_EQ(tool.dialog(), nullptr);
    tool.Active();
    ASSERT_NE(tool.dialog(), nullptr);
    // No rows and an empty name field show that the second activation did not bring back the first
    // dialog's state.
    EXPECT_EQ(rows(*tool.dialog()), 0);
    EXPECT_TRUE(tool.dialog()->ui.le_Name->text().isEmpty());
    tool.Deactive();
}

// The oblique tool builds inside a scene event: its database message is
// queued to the GUI loop, not shown (modal) from inside that event.
TEST_F(OwnerSearchTest, TheObliqueBuildQueuesItsDatabaseMessage)
{
    const QString dir = suitetest::freshDir("oblique");
    // Opening for writing creates empty files. The database message is expected although
    // building.shp has no content and room.shp is not created.
    for (const char* f : {"/roomwall.jpg", "/building.shp"}) {
        QFile file(dir + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QSqlDatabase dead = QSqlDatabase::addDatabase("QMYSQL", "dead2");
    dead.setHostName("127.0.0.1");
    dead.setPort(suitetest::freePort());
    e3d::IEngineContext::Instance()->SetDatabase(dead);
    {
        BuildingInfo_osgb tool;
        tool.setTextureFolder(dir.toStdString());
        EXPECT_FALSE(tool.extrudeBuildingsAndRooms((dir + "/building.shp").toStdString(),
                                                   (dir + "/room.shp").toStdString()));
        // Must be checked directly after the call, before waitUntil gives the queued message a
        // chance to appear.
        EXPECT_TRUE(boxes.texts().isEmpty()) << "shown inside the scene event";
        EXPECT_TRUE(suitetest::waitUntil([&] { return !boxes.texts().isEmpty(); }, 5000));
        EXPECT_EQ(boxes.texts(), QStringList{"无法打开数据库！"});
    }
    // Same order as in the closed database test: both handles are let go before the connection is
    // removed.
    dead = QSqlDatabase();
    e3d::IEngineContext::Instance()->SetDatabase(db);
    QSqlDatabase::removeDatabase("dead2");
}
