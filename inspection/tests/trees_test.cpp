// The project trees on a real MariaDB (each test its own database and
// user) under a display: loading, check boxes, computing through the
// window, names, deleting by id and a dropped connection. The windows'
// boxes and forms are shown on the screen and answered there by clicks and
// keys.
#include "patrolcore/AVWindow.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/InstallInspectionDialogs.h"
#include "patrolcore/OilWindow.h"
#include "patrolcore/ParaSet.h"
#include "patrolcore/StationWindow.h"

#include "boxlook.h"
#include "localmariadb.h"
#include "photolook.h"
#include "screenboxes.h"
#include "screenform.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Initialised before main runs and shared by the tests. SetUp asserts running() before the first
// statement goes through it, so a server that did not start fails each test with why() as the
// reason.
LocalMariaDb* const g_db = LocalMariaDb::environment();
// The quote and the backslash are both special inside an SQL string. A station that is stored,
// found in the tree and quoted in a message under this name shows that it was escaped on the way
// in and came back unchanged.
const char* const kStation = "阀室'A\\";

struct Box
{
    // Held as UTF-8 std::string so that the checks can compare them directly with the Chinese
    // literals.
    std::string title, text;
    QString look;  // its icon and buttons (inspectiontest::shownBoxLook)
};

// Clicks button `answer` (0 "确定", 1 "取消") of every box the windows show
// on the screen and records what each showed.
class Boxes
{
public:
    // The callback captures this, so a Boxes must stay where it was built. It reads the look
    // before it returns the answer, while the box is still on the screen. The answer is fixed for
    // the object's lifetime, so a test that needs another one makes a new Boxes.
    explicit Boxes(int answer = 0)
    {
        m_clicker.answerBy([this, answer](const QString& title, const QString& text) {
            seen.push_back({title.toStdString(), text.toStdString(), inspectiontest::shownBoxLook()});
            return answer;
        });
    }
    // Declared before m_clicker, so it is destroyed after it: the callback cannot append to a
    // vector that has already gone.
    std::vector<Box> seen;

private:
    screenboxes::Clicker m_clicker;
};

// One signal about an observation. Shows and closes share this type so that a single vector keeps
// their relative order; the mode of a close is the int the signal carried, 0 or 1 in these tests.
struct Emitted
{
    int id;
    std::string layer;
    int mode;  // -1: a show
    bool operator==(const Emitted& o) const { return id == o.id && layer == o.layer && mode == o.mode; }
};

// Records the observation layer signals of a window.
class LayerLog
{
public:
    // The lambdas are connected without a receiver object, so Qt would keep calling them for as
    // long as the window lives. The window comes from the context and outlasts the test, which is
    // why the destructor has to disconnect both.
    explicit LayerLog(KoTreeWindow* w)
    {
        m_show = QObject::connect(w, &KoTreeWindow::msg_ShowStationItem, [this](Ko_StationItem& o, std::string l) {
            seen.push_back({o.id, l, -1});
        });
        m_close = QObject::connect(w, &KoTreeWindow::msg_CloseStationItem,
                                   [this](Ko_StationItem& o, std::string l, int m) { seen.push_back({o.id, l, m}); });
    }
    ~LayerLog()
    {
        QObject::disconnect(m_show);
        QObject::disconnect(m_close);
    }
    std::vector<Emitted> seen;

private:
    QMetaObject::Connection m_show, m_close;
};

// The fields the node form shows for a node kind: a station's (table
// code 5) name, coordinates and line, a pipeline's (1) name and line.
const QStringList kStationFields{"lineEdit_stationname", "doubleSpinBox_L", "doubleSpinBox_N", "doubleSpinBox_H",
                                 "lineEdit_linekmz"};
const QStringList kPipelineFields{"lineEdit_stationname", "lineEdit_linekmz"};

// Runs a statement through g_db, not through the connection of the windows under test. The checks
// therefore see what is really stored, and still work after that connection has been killed. Rows
// are joined with line breaks, so a single count reads as "1" and two names as "a\nb". A failed
// statement fails the test but does not stop it.
QString sql(const QString& db, const QString& statement)
{
    bool ok = false;
    QString error;
    const QStringList rows = g_db->query(statement, &ok, &error, db);
    EXPECT_TRUE(ok) << error.toStdString();
    return rows.join('\n');
}

