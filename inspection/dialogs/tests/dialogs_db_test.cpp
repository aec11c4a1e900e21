// The dialogs that reach the database, on the run's MariaDB (each test its
// own database and user): the login and the compared-observation choice.
#include "dialogtesting.h"

#include "patrolcore/InstallInspectionDialogs.h"
#include "patrolcore/ko_login.h"
#include "patrolcore/ko_selectstationitem.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/KoRecords.h>
#include <patrolcore/PipelineDataSet.h>

#include "localmariadb.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace dialogtest;

namespace {

// The server handle shared by the tests below; SetUp checks that it is running before it sends a
// query.
LocalMariaDb* const g_db = LocalMariaDb::environment();

// Gives each test a database and a user of its own, the three datasets and the installed dialog
// hooks. ds is dataset 0, the one that the dialogs reach through the context, so a test can
// prepare or check data on the same connection.
class DialogsDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        db = LocalMariaDb::databaseFor();
        // Derives a short user name from the database name: a hash of 1234567 gives d34567.
        user = "d" + QString::number(qHash(db) % 100000);
        // The quote in the password makes the login prove that it passes special characters
        // unchanged.
        password = "Pw'" + user;
        bool ok = false;
        QString error;
        // Dropping before creating clears what an earlier run may have left behind. The quote in
        // the password is doubled for the SQL literal only; the login uses the plain form.
        g_db->query(QString("drop database if exists `%1`; create database `%1` character set utf8mb4; "
                            "drop user if exists '%2'@'127.0.0.1'; "
                            "create user '%2'@'127.0.0.1' identified by '%3'; "
                            "grant all on `%1`.* to '%2'@'127.0.0.1';")
                        .arg(db, user, QString(password).replace("'", "''")),
                    &ok, &error);
        ASSERT_TRUE(ok) << error.toStdString();
        IPTRLContext::InitPTRLContext();
        IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
        for (int t : {0, 1, 2})
            dm->CreateDataset(t);
        ds = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
        ptrl::InstallInspectionDialogs();
    }

    // A login dialog started on the test server's port.
    ko_login::Presets presets(int port) const
    {
        ko_login::Presets p;
        p.host = "127.0.0.1";
        p.user = user;
        p.password = password;
        p.port = port;
        return p;
    }

    QString db, user, password;
    PipelineDataSet* ds = nullptr;
};

// A wrong password and a closed port must look the same to the user: one box with one text, the
// dialog still open and the password still in its field. A good login closes the dialog without a
// box.
TEST_F(DialogsDb, LoginRefusesAWrongPasswordAndAClosedPortAlikeAndListsDatabasesWhenGood)
{
    struct Case
    {
        const char* what;
        int port;
        QString password;
    } refused[] = {{"wrong password", g_db->port(), password + "x"},
                   {"closed port", int(suitetest::freePort()), password}};
    for (const Case& c : refused) {
        Boxes boxes;
        ko_login::Presets p = presets(c.port);
        p.password = c.password;
        // The dialog takes the presets when it is constructed, so the old ones can go back
        // straight after that, and a later failure can't leave them changed for other tests.
        const ko_login::Presets old = ko_login::SetPresets(p);
        ko_login dlg;
        ko_login::SetPresets(old);
        dlg.show();
        dlg.bt_login->click();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"用户名或密码错误！"}) << c.what;
        EXPECT_TRUE(dlg.isVisible()) << c.what;
        EXPECT_EQ(dlg.le_password->text(), c.password) << c.what;
    }

    Boxes boxes;
    const ko_login::Presets old = ko_login::SetPresets(presets(g_db->port()));
    ko_login dlg;
    ko_login::SetPresets(old);
    dlg.show();
    dlg.bt_login->click();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(dlg.isVisible());
    // Asking the shared dataset, not the dialog, shows that the login left a working connection
    // behind.
    const std::vector<std::string> names = ds->GetDatabases();
    QStringList listed;
    for (const std::string& n : names)
        listed << QString::fromStdString(n);
    EXPECT_TRUE(listed.contains(db)) << listed.join(",").toStdString();
}

// Builds a station with two observations in the database and runs the comparison dialog through
// the installed hook.
TEST_F(DialogsDb, ComparedObservationListsTheStationsDatesInOrder)
{
    ASSERT_TRUE(ds->conncetMySql("127.0.0.1", user.toStdString(), password.toStdString(), g_db->port()));
    ASSERT_TRUE(ds->connectdb(db.toStdString()));
    // pipeline, management, site, station
    int fid = -1;
    Ko_BasicNode chain[] = {Ko_BasicNode("管线"), Ko_BasicNode("管理处"), Ko_BasicNode("站场")};
    // Each node hangs under the one before: fid starts at -1 and then takes the id just inserted.
    // After the loop it holds the id of the site, which becomes the station's parent.
    for (int code = 1; code <= 3; ++code) {
        chain[code - 1].fid = fid;
        ASSERT_TRUE(ds->AddNode(chain[code - 1], code));
        fid = int(ds->mysql->lastInsertID());
    }
    // The quote in the name must survive the insert.
    Ko_Station station("阀室'B");
    station.fid = fid;
    ASSERT_TRUE(ds->AddNode(station, 5));
    station.id = int(ds->mysql->lastInsertID());
    // The later date goes in first, so the order seen in the dialog can't come from the order of
    // insertion.
    for (Ko_Time date : {Ko_Time{2016, 11, 12}, Ko_Time{2016, 3, 5}}) {
        Ko_StationItem it;
        it.fid = station.id;
        it.obdata = date;
        ASSERT_TRUE(ds->AddItem(it, 7));
    }

    QStringList texts;
    QString chosenAtFirst;
    // Registered before the dialog runs, because RunCompareDialog returns only once the dialog has
    // been closed.
    onNextModal<ko_selectstationitem>([&](ko_selectstationitem* d) {
        for (int i = 0; i < d->comboBox_compare->count(); ++i)
            texts << d->comboBox_compare->itemText(i);
        // Read before the handler touches the box, to show that the first row is already the
        // chosen observation.
        chosenAtFirst = QString::fromStdString(d->m_item.obdata.ToString());
        EXPECT_TRUE(d->pushButton_ok->isEnabled());
        d->comboBox_compare->setCurrentIndex(1);
        d->pushButton_ok->click();
    });
    const ptrl::CompareDialogResult r = ptrl::RunCompareDialog(nullptr, 5, station.id, "2016 11 12");
    // The texts carry no padding, so 5 March 2016 is 201635. Sorted as text, 20161112 would come
    // first; this order therefore proves a sort by date.
    EXPECT_EQ(texts, (QStringList{"201635", "20161112"}));
    EXPECT_EQ(chosenAtFirst, QStringLiteral("2016 3 5"));
    EXPECT_TRUE(r.accepted);
    // Row 1 was picked in the handler, so the result must carry its date and not the one chosen at
    // first.
    EXPECT_EQ(r.date, QStringLiteral("2016 11 12"));
}

} // namespace
