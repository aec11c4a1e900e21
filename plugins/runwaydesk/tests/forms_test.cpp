// The airport entry form and the tools on the run's MariaDB under a display:
// the unit tree from pc_users and users_role, incomplete entries refused,
// names with quotes and backslashes stored verbatim (read back with the
// mariadb client), a taken name refused, a refused insert reported; one
// form per activation.
#include "RunwayTools.h"
#include "core/RunwayRecords.h"
#include "jichangFrm.h"
#include "paodaoFrm.h"
#include "searchInfoFrm.h"
#include "searchPaodaoFrm.h"
#include "core/ProjectedPoint.h"

#include "localmariadb.h"
#include "screenboxes.h"
#include "screenfiles.h"
#include "testsupport.h"

#include <engine/IEngineContext.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QSet>
#include <QTableView>
#include <QTreeWidget>
#include <QItemSelectionModel>
#include <QApplication>
#include <QTest>

// googletest finds PrintTo by the argument's namespace, so these stand in the one Qt's types live
// in. They make a failed comparison show readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(" | ").toStdString(); }
QT_END_NAMESPACE

namespace {

// One server serves all tests here; each test works in a database it creates itself.
LocalMariaDb* const g_db = LocalMariaDb::environment();

struct Box
{
    QString title, text;
};

// Gives each test a new database with both schema files loaded and an engine context that points
// to it. The user "pilot" belongs to 总部, which has the sub-units 华北分局 and 华东分局; 北京站 lies below
// 华北分局.
class AirportForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        name = LocalMariaDb::databaseFor();
        // Runs without a database selected, since the test's own does not exist yet. The DROP
        // clears what an interrupted run may have left.
        sql("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name + " CHARACTER SET utf8mb4", QString());
        for (const char* file : {"users.sql", "aviation.sql"}) {
            QFile f(suitetest::sourceDir() + "/scripts/schema/" + file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
            sql(QString::fromUtf8(f.readAll()));
        }
        sql("INSERT INTO pc_users(username, company) VALUES ('pilot', '总部');"
            "INSERT INTO users_role(company, shangji) VALUES ('华北分局', '总部'), ('华东分局', '总部'),"
            " ('北京站', '华北分局')");
        // The context has to be filled before a form is built, because the forms take their
        // database and user name from it in their constructors.
        ASSERT_TRUE(e3d::IEngineContext::InitContext());
        // The connection carries the database's name, so TearDown can remove exactly this one.
        db = QSqlDatabase::addDatabase("QMYSQL", name);
        db.setHostName(g_db->host());
        db.setPort(g_db->port());
        db.setDatabaseName(name);
        db.setUserName(g_db->adminUser());
        db.setPassword(g_db->adminPassword());
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        auto* context = e3d::IEngineContext::Instance();
        context->SetDatabase(db);
        context->SetUserName("pilot");
    }
    void TearDown() override
    {
        db.close();
        // Qt complains when a connection is removed while a QSqlDatabase still refers to it, so
        // the member is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        sql("DROP DATABASE IF EXISTS " + name, QString());
    }
    // Runs statements apart from the connection under test, so it sees what was committed and not
    // what is pending. The default "-" means the test's database; an empty name runs without one,
    // as creating and dropping need. Each row comes back as one string with tabs between its
    // columns.
    QStringList sql(const QString& statements, const QString& database = QStringLiteral("-"))
    {
        bool ok = false;
        QString error;
        const QStringList rows = g_db->query(statements, &ok, &error, database == "-" ? name : database);
        EXPECT_TRUE(ok) << error.toStdString();
        return rows;
    }
    // Empty when no box was shown, so a comparison with an expected text fails instead of reading
    // from an empty list.
    QString lastText() const { return boxes().empty() ? QString() : boxes().back().text; }

    QString name;
    QSqlDatabase db;
    // The boxes shown, read and answered on the screen ("确定" unless a
    // test chooses otherwise).
    screenboxes::Clicker clicker;
    // Pairs titles and texts by index in the order the boxes appeared, so the last element is the
    // latest box.
    std::vector<Box> boxes() const
    {
        std::vector<Box> all;
        for (int i = 0; i < clicker.texts().size(); ++i)
            all.push_back({clicker.titles()[i], clicker.texts()[i]});
        return all;
    }
};

// Looks among the direct children only and gives null when none has the text.
QTreeWidgetItem* child(QTreeWidgetItem* item, const QString& text)
{
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == text)
            return item->child(i);
    return nullptr;
}

// Index 0 of either list counts as not chosen, so a complete entry needs 1 or more. The unit is
// not set here; it comes from a click in the tree, made with addItems.
void fill(jichangFrm& form, const QString& airport, int level, int type, const QString& area)
{
    form.le_airportName->setText(airport);
    form.cb_airportLevel->setCurrentIndex(level);
    form.cb_airportType->setCurrentIndex(type);
    form.le_airportArea->setText(area);
}

} // namespace