// ds, station and oil are borrowed from the context and must not be deleted here. There is no
// TearDown: each SetUp drops and rebuilds the database and the user, then connects the shared
// dataset to them, so leftovers of an earlier run do not matter.
class Trees : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        db = LocalMariaDb::databaseFor();
        // The remainder keeps the account name to at most six characters, whatever the length of
        // the database name. A hash ending in 04217 gives "u4217".
        user = "u" + QString::number(qHash(db) % 100000);
        // The apostrophe is deliberate test data: it is doubled for the SQL text below, while
        // conncetMySql gets the password as it is.
        const std::string password = "Pw'" + user.toStdString();
        // The three values go to one arg() call, which substitutes them in a single pass, so a
        // percent sign inside a value is not taken for a placeholder. The user is dropped before
        // it is created, which also removes the grants of an earlier run. Its rights cover this
        // one database, triggers included, which a later test needs.
        sql(QString(), QString("drop database if exists `%1`; create database `%1` character set utf8mb4; "
                               "drop user if exists '%2'@'127.0.0.1'; "
                               "create user '%2'@'127.0.0.1' identified by '%3'; "
                               "grant all on `%1`.* to '%2'@'127.0.0.1';")
                           .arg(db, user, QString::fromStdString(password).replace("'", "''")));
        IPTRLContext::InitPTRLContext();
        ptrl::InstallInspectionDialogs(); // the windows' own forms, as globehost shows them
        IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
        // The datasets must exist before dataset 0 is fetched below.
        for (int t : {0, 1, 2})
            dm->CreateDataset(t);
        ds = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
        // Logs in as the account just created, not as the one g_db uses, so the windows work with
        // ordinary rights and the account can be taken away in the middle of a test.
        ASSERT_TRUE(ds->conncetMySql("127.0.0.1", user.toStdString(), password, g_db->port()));
        ASSERT_TRUE(ds->connectdb(db.toStdString()));
        dir = suitetest::freshDir("trees");
        ParaSet* para = ParaSet::Current();
        // ParaSet::Current() is shared between tests, so it is reset before it gets the folder of
        // this one.
        para->Destroy();
        ASSERT_TRUE(para->SetDirpath((dir + "/project").toStdString()));
        station = static_cast<StationWindow*>(IPTRLContext::Instance()->GetStationWindow());
        oil = static_cast<OilWindow*>(IPTRLContext::Instance()->GetOilWindow());
        ASSERT_NE(station, nullptr);
        ASSERT_NE(oil, nullptr);
    }

    // Stores a node under parent fid (-1 for a top-level one) and returns a copy with id, fid and
    // type filled in, ready to be the parent of the next. The id is the connection's last insert
    // id, so it must be read straight after AddNode, before anything else is inserted. The code
    // selects the table, for example 5 for a station and 16 for a special point.
    template <typename T>
    T add(T node, int code, int fid)
    {
        node.fid = fid;
        EXPECT_TRUE(ds->AddNode(node, code));
        node.id = int(ds->mysql->lastInsertID());
        node.type = code;
        return node;
    }

    // Stores an observation (table code 7) of a station. No id is returned; tests look it up by
    // date. The default paths name files that are not expected to exist, which is enough for tests
    // of the tree and is what the missing-file message is tested with.
    void observe(int stationId, Ko_Time date, const std::string& dsm = "/d/x.asc")
    {
        Ko_StationItem it;
        it.fid = stationId;
        it.obdata = date;
        it.dsm.path = dsm;
        it.dom.path = "/d/x.tif";
        ASSERT_TRUE(ds->AddItem(it, 7));
    }

    // pipeline → management → site → station, the observations added out of order.
    Ko_Station buildPipeline(const std::string& projection = "EPSG:32650", const std::string& kmz = std::string())
    {
        // Each add() supplies the id that the next level takes as its fid: codes 1, 2, 3, then 5.
        // The management office and the site are kept in the fixture so that tests can hang
        // siblings beside them.
        Ko_BasicNode pipeline("西气东输");
        pipeline.kmzstr = kmz;
        pipeline = add(pipeline, 1, -1);
        management = add(Ko_BasicNode("管理处"), 2, pipeline.id);
        site = add(Ko_BasicNode("站场"), 3, management.id);
        Ko_Station s(kStation);
        s.projection = projection;
        return add(s, 5, site.id);
    }

    // The pipeline with a station whose two observations differ by a
    // raised block (make_change_fixture.py).
    void buildChangeFixture(Ko_Station& s)
    {
        // The script writes its files into dir and prints a JSON object with the projection, the
        // line file and two surface models, earlier one first. The exit code is checked before
        // parsing, because broken output would parse to an empty object and give empty paths. A
        // failed ASSERT leaves this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        QProcess maker;
        maker.start(suitetest::python(), {suitetest::sourceDir() + "/inspection/tests/make_change_fixture.py", dir});
        ASSERT_TRUE(maker.waitForFinished(120000));
        ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
        const QJsonObject fx = QJsonDocument::fromJson(maker.readAllStandardOutput()).object();
        const QJsonArray dsm = fx["dsm"].toArray();
        s = buildPipeline(fx["projection"].toString().toStdString(), fx["kmz"].toString().toStdString());
        observe(s.id, {2019, 5, 3}, dsm[0].toString().toStdString());
        observe(s.id, {2020, 4, 1}, dsm[1].toString().toStdString());
    }

    // Walks the station tree depth first and returns the first item with this text and kind, or
    // null. It does not look into the oilfield tree, and with two stations of one name it gives
    // whichever comes first; match on storedIdOf() to tell them apart.
    QTreeWidgetItem* find(const QString& text, int kind)
    {
        for (QTreeWidgetItemIterator it(station->tree()); *it; ++it)
            if ((*it)->text(0) == text && (*it)->type() == kind)
                return *it;
        return nullptr;
    }

    // Returns the nth direct child of a kind, counted from 0 among that kind alone. With children
    // of kinds 15, 7, 7 and a call for kind 7, nth 1: the 15 fails the first test and leaves nth
    // untouched, the first 7 lowers nth to 0, and the second 7 is returned.
    static QTreeWidgetItem* child(QTreeWidgetItem* item, int kind, int nth = 0)
    {
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->type() == kind && nth-- == 0)
                return item->child(i);
        return nullptr;
    }

    QString db, user, dir;
    PipelineDataSet* ds = nullptr;
    StationWindow* station = nullptr;
    OilWindow* oil = nullptr;
    // Set by buildPipeline(); their ids mean nothing before it has run.
    Ko_BasicNode management, site;
};

