// Dbadmin's three windows under a display, with the run's MariaDB's
// databases and accounts listed and a new account typed in: each text shows
// whole. (What the dialogs do, their boxes answered by clicks, is tested in
// globehost: dbadmin_e2e_test and inspection_plugins_e2e_test.)
#include "ko_managedbdlg.h"
#include "ko_manageuserdlg.h"
#include "ko_newuserdlg.h"

#include "localmariadb.h"
#include "testsupport.h"
#include "windowlook.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/PipelineDataSet.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QStandardItemModel>

namespace {

LocalMariaDb* const g_db = LocalMariaDb::environment();

class Dbadmin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        IPTRLContext::InitPTRLContext();
        IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
        for (int t : {0, 1, 2})
            dm->CreateDataset(t);
        ds = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
        ASSERT_TRUE(ds->conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                                     g_db->port()));
        // A project without a folder gets one below the current folder.
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(suitetest::freshDir("dbadmin"));
    }
    void TearDown() override { QDir::setCurrent(m_oldDir); }
    PipelineDataSet* ds = nullptr;

private:
    QString m_oldDir;
};

} // namespace

// The three windows as the user meets them, with the server's databases and
// accounts listed and a new account typed in: each text shows whole.
TEST_F(Dbadmin, ItsWindowsShowTheirTextsWhole)
{
    ko_managedbdlg databases;
    ASSERT_GT(databases.comboBox_bds->count(), 0);
    databases.comboBox_bds->setCurrentIndex(0);
    ko_manageuserdlg accounts;
    ASSERT_GT(accounts.m_model->rowCount(), 0);
    EXPECT_FALSE(accounts.m_model->item(0, 0)->text().isEmpty());
    ko_newuserdlg account(nullptr);
    account.lineEdit_user->setText("inspector");
    account.lineEdit_password->setText("secret");
    account.lineEdit_repassword->setText("secret");
    for (const auto& w : {std::make_pair(static_cast<QWidget*>(&databases), QString("dbadmin-databases")),
                          std::make_pair(static_cast<QWidget*>(&accounts), QString("dbadmin-accounts")),
                          std::make_pair(static_cast<QWidget*>(&account), QString("dbadmin-newaccount"))}) {
        w.first->show();
        ASSERT_TRUE(suitetest::waitUntil([&] { return w.first->isVisible(); }));
        EXPECT_EQ(windowlook::clippedTexts(w.first), QStringList()) << w.second.toStdString();
        windowlook::shot(w.first, w.second);
        w.first->hide();
    }
}