TEST_F(AirportForm, UnitTreeShowsTheUsersUnitAndGrowsOneLevelPerClickOnce)
{
    jichangFrm form(nullptr);
    ASSERT_EQ(form.treeWidget->topLevelItemCount(), 1);
    QTreeWidgetItem* top = form.treeWidget->topLevelItem(0);
    EXPECT_EQ(top->text(0), "总部");
    EXPECT_FALSE(top->isExpanded());
    // The first level below the user's unit is there from the start; 北京站, one level deeper,
    // appears after the click below.
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(form.cb_airportLevel->currentText(), "NULL");
    EXPECT_TRUE(form.selectedUnit.isEmpty());

    QTreeWidgetItem* north = child(top, "华北分局");
    ASSERT_TRUE(north);
    // Two clicks on the same unit: its single child must not be added a second time, which the
    // count of 1 checks.
    form.addItems(north, 0);
    form.addItems(north, 0);
    EXPECT_EQ(form.selectedUnit, "华北分局");
    ASSERT_EQ(north->childCount(), 1);
    EXPECT_EQ(north->child(0)->text(0), "北京站");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(AirportForm, EntriesAreCheckedStoredVerbatimAndATakenNameIsRefused)
{
    jichangFrm form(nullptr);
    QTreeWidgetItem* top = form.treeWidget->topLevelItem(0);

    // Incomplete: no unit, level "NULL", empty area.
    struct Case { int level, type; const char* area; bool clickUnit; };
    // All four cases share one form, and a unit once clicked stays chosen. The case without a unit
    // therefore has to come first.
    for (const Case c : {Case{1, 1, "北京", false}, Case{0, 1, "北京", true}, Case{1, 0, "北京", true},
                         Case{1, 1, "", true}}) {
        if (c.clickUnit)
            form.addItems(top, 0);
        fill(form, "首都机场", c.level, c.type, c.area);
        form.okButton->click();
        EXPECT_EQ(lastText(), "选项不能为空！");
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM airport_info"), QStringList({"0"}));

    const QString odd = QStringLiteral("O'Hare \\ 机场 \"x\"");
    form.addItems(child(top, "华东分局"), 0);
    fill(form, odd, 2, 2, "上海' OR '1'='1");
    form.okButton->click();
    EXPECT_EQ(lastText(), "机场信息录入成功！");
    // HEX shows the stored bytes, so escaping in the client's output cannot hide a difference in
    // the quotes and the backslash.
    const QStringList rows = sql("SELECT HEX(NAME), LEVEL, TYPE, COMPANY, HEX(ADMINISTRATIVE_AREA), ACTIVITYSTATUS "
                                 "FROM airport_info");
    ASSERT_EQ(rows.size(), 1);
    // Index 0 is the "NULL" entry, so index 2 gives the second real level, 二级, and likewise the
    // second type, 民用机场.
    EXPECT_EQ(rows[0], QString(odd.toUtf8().toHex().toUpper()) + "\t二级\t民用机场\t华东分局\t" +
                           QString(QString("上海' OR '1'='1").toUtf8().toHex().toUpper()) + "\t0");

    // The form still holds the same entry, so this click offers the same name again. The two rows
    // at the end show that it was not stored.
    form.okButton->click();
    EXPECT_EQ(lastText(), "该机场名称已存在，请勿重复录入！");
    // No unit is clicked again: the new airport goes under 华东分局, the choice left from before.
    fill(form, "浦东机场", 1, 1, "上海");
    form.okButton->click();
    // The client prints a backslash as two, so the expected name is doubled in the same way.
    EXPECT_EQ(sql("SELECT NAME, COMPANY FROM airport_info ORDER BY ID"),
              QStringList({QString(odd).replace("\\", "\\\\") + "\t华东分局", "浦东机场\t华东分局"}));
}

TEST_F(AirportForm, ARefusedInsertIsReportedAndAddsNothing)
{
    // The entry itself is complete, so the refusal comes from the server. The trigger's own text
    // has to reach the message box.
    sql("CREATE TRIGGER no_airports BEFORE INSERT ON airport_info FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'airports are frozen'");
    jichangFrm form(nullptr);
    form.addItems(form.treeWidget->topLevelItem(0), 0);
    fill(form, "首都机场", 1, 1, "北京");
    form.okButton->click();
    EXPECT_TRUE(lastText().contains("airports are frozen")) << lastText().toStdString();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM airport_info"), QStringList({"0"}));
}

TEST_F(AirportForm, EachActivationOpensOneFreshFormAndDeactivationDeletesIt)
{
    CJichangInformation tool;
    EXPECT_EQ(tool.Name(), "机场信息录入");
    EXPECT_EQ(tool.CommandType(), "机场管理");
    EXPECT_TRUE(tool.IsTool());
    tool.Active();
    // A QPointer becomes null when its widget is deleted, which tells a deleted form from one that
    // is merely hidden.
    QPointer<QWidget> first = tool.form();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->parentWidget());
    tool.Deactive();
    EXPECT_FALSE(first);
    tool.Active();
    QPointer<QWidget> second = tool.form();
    ASSERT_TRUE(second);
    second->close();  // hidden, still the tool's until it is deactivated
    EXPECT_TRUE(second);
    tool.Deactive();
    EXPECT_FALSE(second);
    EXPECT_FALSE(tool.form());

    // A tool destroyed at shutdown takes its open form with it.
    auto* doomed = new CJichangInformation();
    doomed->Active();
    QPointer<QWidget> open = doomed->form();
    ASSERT_TRUE(open);
    doomed->Destroy();
    EXPECT_FALSE(open);
}

TEST_F(AirportForm, RunwaysListTheUnitsAirportsLevelByLevelAndAreOnePerAirportAndNumber)
{
    // 总部 is also placed below 天津站, so the units form a loop: 总部, 华北分局, 天津站, 总部. The walk has to
    // end and name each airport once: six are inserted, one belongs to an unrelated unit, and five
    // remain.
    sql("INSERT INTO users_role(company, shangji) VALUES ('天津站', '华北分局'), ('总部', '天津站');"
        "INSERT INTO airport_info(NAME, COMPANY) VALUES ('京南', '北京站'), ('总部一号', '总部'), ('津港', '天津站'),"
        " ('华东一号', '华东分局'), ('别处', '别的单位'), ('华北一号', '华北分局')");
    // Level by level; within a level in the order the database gives.
    QStringList names = runwaydesk::airportNamesForUser(db, "pilot");
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(names[0], "总部一号");
    // Positions 1 and 2 are the second level and the rest the third. Sets are compared because the
    // order within a level is free.
    EXPECT_EQ(QSet<QString>(names.begin() + 1, names.begin() + 3), QSet<QString>({"华北一号", "华东一号"}));
    EXPECT_EQ(QSet<QString>(names.begin() + 3, names.end()), QSet<QString>({"京南", "津港"}));
    EXPECT_TRUE(runwaydesk::airportNamesForUser(db, "nobody").isEmpty());

    runwaydesk::RunwayFields r{"18L", "3800", "60", "O'Hare \\ 机场", "CGCS2000", "zone", "prjPath/CGCS2000/UTM/zone.prj",
                               "500000.5", "4300000.25", "12", "503000", "4303000", "13", "", "投影坐标系"};
    QString error;
    EXPECT_EQ(runwaydesk::addRunway(db, r, &error), runwaydesk::RunwayEntry::Added) << error.toStdString();
    EXPECT_EQ(runwaydesk::addRunway(db, r, &error), runwaydesk::RunwayEntry::Exists);
    // The same number at another airport is a different runway, so it is added.
    r.airport = "浦东";
    EXPECT_EQ(runwaydesk::addRunway(db, r, &error), runwaydesk::RunwayEntry::Added) << error.toStdString();
    // A new number avoids the Exists answer; the length "long" is no number, so the insert itself
    // fails and an error text comes back.
    r.number = "36R";
    r.length = "long";
    EXPECT_EQ(runwaydesk::addRunway(db, r, &error), runwaydesk::RunwayEntry::Failed);
    EXPECT_FALSE(error.isEmpty());
    bool ok = true;
    // Goes to the server without addRunway, so the refusal tests the table's own rule and not the
    // function's check.
    g_db->query("INSERT INTO airstrip_info(NUMBER, AIRPORTNAME) VALUES ('18L', '浦东')", &ok, nullptr, name);
    EXPECT_FALSE(ok) << "the database refuses a second runway of the pair itself";
    EXPECT_EQ(sql("SELECT NUMBER, LENGTH, AIRPORTNAME, CENTER_LATITUDE1, TRUE_NORTH, COORSYSTEM FROM airstrip_info "
                  "ORDER BY ID"),
              QStringList({"18L\t3800\tO'Hare \\\\ 机场\t4300000.25\t\t投影坐标系", "18L\t3800\t浦东\t4300000.25\t\t投影坐标系"}));
}

TEST_F(AirportForm, KeyPointsAreFilteredByQuotedNamesAndCommittedAllOrNothing)
{
    const QString airport = QStringLiteral("O'Hare \\ 机场");
    // Two levels of escaping: four backslashes in C++ send two, which SQL reads as one, and a
    // doubled apostrophe stands for one. The stored name then equals the airport string above.
    sql("INSERT INTO airstrip_keypoints(NAME, AIRPORT_NAME, AIRSTRIP_NUMBER, X, Y, Z) VALUES "
        "('a', 'O''Hare \\\\ 机场', '18L', 1, 2, 3), ('b', 'O''Hare \\\\ 机场', '36R', 4, 5, 6), ('c', 'x', '18L', 7, 8, 9)");
    QSqlTableModel model(nullptr, db);
    model.setTable("airstrip_keypoints");
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    model.setFilter(runwaydesk::keyPointFilter(db, airport, "18L"));
    ASSERT_TRUE(model.select()) << model.lastError().text().toStdString();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "a");
    // Put unquoted into the filter, the OR would match rows. No row shows that the whole text is
    // compared as a name.
    model.setFilter(runwaydesk::keyPointFilter(db, "x' OR '1'='1", "18L"));
    ASSERT_TRUE(model.select());
    EXPECT_EQ(model.rowCount(), 0);

    auto addRow = [&](const QString& name) {
        model.insertRow(0);
        model.setData(model.index(0, 1), name);
        model.setData(model.index(0, 2), airport);
        model.setData(model.index(0, 3), "18L");
        model.setData(model.index(0, 4), "117.00000000");
    };
    // The checksum covers the table's contents, so an equal value after the refused commit shows
    // that nothing of it stayed.
    const QStringList before = sql("CHECKSUM TABLE airstrip_keypoints");
    // The trigger's body contains semicolons, so the client is told to end statements with //
    // meanwhile. It refuses the name 'bad' and lets others through.
    sql("DELIMITER //\nCREATE TRIGGER no_bad BEFORE INSERT ON airstrip_keypoints FOR EACH ROW "
        "IF NEW.NAME = 'bad' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'points are frozen'; END IF//\n"
        "DELIMITER ;\n");
    // Each row is inserted at the top, so 'good' ends above 'bad' and is sent first. It succeeds
    // before 'bad' fails, and the rollback has to take it out again.
    addRow("bad");
    addRow("good");  // row 0: submitted first
    QString error;
    EXPECT_FALSE(runwaydesk::commitInTransaction(&model, &error));
    EXPECT_TRUE(error.contains("points are frozen")) << error.toStdString();
    EXPECT_EQ(sql("CHECKSUM TABLE airstrip_keypoints"), before);
    // A refused commit also drops the waiting rows, so the model has to be filled again for the
    // next attempt.
    EXPECT_FALSE(model.isDirty());

    model.setFilter(runwaydesk::keyPointFilter(db, airport, "18L"));
    ASSERT_TRUE(model.select());
    addRow("good");
    EXPECT_TRUE(runwaydesk::commitInTransaction(&model, &error)) << error.toStdString();
    EXPECT_EQ(sql("SELECT NAME, X FROM airstrip_keypoints WHERE AIRSTRIP_NUMBER='18L' AND AIRPORT_NAME LIKE 'O%' "
                  "ORDER BY ID"),
              QStringList({"a\t1", "good\t117"}));
}