// Lists the direct children in tree order as kind and text. An observation (kind 7) is told by the
// date in its second column, since its first column holds a label. The date is written without
// padding, "2019 5 3", the same form the database stores.
std::vector<std::pair<int, QString>> childKinds(QTreeWidgetItem* item)
{
    std::vector<std::pair<int, QString>> out;
    for (int i = 0; i < item->childCount(); ++i)
        out.emplace_back(item->child(i)->type(), item->child(i)->type() == 7
                                                     ? item->child(i)->data(1, Qt::DisplayRole).toDate().toString("yyyy M d")
                                                     : item->child(i)->text(0));
    return out;
}

TEST_F(Trees, TheTreeListsTheProjectAndItsBoxesEmitTheLayers)
{
    // The later observation is inserted first, so the order checked below can come from the dates
    // and not from the row ids.
    Ko_Station s = buildPipeline();
    observe(s.id, {2020, 4, 1});
    observe(s.id, {2019, 5, 3});
    add(Special_Point("井口"), 16, -1);
    ASSERT_TRUE(station->OpenProj());

    QTreeWidget* tree = station->tree();
    // The two special sets are top-level items of their own, present even when empty: no polygon
    // was stored here.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "西气东输");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "特殊点集");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "特殊面集");
    using K = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(childKinds(tree->topLevelItem(0)), (K{{15, "管线路径"}, {2, "管理处"}}));
    QTreeWidgetItem* m = find("管理处", 2);
    EXPECT_EQ(childKinds(m), (K{{18, "高后果区集"}, {3, "站场"}}));
    QTreeWidgetItem* t = find(kStation, 5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->parent()->text(0), "站场");
    EXPECT_EQ(childKinds(t), (K{{15, "管线路径"}, {7, "2019 5 3"}, {7, "2020 4 1"}}));
    QTreeWidgetItem* first = child(t, 7);
    EXPECT_EQ(childKinds(first), (K{{10, "原始影像"}, {8, "DSM路径"}, {9, "DOM路径"}, {11, "异常信息"}}));
    EXPECT_EQ(childKinds(tree->topLevelItem(1)), (K{{16, "井口"}}));
    {
        Boxes boxes;
        // The fixed set names count as taken, although no record carries them, and the check
        // itself shows the message.
        EXPECT_TRUE(station->isReiterated_node("特殊点集"));
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "特殊点集名称重复！");
    }

    // Looked up by date because the 2019 row was inserted second.
    const int firstId = sql(db, "select id from stationitem where obdata='2019 5 3'").toInt();
    LayerLog log(station);
    const struct { int kind; std::string layer; } cases[] = {{8, "dsm"}, {9, "dom"}, {11, "diff"}};
    for (const auto& c : cases) {
        log.seen.clear();
        // A tick must emit one show and clearing it one close with mode 0. The whole list is
        // compared, so a signal sent twice, or one for a neighbouring layer, also fails.
        child(first, c.kind)->setCheckState(0, Qt::Checked);
        child(first, c.kind)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(log.seen, (std::vector<Emitted>{{firstId, c.layer, -1}, {firstId, c.layer, 0}})) << c.layer;
    }
    // The comparison adds 1 for the expected point and 0 for another.
    int shownPoints = 0;
    auto conn = QObject::connect(station, &KoTreeWindow::msg_ShowSpoint, [&](Special_Point& p) {
        shownPoints += p.name == "井口";
    });
    tree->topLevelItem(1)->child(0)->setCheckState(0, Qt::Checked);
    QObject::disconnect(conn);
    EXPECT_EQ(shownPoints, 1);
}

TEST_F(Trees, ComputingThroughTheWindowFindsTheRaisedBlock)
{
    Ko_Station s;
    ASSERT_NO_FATAL_FAILURE(buildChangeFixture(s));
    ASSERT_TRUE(station->OpenProj());
    QTreeWidgetItem* t = find(kStation, 5);
    ASSERT_NE(t, nullptr);

    LayerLog log(station);
    {
        Boxes boxes;
        // The window's commands act on the item last given to selectStation, so this call has to
        // come before each of them.
        station->selectStation(t, 0);
        station->OnPickDiffbySort();
        // The first computation asks nothing. The question at the end of this test appears because
        // results exist by then.
        EXPECT_TRUE(boxes.seen.empty());
    }
    const int secondId = sql(db, "select id from stationitem where obdata='2020 4 1'").toInt();
    Ko_StationItem second;
    // The result belongs to the later of the two observations, hence the second child of kind 7.
    // The item is read back from the tree, which shows that the tree was updated along with the
    // database.
    ASSERT_TRUE(station->GetStationItemFromTree(child(t, 7, 1), second));
    ASSERT_EQ(second.id, secondId);
    ASSERT_FALSE(second.diff.diffpath.empty());
    QTreeWidgetItem* diffItem = child(child(t, 7, 1), 11);
    EXPECT_EQ(diffItem->text(1).toStdString(), second.diff.diffpath);
    EXPECT_EQ(diffItem->checkState(0), Qt::Checked);
    ASSERT_FALSE(log.seen.empty());
    // Just the last signal is fixed: computing ends by showing the new result. What is emitted
    // before it is left open.
    EXPECT_EQ(log.seen.back(), (Emitted{secondId, "diff", -1}));
    // Reads the patches from the list file. The fixture's single block must come back as one
    // patch, 3.0 high and 36 in area, so noise reported as a second patch would fail here.
    ASSERT_TRUE(second.diff.ReadClassfi());
    ASSERT_EQ(second.diff.diffdatas.size(), 1u);
    EXPECT_NEAR(second.diff.diffdatas[0].meandz, 3.0, 1e-4);
    EXPECT_FLOAT_EQ(second.diff.diffdatas[0].area, 36.0f);

    // The anomaly table opens on the observation from its anomaly layer, and
    // closes from there again.
    auto* table = dynamic_cast<AVWindow*>(IPTRLContext::Instance()->GetAVWindow());
    ASSERT_NE(table, nullptr);
    // The table is opened from the anomaly layer item, not from the observation, so the window has
    // to find the observation the layer belongs to.
    station->selectStation(diffItem, 0);
    station->OnOpenDiffview();
    EXPECT_EQ(table->curdiffdata.diffitem.id, secondId);
    EXPECT_EQ(table->table()->rowCount(), 1);
    station->OnCloseDiffview();
    EXPECT_EQ(table->table()->rowCount(), 0);

    // The report lists the shown observation with its result.
    {
        Boxes boxes;
        station->OutPutReport();
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[1].text, "输出报告完成");
    }
    QFile report(ParaSet::Current()->GetReportDir() + "report.doc");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // The report holds the date with its parts run together: 2020, 4 and 1 give "202041".
    EXPECT_TRUE(report.readAll().contains("202041"));

    // Results exist now: "取消" to the question leaves every layer as it is.
    log.seen.clear();
    {
        Boxes boxes(1);
        station->selectStation(t, 0);
        station->OnPickDiffbySort();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "异常信息已存在，是否重新计算?");
        EXPECT_EQ(boxes.seen[0].look, "question: 确定 取消");
    }
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(diffItem->checkState(0), Qt::Checked);
}