namespace {

// Takes the projection text from PROJ's own projinfo program, in the ESRI form that .prj files
// use, so the expected values do not come from the code under test.
QString projinfoWkt(const QString& crs)
{
    QProcess p;
    p.start("projinfo", {crs, "-o", "WKT1_ESRI", "-q"});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Fills in the runway's numbers and both end points. The airport is left to the caller, and the
// bearing stays empty, which the tests expect to find stored as an empty text.
void fillRunway(paodaoFrm& f, const QString& number)
{
    f.le_airstripNumber->setText(number);
    f.le_airstripLength->setText("3800");
    f.le_airstripWidth->setText("60");
    f.longtitude_1->setText("116.5");
    f.latitude_1->setText("40.25");
    f.height_1->setText("30");
    f.longtitude_2->setText("116.52");
    f.latitude_2->setText("40.27");
    f.height_2->setText("31");
}

} // namespace

TEST_F(AirportForm, RunwayFormStoresGeographicAndProjectedRunwaysAndTheirPicks)
{
    sql("INSERT INTO airport_info(NAME, COMPANY) VALUES ('O''Hare', '总部'), ('京南', '北京站')");
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // The form finds the zone files by the relative path "prjPath/", so the working directory has
    // to change before the form is built. The last line of the test restores it.
    QDir::setCurrent(dir.path());
    const QString zoneFolder = "prjPath/CGCS2000/Gauss Kruger 3 Degree";
    QDir().mkpath(zoneFolder);
    // EPSG:4548 is the CGCS2000 3-degree Gauss-Kruger zone around 117°E with a false easting of
    // 500000 m. The form has to show these two numbers once the zone is chosen.
    const QString zoneWkt = projinfoWkt("EPSG:4548");
    {
        QFile f(zoneFolder + "/CM_117E.prj");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zoneWkt.toUtf8());
    }

    paodaoFrm form(nullptr);
    EXPECT_EQ(form.cb_airportname->currentText(), "NULL");
    // The "NULL" entry and two airports; the one of 北京站 is listed although its unit lies two
    // levels below the user's.
    EXPECT_EQ(form.cb_airportname->count(), 3);
    EXPECT_EQ(form.label_lon->text(), "经度");
    EXPECT_FALSE(form.cb_touying->isEnabled());
    EXPECT_FALSE(form.bt_SaveAsFile->isEnabled());
    ASSERT_TRUE(form.keyPointModel());
    EXPECT_EQ(form.keyPointModel()->rowCount(), 0);

    // Geographic: stored with an empty bearing; the same pair again refused.
    form.cb_airportname->setCurrentText("O'Hare");
    fillRunway(form, "18L");
    // Points the key-point table at the airport and number in the form, so it is called after both
    // are set.
    form.connectKeypoints(1);
    form.bt_complete->click();
    EXPECT_EQ(lastText(), "跑道信息录入成功！");
    form.bt_complete->click();
    EXPECT_EQ(lastText(), "该跑道已存在，请勿重复录入！");
    // A pick arrives as text: longitude, latitude and height with commas between. In geographic
    // mode the three values are stored as they are.
    form.slotAddPoint("116.5,40.25,30");
    form.commitKeyPoints();

    // Projected: refused until a zone is chosen, then stored with the zone.
    form.cb_zuobiaoxitong->setCurrentIndex(1);
    // Called directly after the index is set, so the test does not depend on which signal of the
    // box the form listens to.
    form.zuobiaoxitong(1);
    EXPECT_EQ(form.label_lon->text(), "X");
    fillRunway(form, "36R");
    form.bt_complete->click();
    EXPECT_EQ(lastText(), "投影文件未保存！");
    form.bt_getPoint->click();
    EXPECT_EQ(lastText(), "请选择投影信息！");
    form.cb_tuoqiu->setCurrentIndex(1);
    form.addTuoqiu(1);
    form.cb_touying->setCurrentIndex(1);
    form.addTouying(1);
    // The folder holds one zone file, yet the list has two entries. The first is the file's name
    // without ".prj".
    ASSERT_EQ(form.cb_qudai->count(), 2);
    EXPECT_EQ(form.cb_qudai->itemText(0), "CM_117E");
    form.cb_qudai->setCurrentIndex(0);
    form.selectPrj(0);
    EXPECT_EQ(form.le_centerLon->text(), "117");
    EXPECT_EQ(form.le_eastOFF->text(), "500000");
    EXPECT_FALSE(form.bt_SaveAsFile->isEnabled());

    // A file that is no projection changes nothing.
    {
        QFile bad("bad.prj");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a projection");
    }
    {
        // click() returns after the file dialog has been answered, so the object that answers it
        // has to exist beforehand. The block ends it before the next step.
        screenfiles::Chooser files(dir.filePath("bad.prj"));
        clicker.clear();
        form.bt_ReadFromFile->click();
        ASSERT_EQ(files.asked().size(), 1);
        EXPECT_EQ(files.asked()[0].title, "打开prj文件");
        EXPECT_EQ(files.asked()[0].filters, QStringList{"PRJ File(*.prj)"});
        EXPECT_FALSE(files.asked()[0].save);
    }
    EXPECT_EQ(lastText(), "坐标文件格式有误");
    EXPECT_EQ(form.le_centerLon->text(), "117");
    EXPECT_EQ(form.projectionFileName(), "CM_117E");

    form.bt_complete->click();
    EXPECT_EQ(lastText(), "跑道信息录入成功！");
    // The pick is still given in longitude and latitude, but this runway is projected, so the form
    // has to convert it before storing.
    form.slotAddPoint("117.1,39.9,12.5");
    form.commitKeyPoints();
    osg::Vec3d expected;
    // The same zone text and the same pick give the X and Y to expect; the height passes through
    // unchanged.
    ASSERT_TRUE(runwaydesk::toProjected(zoneWkt, {117.1, 39.9, 12.5}, &expected));

    EXPECT_EQ(sql("SELECT NUMBER, TUOQIU, PROJNAME, PROJPATH, TRUE_NORTH, COORSYSTEM FROM airstrip_info ORDER BY ID"),
              QStringList({"18L\tWGS84\tNULL\tNULL\t\t地理坐标系",
                           "36R\tCGCS2000\tCM_117E\t" + zoneFolder + "/CM_117E.prj\t\t投影坐标系"}));
    // Coordinates carry eight decimals in the form and the server returns them without trailing
    // zeros, so the zeros are cut from the expected values too.
    EXPECT_EQ(sql("SELECT AIRSTRIP_NUMBER, X, Y, Z FROM airstrip_keypoints ORDER BY ID"),
              QStringList({"18L\t116.5\t40.25\t30", "36R\t" + QString::number(expected.x(), 'f', 8).remove(QRegExp("0+$")) +
                                                          "\t" + QString::number(expected.y(), 'f', 8).remove(QRegExp("0+$")) +
                                                          "\t12.5"}));
    QDir::setCurrent(old);
}