TEST_F(Trees, BadInputIsRefusedWithAMessage)
{
    // A station without projection, names taken or too long.
    Ko_Station s = buildPipeline("");
    observe(s.id, {2019, 5, 3});
    observe(s.id, {2020, 4, 1});
    ASSERT_TRUE(station->OpenProj());
    const QString taken = QString::fromUtf8(kStation);
    // The limit counts characters, not bytes. This character takes three bytes in UTF-8, so the 31
    // refused here are 93 bytes and the 30 accepted further down are 90.
    const struct { QString name; std::string message; } names[] = {
        {taken, std::string(kStation) + "名称重复！"},
        {QString(31, QChar(0x7AD9)), "名称不能超过30个字符！"},
    };
    QTreeWidgetItem* siteItem = find("站场", 3);
    for (const auto& n : names) {
        Boxes boxes;
        inspectiontest::Form form("ko_stationdlg", {{"lineEdit_stationname", n.name}});
        // The selected item is the parent of the new node: a site is selected, so the form must
        // show the fields of a station.
        station->selectStation(siteItem, 0);
        station->OnNewNode();
        ASSERT_EQ(form.shown().size(), 1) << n.message;
        EXPECT_EQ(form.shown()[0].visible, kStationFields);
        ASSERT_EQ(boxes.seen.size(), 1u) << n.message;
        EXPECT_EQ(boxes.seen[0].text, n.message);
        EXPECT_EQ(sql(db, "select count(*) from station"), "1");
    }
    // A name of 30 characters is stored; the item carries the row's id.
    {
        inspectiontest::Form form("ko_stationdlg", {{"lineEdit_stationname", QString(30, QChar(0x7AD9))}});
        station->selectStation(siteItem, 0);
        station->OnNewNode();
        ASSERT_EQ(form.shown().size(), 1);
    }
    QTreeWidgetItem* added = find(QString(30, QChar(0x7AD9)), 5);
    ASSERT_NE(added, nullptr);
    // char_length counts characters, where length would count bytes and find no row with 30.
    EXPECT_EQ(QString::number(KoTreeWindow::storedIdOf(added)),
              sql(db, "select id from station where char_length(name)=30"));

    {
        Boxes boxes;
        station->selectStation(find(kStation, 5), 0);
        // The surface models are missing too, yet one box appears and it is about the projection:
        // that is checked before the files.
        station->OnPickDiffbySort();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "请设置投影信息！");
    }
    {
        // Nothing shown: nothing to compute.
        Boxes boxes;
        station->PickCurrentShowItemsDiff();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "异常信息无法计算！");
    }
    // With a projection, missing surface models are named.
    sql(db, "update station set projection='EPSG:32650'");
    Boxes boxes;
    station->selectStation(find(kStation, 5), 0);
    station->OnPickDiffbySort();
    // Both observations name the same missing file, but the first one found ends the attempt with
    // a single box.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "/d/x.asc不存在！");
}

// A project without a folder gets one under the user's data folder (not a
// Windows drive path taken as a folder name); when its results cannot be
// written there, computing says so in a box.
TEST_F(Trees, TheDefaultFolderIsTheUsersAndAResultThatCannotBeWrittenIsTold)
{
    // The variable belongs to the whole process, so it is put back once both default folders have
    // been checked. If it was unset it comes back empty, which the XDG rules treat alike.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (dir + "/share").toUtf8());
    // Without a project row, OpenProj has to choose a folder and store it. The row is deleted
    // again before the oilfield window opens; otherwise that window would find the folder just
    // stored.
    sql(db, "delete from proj");
    ASSERT_TRUE(station->OpenProj());
    EXPECT_EQ(sql(db, "select dirpath from proj"), dir + "/share/PTRL/longline");
    sql(db, "delete from proj");
    ASSERT_TRUE(oil->OpenProj());
    EXPECT_EQ(sql(db, "select dirpath from proj"), dir + "/share/PTRL/oil");
    qputenv("XDG_DATA_HOME", oldData);

    Ko_Station s;
    ASSERT_NO_FATAL_FAILURE(buildChangeFixture(s));
    // the project folder lies below a file: nothing can be written there
    QFile blocker(dir + "/blocker");
    // A plain file in the middle of the path makes creating the folder fail for any account,
    // including root, which would ignore missing write permission.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    sql(db, QString("update proj set dirpath='%1/blocker/project'").arg(dir));
    ASSERT_TRUE(station->OpenProj());
    Boxes boxes;
    station->selectStation(find(kStation, 5), 0);
    station->OnPickDiffbySort();
    ASSERT_EQ(boxes.seen.size(), 1u);
    // Only the start is compared: the message goes on with the name of the result file below the
    // project folder.
    EXPECT_TRUE(QString::fromStdString(boxes.seen[0].text).startsWith("异常信息保存失败：" + dir + "/blocker/project/"))
        << boxes.seen[0].text;
}