namespace {

// Runs python3 with the system's modules (xlwt, xlrd); its standard output.
QString python(const QString& script)
{
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// 批量导入 clicked, its chooser answered on the screen with `path`; what the
// choosers shown asked.
QList<screenfiles::Asked> importFile(paodaoFrm& form, const QString& path)
{
    screenfiles::Chooser files(path);
    form.bt_importPoint->click();
    return files.asked();
}

} // namespace

TEST_F(AirportForm, KeyPointsImportFromTextAndXlsFilesAsXlrdReadsThem)
{
    sql("INSERT INTO airport_info(NAME, COMPANY) VALUES ('京南', '总部')");
    QTemporaryDir dir;
    paodaoFrm form(nullptr);
    EXPECT_TRUE(importFile(form, dir.filePath("points.txt")).isEmpty()); // refused before a file is asked for
    EXPECT_EQ(lastText(), "请输入基本信息！");
    form.cb_airportname->setCurrentText("京南");
    form.le_airstripNumber->setText("09");
    form.connectKeypoints(1);

    // 3,000 rows written by xlwt, imported, committed (in more than one
    // statement), equal to xlrd's reading, in the order of the file.
    const QString xls = dir.filePath("points.xls");
    // A fixed seed writes the same 3,000 rows in each run, so a failure can be repeated.
    python("import xlwt, random\n"
           "random.seed(1)\n"
           "b = xlwt.Workbook(); s = b.add_sheet('p')\n"
           "for r in range(3000):\n"
           "    for c, v in enumerate((116 + random.random(), 39 + random.random(), random.uniform(-50, 900))):\n"
           "        s.write(r, c, v)\n"
           "b.save('" + xls + "')\n");
    QStringList expected;
    // A second, independent reader gives the expected values, printed with the eight decimals that
    // the form keeps.
    for (const QString& line : python("import xlrd\n"
                                      "s = xlrd.open_workbook('" + xls + "').sheet_by_index(0)\n"
                                      "for r in range(s.nrows):\n"
                                      "    print(' '.join('%.8f' % s.cell_value(r, c) for c in range(3)))\n")
                                   .split('\n', Qt::SkipEmptyParts))
        expected << line;
    clicker.clear();
    const QList<screenfiles::Asked> asked = importFile(form, xls);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "导入关键点文件");
    EXPECT_EQ(asked[0].filters, QStringList{"File(*.xls *.txt)"});
    EXPECT_FALSE(asked[0].save);
    EXPECT_EQ(lastText(), "成功导入关键点信息\n共 3000 个");
    form.commitKeyPoints();
    // FORMAT restores the eight decimals so that the texts match Python's. The import puts the
    // file's last point on top and rows are stored from the top down, so the file's first point
    // has the highest ID and descending order gives the order of the file.
    EXPECT_EQ(sql("SELECT CONCAT(FORMAT(X, 8, 'C'), ' ', FORMAT(Y, 8, 'C'), ' ', FORMAT(Z, 8, 'C')) "
                  "FROM airstrip_keypoints ORDER BY ID DESC").replaceInStrings(",", ""),
              expected);

    // A text file: each separator, a header and a bad line are refused with
    // their numbers; a four-column sheet imports nothing.
    sql("DELETE FROM airstrip_keypoints");
    // The rows were deleted behind the model's back, so it is read again and starts empty for the
    // count of 4 further down.
    form.connectKeypoints(1);
    const QString txt = dir.filePath("mixed.txt");
    {
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("X,Y,Z\n1,2,3\n4\t5\t6\n7/8/9\n1,2,3,\n1,2/3,4\n 10 , 11 , 12\n");
    }
    clicker.clear();
    importFile(form, txt);
    QStringList texts;
    for (const Box& b : boxes())
        texts << b.text;
    EXPECT_EQ(texts, QStringList({"第1行有误！\r\n是否继续读取？", "第5行有误！\r\n是否继续读取？",
                                  "第6行有误！\r\n是否继续读取？", "成功导入关键点信息\n共 4 个"}));
    const QString wide = dir.filePath("wide.xls");
    python("import xlwt\nb = xlwt.Workbook(); s = b.add_sheet('p')\n"
           "for r in range(2):\n    for c in range(4):\n        s.write(r, c, r + c)\n"
           "b.save('" + wide + "')\n");
    clicker.clear();
    importFile(form, wide);
    // Two rows of four columns bring one question each, and the closing message makes three boxes.
    EXPECT_EQ(boxes().size(), 3u);
    EXPECT_EQ(lastText(), "成功导入关键点信息\n共 0 个");
    // The ending is matched with its case, so ".TXT" is passed over just as ".xlsx" is. No box
    // appears, and the four points from before stay in the table.
    for (const char* refused : {"points.TXT", "points.xlsx"}) {
        QFile::copy(txt, dir.filePath(refused));
        clicker.clear();
        importFile(form, dir.filePath(refused));
        EXPECT_TRUE(boxes().empty()) << refused;
    }
    EXPECT_EQ(form.keyPointModel()->rowCount(), 4);

    // A commit the database refuses: its text shows, the table is unchanged.
    sql("CREATE TRIGGER frozen BEFORE INSERT ON airstrip_keypoints FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'key points are frozen'");
    const QStringList before = sql("CHECKSUM TABLE airstrip_keypoints");
    form.commitKeyPoints();
    EXPECT_TRUE(lastText().contains("key points are frozen")) << lastText().toStdString();
    EXPECT_EQ(sql("CHECKSUM TABLE airstrip_keypoints"), before);
    // The refused commit also emptied the table of its waiting points, which is why the file is
    // imported again after the trigger is gone.
    EXPECT_EQ(form.keyPointModel()->rowCount(), 0);
    sql("DROP TRIGGER frozen");
    importFile(form, txt);
    form.commitKeyPoints();
    EXPECT_EQ(sql("SELECT X, Y, Z FROM airstrip_keypoints ORDER BY ID DESC"),
              QStringList({"1\t2\t3", "4\t5\t6", "7\t8\t9", "10\t11\t12"}));
}

TEST_F(AirportForm, RunwaysAreDeletedWithTheirKeyPointsAllOrNothing)
{
    // Two things have to survive: runway 18L of another airport, and a key point of number 99,
    // which is not in the list. Deletion goes by airport and number together.
    sql("INSERT INTO airstrip_info(NUMBER, AIRPORTNAME) VALUES ('18L', 'O''Hare'), ('36R', 'O''Hare'), ('18L', '京南');"
        "INSERT INTO airstrip_keypoints(AIRPORT_NAME, AIRSTRIP_NUMBER, X) VALUES ('O''Hare', '18L', 1), "
        "('O''Hare', '36R', 2), ('京南', '18L', 3), ('O''Hare', '99', 4)");
    const QStringList before = sql("CHECKSUM TABLE airstrip_info, airstrip_keypoints");
    // Whatever its name says, the trigger refuses the deletion of any runway row. Key points have
    // no such trigger, so the checksum over both tables shows that removed points came back too.
    sql("CREATE TRIGGER keep_36r BEFORE DELETE ON airstrip_info FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'runways are frozen'");
    QString error;
    EXPECT_FALSE(runwaydesk::deleteRunways(db, "O'Hare", {"18L", "36R"}, &error));
    EXPECT_TRUE(error.contains("runways are frozen")) << error.toStdString();
    EXPECT_EQ(sql("CHECKSUM TABLE airstrip_info, airstrip_keypoints"), before);
    sql("DROP TRIGGER keep_36r");
    EXPECT_TRUE(runwaydesk::deleteRunways(db, "O'Hare", {"18L", "36R"}, &error)) << error.toStdString();
    EXPECT_EQ(sql("SELECT AIRPORTNAME, NUMBER FROM airstrip_info"), QStringList({"京南\t18L"}));
    EXPECT_EQ(sql("SELECT AIRPORT_NAME, AIRSTRIP_NUMBER FROM airstrip_keypoints ORDER BY ID"),
              QStringList({"京南\t18L", "O'Hare\t99"}));
}

TEST_F(AirportForm, SearchFormsShowAUnitsAirportsAndTheRunwaysOfOne)
{
    // One airport really is named x' OR '1'='1, so the search has to find that single row and not
    // every row. 旧场 differs from the others by its activity status of 1.
    sql("INSERT INTO airport_info(NAME, COMPANY, LEVEL) VALUES ('O''Hare', '华北分局', '一级'), ('京南', '北京站', '二级'),"
        " ('x'' OR ''1''=''1', '总部', '三级');"
        "INSERT INTO airport_info(NAME, COMPANY, ACTIVITYSTATUS) VALUES ('旧场', '华北分局', 1);"
        "INSERT INTO airstrip_info(NUMBER, AIRPORTNAME) VALUES ('18L', 'O''Hare'), ('36R', 'O''Hare'), ('09', '京南');"
        "INSERT INTO airstrip_keypoints(AIRPORT_NAME, AIRSTRIP_NUMBER, X) VALUES ('O''Hare', '18L', 1), ('O''Hare', '36R', 2)");
    auto tool = std::make_unique<CSearchInformation>();
    tool->Active();
    auto* form = qobject_cast<searchInfoFrm*>(tool->form());
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->model());
    EXPECT_EQ(form->model()->rowCount(), 0);
    QTreeWidgetItem* top = form->treeWidget->topLevelItem(0);
    form->showTable(child(top, "华北分局"), 0);
    // The unit's two airports include 旧场, since choosing a unit does not look at the status.
    EXPECT_EQ(form->model()->rowCount(), 2);
    form->le_airportName->setText("x' OR '1'='1");
    form->searchInfo();
    ASSERT_EQ(form->model()->rowCount(), 1);
    form->le_airportName->clear();
    form->searchInfo();
    EXPECT_EQ(form->model()->rowCount(), 3);  // not 旧场
    form->le_airportName->setText("O'Hare");
    form->searchInfo();
    ASSERT_EQ(form->model()->rowCount(), 1);

    // The searches have just reloaded the table and no cell has been made current, so the form has
    // to ask for an airport.
    form->bt_pdinfo->click();
    EXPECT_EQ(lastText(), "请选择机场！");
    form->tv_airportInfo->setCurrentIndex(form->model()->index(0, 1));
    form->bt_pdinfo->click();
    auto* runways = qobject_cast<searchPaodaoFrm*>(searchInfoFrm::runwayForm());
    ASSERT_TRUE(runways);
    EXPECT_EQ(e3d::IEngineContext::Instance()->GetCurrentAirport(), "O'Hare");
    ASSERT_EQ(runways->runwayModel()->rowCount(), 2);
    runways->tv_airstripInfo->setCurrentIndex(runways->runwayModel()->index(0, 1));
    runways->searchKeypoints();
    ASSERT_TRUE(runways->keyPointModel());
    EXPECT_EQ(runways->keyPointModel()->rowCount(), 1);

    // Deleting the first runway takes its key points with it.
    runways->tv_airstripInfo->selectRow(0);
    runways->slotdel();
    EXPECT_EQ(sql("SELECT NUMBER FROM airstrip_info WHERE AIRPORTNAME='O''Hare'"), QStringList({"36R"}));
    EXPECT_EQ(sql("SELECT AIRSTRIP_NUMBER FROM airstrip_keypoints"), QStringList({"36R"}));

    // The runway window outlives the search form, not the tool.
    QPointer<QWidget> runwayWindow = runways;
    // Deactivating the tool deletes the search form but leaves the runway window; destroying the
    // tool deletes that as well.
    tool->Deactive();
    EXPECT_TRUE(runwayWindow);
    tool.reset();
    EXPECT_FALSE(runwayWindow);
}

TEST_F(AirportForm, CancellingAtABadLineEndsTheImportWithTheEarlierPointsKept)
{
    sql("INSERT INTO airport_info(NAME, COMPANY) VALUES ('京南', '总部')");
    QTemporaryDir dir;
    const QString txt = dir.filePath("p.txt");
    {
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1,2,3\nbad\n4,5,6\n");
    }
    paodaoFrm form(nullptr);
    form.cb_airportname->setCurrentText("京南");
    form.le_airstripNumber->setText("09");
    form.connectKeypoints(1);
    clicker.answerBy([](const QString&, const QString& text) { return text.startsWith("第") ? 1 : 0; });
    importFile(form, txt);
    EXPECT_EQ(lastText(), "成功导入关键点信息\n共 1 个");
    ASSERT_EQ(form.keyPointModel()->rowCount(), 1);
    EXPECT_EQ(form.keyPointModel()->data(form.keyPointModel()->index(0, 4)).toString(), "1.00000000");
}

namespace {

// The statements this connection's session has prepared so far.
long preparedStatements(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'") && q.next() ? q.value(1).toLongLong() : -1;
}

} // namespace