TEST_F(Trees, DeletingAStationClosesItsObservationsAndKeepsItsNamesake)
{
    Ko_Station s = buildPipeline();
    observe(s.id, {2019, 5, 3});
    observe(s.id, {2020, 4, 1});
    // The database holds a station of the same name under another site.
    Ko_BasicNode other = add(Ko_BasicNode("站场二"), 3, management.id);
    Ko_Station twin(kStation);
    twin = add(twin, 5, other.id);
    observe(twin.id, {2021, 1, 1});
    ASSERT_TRUE(station->OpenProj());

    QTreeWidgetItem* t = nullptr;
    // Both stations have the same text, so find() could return the twin. The stored id decides.
    for (QTreeWidgetItemIterator it(station->tree()); *it; ++it)
        if ((*it)->type() == 5 && KoTreeWindow::storedIdOf(*it) == s.id)
            t = *it;
    ASSERT_NE(t, nullptr);
    // Sorted by date, because the closes are expected in the order of the tree.
    const QStringList ids = sql(db, QString("select id from stationitem where fid=%1 order by obdata").arg(s.id)).split('\n');
    LayerLog log(station);
    {
        Boxes boxes;
        station->tree()->clearSelection();
        t->setSelected(true);
        station->selectStation(t, 0);
        station->OnDeleteNode();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "是否删除?");
    }
    // Removing an observation closes its layers in one signal, "all" with mode 1, where clearing a
    // single check box gives the layer's name and mode 0.
    EXPECT_EQ(log.seen, (std::vector<Emitted>{{ids[0].toInt(), "all", 1}, {ids[1].toInt(), "all", 1}}));
    EXPECT_EQ(sql(db, QString("select count(*) from station where id=%1").arg(s.id)), "0");
    EXPECT_EQ(sql(db, QString("select count(*) from stationitem where fid=%1").arg(s.id)), "0");
    EXPECT_EQ(sql(db, QString("select count(*) from station where id=%1").arg(twin.id)), "1");
    EXPECT_EQ(sql(db, QString("select count(*) from stationitem where fid=%1").arg(twin.id)), "1");
    // With the first station gone, the search by name can reach just the twin, and its parent
    // confirms that the right one was kept.
    QTreeWidgetItem* kept = find(kStation, 5);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(KoTreeWindow::storedIdOf(kept), twin.id);
    EXPECT_EQ(kept->parent()->text(0), "站场二");
}

TEST_F(Trees, ADroppedConnectionLeavesTheTreeAsItWas)
{
    Ko_Station s = buildPipeline();
    observe(s.id, {2019, 5, 3});
    ASSERT_TRUE(station->OpenProj());
    auto count = [&] {
        int n = 0;
        for (QTreeWidgetItemIterator it(station->tree()); *it; ++it)
            ++n;
        return n;
    };
    const int before = count();
    // The inspector's account goes and the server drops the connection.
    const QString id = sql(QString(), QString("select id from information_schema.processlist where user='%1'").arg(user));
    sql(QString(), QString("drop user '%1'@'127.0.0.1'; kill connection %2;").arg(user, id));

    Boxes boxes;
    // One message, and the old items stay: the tree may not be emptied before the new data has
    // been read.
    EXPECT_FALSE(station->OpenProj());
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(count(), before);
    boxes.seen.clear();
    QTreeWidgetItem* t = find(kStation, 5);
    ASSERT_NE(t, nullptr);
    station->tree()->clearSelection();
    t->setSelected(true);
    station->selectStation(t, 0);
    station->OnDeleteNode();  // "是否删除?" then the failure
    EXPECT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(count(), before);
    // The row is still there, so removing the item from the tree would have shown a deletion that
    // never happened.
    EXPECT_EQ(sql(db, QString("select count(*) from station where id=%1").arg(s.id)), "1");
}

TEST_F(Trees, ANewPipelineReplacesTheOldOneOnlyOnceItsDialogIsAccepted)
{
    observe(buildPipeline().id, {2019, 5, 3});
    add(Special_Point("井口"), 16, -1);
    ASSERT_TRUE(station->OpenProj());
    // The question box is answered with "确定" but the form with "取消". Agreeing to the deletion must
    // not delete anything until the form is accepted too, so the old line and what hangs on it are
    // still stored below.
    inspectiontest::Form form("ko_stationdlg", {{"lineEdit_stationname", "陕京线"}}, "取消");
    {
        Boxes boxes;
        station->OnNewLine(false);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "管线数据已存在,是否删除管线再新建?");
    }
    ASSERT_EQ(form.shown().size(), 1);
    EXPECT_EQ(form.shown()[0].visible, kPipelineFields);
    EXPECT_EQ(sql(db, "select name from pipeline"), "西气东输");
    EXPECT_EQ(sql(db, "select count(*) from specialpoint"), "1");
    EXPECT_EQ(sql(db, "select count(*) from stationitem"), "1");
    EXPECT_NE(find("西气东输", 1), nullptr);

    // The same form object now accepts. The line file is never created, which does not keep the
    // route from being ticked and its show signal from being sent.
    form.answer({{"lineEdit_stationname", "陕京线"}, {"lineEdit_linekmz", dir + "/line.kml"}});
    std::vector<std::string> shown;
    auto conn = QObject::connect(station, &StationWindow::msg_ShowKMZ, [&](Ko_BasicNode& n) { shown.push_back(n.name); });
    {
        Boxes boxes;
        station->OnNewLine(false);
    }
    QObject::disconnect(conn);
    ASSERT_EQ(form.shown().size(), 2);
    EXPECT_EQ(sql(db, "select name from pipeline"), "陕京线");
    EXPECT_EQ(sql(db, "select count(*) from station"), "0");
    EXPECT_EQ(sql(db, "select count(*) from stationitem"), "0"); // the old station's observation with it
    EXPECT_EQ(sql(db, "select count(*) from specialpoint"), "0");
    QTreeWidgetItem* p = find("陕京线", 1);
    ASSERT_NE(p, nullptr);
    // The first child is the route item; a new pipeline's route is shown at once, and the list
    // below checks that this is signalled a single time.
    EXPECT_EQ(p->child(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(shown, std::vector<std::string>{"陕京线"});
}

TEST_F(Trees, DeletingTheSpecialPointsStopsAtOneThatCannotGo)
{
    observe(buildPipeline().id, {2019, 5, 3});
    for (const char* n : {"甲", "保留", "丙"})
        add(Special_Point(n), 16, -1);
    // The trigger makes the server refuse one row with SQLSTATE 45000, the code for user-defined
    // errors. The points go in id order: the first is deleted, the second is refused, and the
    // third stays although it could have been deleted.
    ds->mysql->execute("create trigger keep_one before delete on specialpoint for each row "
                       "if old.name='保留' then signal sqlstate '45000' set message_text='kept'; end if");
    ASSERT_TRUE(station->OpenProj());
    Boxes boxes;
    EXPECT_FALSE(station->Delete_SpecialPoints());
    EXPECT_EQ(sql(db, "select name from specialpoint order by id"), "保留\n丙");
    using K = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(childKinds(station->GetPoints_TreeItem()), (K{{16, "保留"}, {16, "丙"}}));
    EXPECT_EQ(boxes.seen.size(), 1u);

    // A pipeline the database keeps stays in the tree with its special points.
    ds->mysql->execute("create trigger keep_line before delete on pipeline for each row "
                       "signal sqlstate '45000' set message_text='kept'");
    boxes.seen.clear();
    station->OnDeleteLine(false);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].text, "是否删除管线?");
    EXPECT_NE(find("西气东输", 1), nullptr);
    // Still two, although the trigger would let one of them go: the deletion of a line is undone
    // as a whole when a part of it fails.
    EXPECT_EQ(station->GetPoints_TreeItem()->childCount(), 2);
    // whole or not at all: its station's observation stays with it
    EXPECT_EQ(sql(db, "select count(*) from stationitem"), "1");

    // Writing a record whose row has gone is no success.
    Ko_BasicNode gone("无");
    gone.type = 3;
    gone.id = 999999;
    EXPECT_FALSE(station->UpdateNodeRecord(gone));
}

TEST_F(Trees, ObservationsAreAddedEditedAndDeletedInDateOrder)
{
    Ko_Station s = buildPipeline();
    observe(s.id, {2019, 5, 3});
    ASSERT_TRUE(station->OpenProj());
    // Left empty: adding an observation checks that the file exists, not what it contains.
    QFile asc(dir + "/m.asc");
    ASSERT_TRUE(asc.open(QIODevice::WriteOnly));
    asc.close();
    QTreeWidgetItem* t = find(kStation, 5);
    ASSERT_NE(t, nullptr);
    // (the observation form, not the media one: ko_stationitemdlg)
    inspectiontest::Form form("ko_stationitemdlg");
    using K = std::vector<std::pair<int, QString>>;
    // A missing surface model is refused with its path; an existing one is stored.
    const struct { QString dsm; std::string message; K children; } adds[] = {
        {dir + "/none.asc", (dir + "/none.asc不存在！").toStdString(), K{{15, "管线路径"}, {7, "2019 5 3"}}},
        {dir + "/m.asc", "", K{{15, "管线路径"}, {7, "2018 1 2"}, {7, "2019 5 3"}}},
    };
    for (const auto& a : adds) {
        form.answer({{"dateEdit_time", "2018-01-02"}, {"lineEdit_dsmpath", a.dsm}});
        // Forgets the forms shown so far but keeps the answer just set, so each round can expect
        // exactly one form.
        form.clear();
        Boxes boxes;
        station->selectStation(t, 0);
        station->OnAddStationItem();
        ASSERT_EQ(form.shown().size(), 1);
        // The values are those the form opened with, before the answer is typed: the path refused
        // in the first round must not reappear in the second.
        EXPECT_EQ(form.shown()[0].values["lineEdit_dsmpath"], "");
        EXPECT_EQ(boxes.seen.empty() ? std::string() : boxes.seen[0].text, a.message);
        EXPECT_EQ(childKinds(t), a.children);
    }
    EXPECT_EQ(sql(db, "select dsmpath from stationitem where obdata='2018 1 2'"), dir + "/m.asc");

    // The 2018 observation moves to 2020: closed first, stored, sorted.
    Boxes boxes;
    LayerLog log(station);
    const int id = sql(db, "select id from stationitem where obdata='2018 1 2'").toInt();
    // Only the date is answered, so the path has to survive from the values the form was filled
    // with.
    form.answer({{"dateEdit_time", "2020-04-01"}});
    form.clear();
    station->selectStation(child(t, 7, 0), 0);
    station->OnEditStationItem();
    ASSERT_EQ(form.shown().size(), 1);
    EXPECT_EQ(form.shown()[0].values["dateEdit_time"], "2018-01-02");  // the form starts with the observation
    EXPECT_EQ(form.shown()[0].values["lineEdit_dsmpath"], dir + "/m.asc");
    // The close goes out because the layers on show belong to the observation as it was before the
    // edit.
    EXPECT_EQ(log.seen, (std::vector<Emitted>{{id, "all", 1}}));
    EXPECT_EQ(sql(db, QString("select obdata from stationitem where id=%1").arg(id)), "2020 4 1");
    EXPECT_EQ(childKinds(t), (K{{15, "管线路径"}, {7, "2019 5 3"}, {7, "2020 4 1"}}));

    EXPECT_TRUE(boxes.seen.empty());

    log.seen.clear();
    station->tree()->clearSelection();
    // Both observations are selected while one is the current item. Two closes and an empty table
    // show that deletion follows the selection.
    child(t, 7, 0)->setSelected(true);
    child(t, 7, 1)->setSelected(true);
    station->selectStation(child(t, 7, 1), 0);
    station->OnDeleteStationItem();
    EXPECT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(sql(db, "select count(*) from stationitem"), "0");
    EXPECT_EQ(childKinds(t), (K{{15, "管线路径"}}));
}