TEST_F(AirportForm, ImportedPointsGoOnTopInOneInsertionLastFirstAndCommitWithOnePreparedStatement)
{
    sql("INSERT INTO airport_info(NAME, COMPANY) VALUES ('京南', '总部')");
    QTemporaryDir dir;
    const QString txt = dir.filePath("many.txt");
    const int count = 500;
    {
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Point i is written as i, i + 0.5 and -i, so each value in the table tells which line it
        // came from.
        for (int i = 1; i <= count; ++i)
            f.write(QString("%1,%2,%3\n").arg(i).arg(i + 0.5).arg(-i).toLatin1());
    }
    paodaoFrm form(nullptr);
    form.cb_airportname->setCurrentText("京南");
    form.le_airstripNumber->setText("09");
    form.connectKeypoints(1);
    form.bt_add->click();  // a typed row waiting below the import
    QSqlTableModel* model = form.keyPointModel();
    ASSERT_EQ(model->rowCount(), 1);
    std::vector<int> insertions;
    // Records how many rows each insertion signal announces. A single entry of 500 shows that the
    // import reached the views as one insertion and not as 500.
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { insertions.push_back(last - first + 1); });
    clicker.clear();
    importFile(form, txt);
    EXPECT_EQ(lastText(), QString("成功导入关键点信息\n共 %1 个").arg(count));
    EXPECT_EQ(insertions, std::vector<int>({count}));
    ASSERT_EQ(model->rowCount(), count + 1);
    for (int row : {0, 1, count - 1}) {
        // The last point is on top: row 0 holds point 500, row 1 point 499 and row 499 point 1.
        const int point = count - row;
        EXPECT_EQ(model->data(model->index(row, 2)).toString(), "京南");
        EXPECT_EQ(model->data(model->index(row, 3)).toString(), "09");
        EXPECT_EQ(model->data(model->index(row, 4)).toString(), QString::number(point, 'f', 8)) << row;
        EXPECT_EQ(model->data(model->index(row, 5)).toString(), QString::number(point + 0.5, 'f', 8)) << row;
        EXPECT_EQ(model->data(model->index(row, 6)).toString(), QString::number(-point, 'f', 8)) << row;
    }
    // Row 500 is the row added by hand before the import, still without coordinates.
    EXPECT_TRUE(model->data(model->index(count, 4)).isNull());
    EXPECT_EQ(form.tv_keypoints->model()->data(form.tv_keypoints->model()->index(0, 4)).toString(), "500.00000000");

    // The points share one prepared insert; the typed row has its own.
    const long before = preparedStatements(db);
    form.commitKeyPoints();
    EXPECT_EQ(preparedStatements(db) - before, 2);
    const QStringList rows = sql("SELECT X, Y, Z FROM airstrip_keypoints ORDER BY ID");
    ASSERT_EQ(rows.size(), count + 1);
    // Rows are stored from the top down, so point 500 gets the lowest ID, point 1 comes 500th and
    // the empty typed row last.
    EXPECT_EQ(rows.first(), "500\t500.5\t-500");
    EXPECT_EQ(rows[count - 1], "1\t1.5\t-1");
    EXPECT_EQ(rows.last(), "NULL\tNULL\tNULL");
}