TEST_F(Trees, TheOrientationFileIsReadBehindTheProgressDialog)
{
    QFile xml(dir + "/eo.xml");
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    // Two photos in one block, with the camera data given once for both. The photo list must show
    // their paths in file order.
    xml.write("<Block><Width>6000</Width><Height>4000</Height><FocalLength>35</FocalLength><SensorSize>35.9</SensorSize>"
              "<Photo><Id>1</Id><ImagePath>/fly/IMG_1.JPG</ImagePath><Pose><Center><x>5</x><y>4</y><z>100</z>"
              "</Center></Pose></Photo><Photo><Id>2</Id><ImagePath>/fly/IMG_2.JPG</ImagePath><Pose><Center>"
              "<x>6</x><y>4</y><z>100</z></Center></Pose></Photo></Block>");
    xml.close();
    Ko_Station s = buildPipeline();
    Ko_StationItem it;
    it.fid = s.id;
    it.obdata = {2019, 5, 3};
    it.eo.path = (dir + "/eo.xml").toStdString();
    ASSERT_TRUE(ds->AddItem(it, 7));
    ASSERT_TRUE(station->OpenProj());
    station->selectStation(child(find(kStation, 5), 7), 0);
    station->OnGetEoInfo();
    EXPECT_EQ(inspectiontest::shownPhotos(), (QStringList{"/fly/IMG_1.JPG", "/fly/IMG_2.JPG"}));
}

TEST_F(Trees, AnOfficeLeavingTheTreeClosesItsSubtreeInTreeOrder)
{
    Ko_Station s = buildPipeline();
    observe(s.id, {2019, 5, 3});
    Special_Polygon hca = add(Special_Polygon("学校"), 4, management.id);
    Ko_PolygonItem video;
    video.fid = hca.id;
    video.obdata = {2021, 3, 4};
    ASSERT_TRUE(ds->AddItem(video, 12));
    ASSERT_TRUE(station->OpenProj());

    // One list for five different signals, so the order between them is checked and not just the
    // order within each kind.
    std::vector<std::string> seen;
    auto name = [](const std::string& n) { return n; };
    QList<QMetaObject::Connection> c;
    c << QObject::connect(station, &StationWindow::msg_CloseSpolygon,
                          [&](Special_Polygon& p, int m) { seen.push_back("polygon " + name(p.name) + " " + std::to_string(m)); });
    c << QObject::connect(station, &StationWindow::msg_close_polygonitem,
                          [&](Ko_PolygonItem& o, int m) { seen.push_back("video " + o.obdata.ToString() + " " + std::to_string(m)); });
    c << QObject::connect(station, &StationWindow::msg_CloseKMZ,
                          [&](Ko_BasicNode& n, int m) { seen.push_back("line " + n.name + " " + std::to_string(m)); });
    c << QObject::connect(station, &StationWindow::msg_Analysis,
                          [&](Ko_BasicNode& n, bool on) { seen.push_back("analysis " + n.name + (on ? " on" : " off")); });
    c << QObject::connect(station, &KoTreeWindow::msg_CloseStationItem, [&](Ko_StationItem& o, std::string l, int m) {
        seen.push_back("observation " + o.obdata.ToString() + " " + l + " " + std::to_string(m));
    });
    // Mode 1 is handed down to the closes of the whole subtree. The polygon and its video come
    // before the station because the polygon set stands above the sites in the office's children.
    station->SentCloseMSG_HashItem(find("管理处", 2), 1);
    for (const auto& x : c)
        QObject::disconnect(x);
    const std::string st = kStation;
    // The station's line and analysis pair is expected twice, before its observation. The
    // comparison is exact, so a change that sends the pair once will fail here.
    EXPECT_EQ(seen, (std::vector<std::string>{"polygon 学校 1", "video 2021 3 4 1", "line " + st + " 1",
                                              "analysis " + st + " off", "line " + st + " 1",
                                              "analysis " + st + " off", "observation 2019 5 3 all 1"}));
}

TEST_F(Trees, EditingAStationRenamesItAndResetsItsRoute)
{
    buildPipeline();
    ASSERT_TRUE(station->OpenProj());
    QTreeWidgetItem* t = find(kStation, 5);
    ASSERT_NE(t, nullptr);
    // Ticked first, so that the reset after the edit can be seen: the tick stood for the old line
    // file.
    t->child(0)->setCheckState(0, Qt::Checked);
    Boxes boxes;
    {
        inspectiontest::Form form("ko_stationdlg",
                                  {{"lineEdit_stationname", "阀室B"}, {"lineEdit_linekmz", dir + "/b.kml"}});
        station->selectStation(t, 0);
        station->OnEditNode();
        ASSERT_EQ(form.shown().size(), 1);
        EXPECT_EQ(form.shown()[0].visible, kStationFields);
        EXPECT_EQ(form.shown()[0].values["lineEdit_stationname"], QString::fromUtf8(kStation));
    }
    EXPECT_EQ(sql(db, "select concat(name, ' ', kmzstr) from station"), "阀室B " + dir + "/b.kml");
    EXPECT_EQ(t->text(0), "阀室B");
    EXPECT_EQ(t->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(t->child(0)->text(1), dir + "/b.kml");
    // The new name is taken and the old one free again. A taken name brings up a box, so the Boxes
    // made above must still be alive to answer it.
    EXPECT_TRUE(station->isReiterated_node("阀室B"));
    EXPECT_FALSE(station->isReiterated_node(QString::fromUtf8(kStation)));
}

TEST_F(Trees, GetLineReadsTheLineWhateverTheCaseOfItsExtension)
{
    // The file is stored as Line.KML while the record below says Line.kml. On a file system that
    // tells case apart the recorded path does not exist, and GetLine has to find the file all the
    // same.
    QFile kml(dir + "/Line.KML");
    ASSERT_TRUE(kml.open(QIODevice::WriteOnly));
    kml.write("<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark>"
              "<LineString><coordinates>116,40,0 116.5,40,0 117,40,0</coordinates></LineString>"
              "</Placemark></Document></kml>\n");
    kml.close();
    buildPipeline("EPSG:32650", (dir + "/Line.kml").toStdString());
    const std::vector<osg::Vec3d> line = station->GetLine();
    ASSERT_EQ(line.size(), 3u);
    // The last vertex is the last coordinate of the file, so the order is kept; x is the
    // longitude, as KML writes it first.
    EXPECT_DOUBLE_EQ(line.back().x(), 117.0);
}

TEST_F(Trees, TheOilfieldTreeListsAndDeletesItsStations)
{
    Ko_BasicNode area = add(Ko_BasicNode("测区一"), 28, -1);
    add(Ko_OilStation("测站一"), 29, area.id);
    const Ko_OilStation kept = add(Ko_OilStation("测站二"), 29, area.id);
    ASSERT_TRUE(oil->OpenProj());
    QTreeWidget* tree = oil->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    using K = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(childKinds(tree->topLevelItem(0)), (K{{29, "测站一"}, {29, "测站二"}}));
    EXPECT_EQ(tree->topLevelItem(0)->toolTip(0), "测区");

    Boxes boxes;
    QTreeWidgetItem* s = tree->topLevelItem(0)->child(0);
    ASSERT_NE(s, nullptr);
    tree->clearSelection();
    s->setSelected(true);
    oil->selectStation(s, 0);
    oil->OnDeleteNode();
    EXPECT_EQ(sql(db, "select name from oilstation"), "测站二");
    EXPECT_EQ(childKinds(tree->topLevelItem(0)), (K{{29, "测站二"}}));

    // An oilfield station's observation is stored in the shared table and
    // listed under it.
    QFile asc(dir + "/m.asc");
    ASSERT_TRUE(asc.open(QIODevice::WriteOnly));
    asc.close();
    boxes.seen.clear();
    // Fetched again after the deletion: the item s pointed to has left the tree and must not be
    // used any more.
    QTreeWidgetItem* left = tree->topLevelItem(0)->child(0);
    {
        inspectiontest::Form form("ko_stationitemdlg",
                                  {{"dateEdit_time", "2019-05-03"}, {"lineEdit_dsmpath", dir + "/m.asc"}});
        oil->selectStation(left, 0);
        oil->OnAddStationItem();
        ASSERT_EQ(form.shown().size(), 1);
    }
    EXPECT_TRUE(boxes.seen.empty());
    ASSERT_EQ(left->childCount(), 1);
    EXPECT_EQ(left->child(0)->text(0), "测站观测日期");
    // The observation points to the oilfield station by its id, in the same table that holds those
    // of the pipeline stations.
    EXPECT_EQ(sql(db, "select fid from stationitem"), QString::number(kept.id));
    EXPECT_EQ(sql(db, "select concat(obdata, '|', dsmpath) from stationitem"), "2019 5 3|" + dir + "/m.asc");

    // Deleting the station takes its observation with it.
    tree->clearSelection();
    left->setSelected(true);
    oil->selectStation(left, 0);
    oil->OnDeleteNode();
    EXPECT_EQ(sql(db, "select count(*) from oilstation"), "0");
    EXPECT_EQ(sql(db, "select count(*) from stationitem"), "0");
}

} // namespace