namespace {

// The editor a double click on the cell opens in the view, or null.
QWidget* editCell(QTableView* view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    // visualRect gives a place on the screen only for a cell in view, so the cell is scrolled
    // there before its centre is clicked.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    // An open editor is a direct child of the viewport. Editors from earlier edits may still wait
    // there, hidden, for deletion, so only a visible one counts.
    for (QWidget* w : view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Types into the open editor (all of its text replaced) and confirms.
void typeInto(QWidget* editor, const QString& text)
{
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    // The delegate commits and closes on Return through a queued call, so the events have to be
    // processed before the model shows the new text.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

QStringList comboItems(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// A coordinate edited in the runway form's table: shown and edited whole,
// stored as typed (not rounded to an editor's few decimals).
TEST_F(AirportForm, KeyPointCoordinatesAreEditedWhole)
{
    sql("INSERT INTO airport_info(NAME, COMPANY) VALUES ('京南', '总部');"
        "INSERT INTO airstrip_keypoints(AIRPORT_NAME, AIRSTRIP_NUMBER, X, Y, Z) "
        "VALUES ('京南', '09', '503511.5', '3320530.12345678', '41.25')");
    paodaoFrm form(nullptr);
    form.resize(1200, 700);
    form.show();
    form.cb_airportname->setCurrentText("京南");
    form.le_airstripNumber->setText("09");
    form.connectKeypoints(1);
    ASSERT_EQ(form.keyPointModel()->rowCount(), 1);
    // Column 5 is Y, whose stored value has eight decimals.
    QWidget* editor = editCell(form.tv_keypoints, 0, 5);
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr) << (editor ? editor->metaObject()->className() : "no editor");
    EXPECT_EQ(line->text(), "3320530.12345678");
    // The new value differs in the eighth decimal alone, so rounding anywhere on the way to the
    // table would show.
    typeInto(editor, "3320530.12345679");
    form.commitKeyPoints();
    // FORMAT shows all eight decimals; the commas it puts between thousands are removed before the
    // comparison.
    EXPECT_EQ(sql("SELECT FORMAT(Y, 8, 'C') FROM airstrip_keypoints").replaceInStrings(",", ""),
              QStringList({"3320530.12345679"}));
}

// Editing in place in the airport search form: levels and types from their
// lists (a stored type outside the list kept when nothing is chosen), the
// unit not editable, nothing editable before "编辑"; "确认" stores it.
TEST_F(AirportForm, AirportSearchEditsLevelsAndTypesFromTheirListsInPlace)
{
    sql("INSERT INTO airport_info(NAME, COMPANY, LEVEL, TYPE, ADMINISTRATIVE_AREA) VALUES "
        "('O''Hare', '华北分局', '一级', '民用机场', 'Cook')");
    auto tool = std::make_unique<CSearchInformation>();
    tool->Active();
    auto* form = qobject_cast<searchInfoFrm*>(tool->form());
    ASSERT_TRUE(form);
    form->show();
    // The edits below are made with real mouse and key events, which need the window to be on the
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->showTable(child(form->treeWidget->topLevelItem(0), "华北分局"), 0);
    QTableView* view = form->tv_airportInfo;
    ASSERT_EQ(form->model()->rowCount(), 1);
    EXPECT_FALSE(editCell(view, 0, 2));  // not before "编辑"

    form->bt_revise->click();
    EXPECT_EQ(form->bt_revise->text(), "确认");
    auto* level = qobject_cast<QComboBox*>(editCell(view, 0, 2));
    ASSERT_TRUE(level);
    EXPECT_EQ(comboItems(level), QStringList({"一级", "二级", "三级", "四级"}));
    EXPECT_EQ(level->currentText(), "一级");
    // Two steps down lead from 一级 to 三级, and Return writes the choice to the model.
    QTest::keyClick(level, Qt::Key_Down);
    QTest::keyClick(level, Qt::Key_Down);
    QTest::keyClick(level, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(form->model()->data(form->model()->index(0, 2)).toString(), "三级");

    auto* type = qobject_cast<QComboBox*>(editCell(view, 0, 3));
    ASSERT_TRUE(type);
    EXPECT_EQ(comboItems(type), QStringList({"军用", "民用", "军民混合"}));
    // With nothing chosen, Return writes nothing back, so the stored type is kept although it is
    // not in the list.
    EXPECT_EQ(type->currentIndex(), -1);  // "民用机场" is none of them
    QTest::keyClick(type, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(form->model()->data(form->model()->index(0, 3)).toString(), "民用机场");

    EXPECT_FALSE(editCell(view, 0, 4));  // the unit stays
    QWidget* area = editCell(view, 0, 5);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(area));
    typeInto(area, "Cook County");

    // Both edits are visible in the model but still wait there; the database keeps the old values
    // until "确认".
    EXPECT_EQ(sql("SELECT LEVEL, TYPE, COMPANY, ADMINISTRATIVE_AREA FROM airport_info"),
              QStringList({"一级\t民用机场\t华北分局\tCook"}));
    form->bt_revise->click();
    EXPECT_EQ(form->bt_revise->text(), "编辑");
    EXPECT_EQ(sql("SELECT LEVEL, TYPE, COMPANY, ADMINISTRATIVE_AREA FROM airport_info"),
              QStringList({"三级\t民用机场\t华北分局\tCook County"}));
    EXPECT_FALSE(editCell(view, 0, 2));
    tool->Deactive();
}

// The runway search window's key points: "新增" a row at the top for the
// runway, typed in place; "编辑" stores edits in one transaction, a refused
// one reported and dropped; "删除" the selected rows.
TEST_F(AirportForm, RunwaySearchAddsRevisesAndDeletesKeyPointsInPlace)
{
    sql("INSERT INTO airport_info(NAME, COMPANY) VALUES ('O''Hare', '华北分局');"
        "INSERT INTO airstrip_info(NUMBER, AIRPORTNAME) VALUES ('18L', 'O''Hare'), ('36R', 'O''Hare');"
        "INSERT INTO airstrip_keypoints(NAME, AIRPORT_NAME, AIRSTRIP_NUMBER, X, Y, Z) VALUES "
        "('a', 'O''Hare', '18L', 1, 2, 3), ('b', 'O''Hare', '18L', 4, 5, 6), ('c', 'O''Hare', '36R', 7, 8, 9)");
    e3d::IEngineContext::Instance()->SetCurrentAirport("O'Hare");
    searchPaodaoFrm form(nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.bt_addkeypoints->click();  // no runway's points shown yet: nothing
    EXPECT_FALSE(form.keyPointModel());
    // selectRow also makes the row current, and the current row is what the key-point button goes
    // by.
    form.tv_airstripInfo->selectRow(0);
    form.bt_keypoints->click();
    QSqlTableModel* points = form.keyPointModel();
    ASSERT_TRUE(points);
    ASSERT_EQ(points->rowCount(), 2);

    form.bt_addkeypoints->click();
    points = form.keyPointModel();
    ASSERT_EQ(points->rowCount(), 3);
    EXPECT_EQ(points->data(points->index(0, 2)).toString(), "O'Hare");
    EXPECT_EQ(points->data(points->index(0, 3)).toString(), "18L");
    EXPECT_FALSE(editCell(form.tv_keypoints, 0, 2));  // airport and number stay
    EXPECT_FALSE(editCell(form.tv_keypoints, 0, 3));
    const QStringList typed = {"mid", "116.25", "40.5", "31.25"};
    const int columns[] = {1, 4, 5, 6};
    for (int i = 0; i < 4; ++i) {
        QWidget* editor = editCell(form.tv_keypoints, 0, columns[i]);
        ASSERT_TRUE(editor) << columns[i];
        typeInto(editor, typed[i]);
    }
    QWidget* x = editCell(form.tv_keypoints, 1, 4);  // a stored point revised
    // The new row took position 0, so row 1 is the stored point 'a'.
    ASSERT_TRUE(x);
    typeInto(x, "1.5");
    // Still three stored points: the new row and the revision wait in the model until bt_ok is
    // clicked.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM airstrip_keypoints"), QStringList({"3"}));
    form.bt_ok->click();
    EXPECT_EQ(sql("SELECT NAME, AIRPORT_NAME, AIRSTRIP_NUMBER, X, Y, Z FROM airstrip_keypoints ORDER BY ID"),
              QStringList({"a\tO'Hare\t18L\t1.5\t2\t3", "b\tO'Hare\t18L\t4\t5\t6", "c\tO'Hare\t36R\t7\t8\t9",
                           "mid\tO'Hare\t18L\t116.25\t40.5\t31.25"}));

    // A revision the database refuses: told, the table unchanged, the
    // edit dropped.
    sql("CREATE TRIGGER frozen BEFORE UPDATE ON airstrip_keypoints FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'key points are frozen'");
    const QStringList before = sql("CHECKSUM TABLE airstrip_keypoints");
    // The click on bt_ok replaced the model, so the earlier pointer is no longer valid and is
    // fetched again.
    points = form.keyPointModel();
    ASSERT_EQ(points->rowCount(), 3);
    QWidget* z = editCell(form.tv_keypoints, 0, 6);
    ASSERT_TRUE(z);
    typeInto(z, "99");
    form.bt_ok->click();
    EXPECT_TRUE(lastText().contains("key points are frozen")) << lastText().toStdString();
    EXPECT_EQ(sql("CHECKSUM TABLE airstrip_keypoints"), before);
    // This is again a new model, read from the database after the refusal, so the edit to 99 is
    // gone.
    EXPECT_FALSE(form.keyPointModel()->isDirty());
    sql("DROP TRIGGER frozen");

    // Deleting the selected rows ("b" and "mid"), after the question.
    points = form.keyPointModel();
    form.tv_keypoints->clearSelection();
    for (int row = 0; row < points->rowCount(); ++row) {
        const QString name = points->data(points->index(row, 1)).toString();
        // Selecting one cell is enough, as the form deletes the rows of all selected cells. The
        // flag adds to the selection, so both rows stay selected.
        if (name == "b" || name == "mid")
            form.tv_keypoints->selectionModel()->select(points->index(row, 1), QItemSelectionModel::Select);
    }
    clicker.clear();
    form.bt_delkeypoints->click();
    EXPECT_EQ(lastText(), "确定要删除所选项？");
    // Point 'c' belongs to runway 36R and stays in the database, but this table shows 18L, where
    // 'a' alone is left.
    EXPECT_EQ(sql("SELECT NAME FROM airstrip_keypoints ORDER BY ID"), QStringList({"a", "c"}));
    EXPECT_EQ(form.keyPointModel()->rowCount(), 1);
}
