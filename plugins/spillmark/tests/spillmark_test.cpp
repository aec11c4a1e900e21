// Spillmark's commands beside Lineworks's (both number a command 201) on a
// project of the run's MariaDB under a display, driven through their tool
// buttons: "201 New_MeasureArea" and "201 new pipeline " are two buttons and
// the first makes the survey area through the oilfield window (replacing the
// old one after its question, every time), 202 deletes it, 203 to 205 do
// nothing but toggle their buttons. Rows are read with the mariadb client.
#include "PipelineCommands.h"
#include "SpillmarkCommands.h"

#include "localmariadb.h"
#include "testsupport.h"

#include <engine/MessageCenter.h>

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/OilWindow.h>
#include <patrolcore/ParaSet.h>
#include <patrolcore/PipelineDataSet.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace {

LocalMariaDb* const g_db = LocalMariaDb::environment();

class Spillmark : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        db = LocalMariaDb::databaseFor();
        sql(QString("drop database if exists `%1`; create database `%1` character set utf8mb4;").arg(db), QString());
        IPTRLContext::InitPTRLContext();
        IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
        for (int t : {0, 1, 2})
            dm->CreateDataset(t);
        auto* ds = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
        ASSERT_NE(ds, nullptr);
        ASSERT_TRUE(ds->conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                                     g_db->port()));
        ASSERT_TRUE(ds->connectdb(db.toStdString()));
        m_oldDir = QDir::currentPath();
        const QString dir = suitetest::freshDir("spillmark");
        QDir::setCurrent(dir);
        ASSERT_TRUE(ParaSet::Current()->SetDirpath((dir + "/project").toStdString()));
        oil = spillmark::oilWindow();
        ASSERT_TRUE(oil && oil->OpenProj());

        // The commands as the two entries make them, each with its button.
        for (e3d::ICommand* c : std::initializer_list<e3d::ICommand*>{
                 new CnewMeasureArea, new CdeleteMeasureArea, new CpipeSimulat, new Coildrawarea, new Coildrawpoint,
                 new Cnewpipeline})
            c->createselfUI(&bar, layout);
        m_oldBoxes = ptrl::SetMessageBoxHandler([this](QWidget*, const std::string&, const std::string& text,
                                                       ptrl::MessageType, ptrl::MessageButtonType) {
            asked << QString::fromStdString(text);
            return answer;
        });
        m_oldForm = ptrl::SetNodeDialogHandler([this](QWidget*, int kind, const ptrl::NodeDialogResult&) {
            forms << kind;
            ptrl::NodeDialogResult r;
            r.accepted = !nextName.isEmpty();
            r.name = nextName;
            r.longitude = 116.4;
            r.latitude = 39.9;
            return r;
        });
    }

    void TearDown() override
    {
        ptrl::SetMessageBoxHandler(m_oldBoxes);
        ptrl::SetNodeDialogHandler(m_oldForm);
        e3d::MessageCenter::DestroyAllCommands();
        if (oil)
            oil->clear();
        QDir::setCurrent(m_oldDir);
        sql(QString("drop database if exists `%1`;").arg(db), QString());
    }

    QStringList sql(const QString& statement, const QString& in)
    {
        bool ok = false;
        QString error;
        const QStringList rows = g_db->query(statement, &ok, &error, in);
        EXPECT_TRUE(ok) << error.toStdString();
        return rows;
    }
    QStringList rows(const QString& statement) { return sql(statement, db); }

    // The button of a command (named by its display name).
    QToolButton* button(const std::string& key)
    {
        e3d::ICommand* c = e3d::MessageCenter::getCommandFromName(key);
        return c ? bar.findChild<QToolButton*>(QString::fromStdString(c->Name())) : nullptr;
    }

    QString db;
    OilWindow* oil = nullptr;
    QWidget bar;
    QHBoxLayout* layout = new QHBoxLayout(&bar);
    QStringList asked;
    QList<int> forms;
    int answer = 0;
    QString nextName;

private:
    QString m_oldDir;
    ptrl::MessageBoxHandler m_oldBoxes;
    ptrl::NodeDialogHandler m_oldForm;
};

} // namespace

TEST_F(Spillmark, TheTwo201ButtonsAndTheSurveyAreaTheFirstMakes)
{
    QToolButton* survey = button("201 New_MeasureArea");
    QToolButton* pipeline = button("201 new pipeline ");
    ASSERT_TRUE(survey && pipeline);
    EXPECT_NE(survey, pipeline);
    EXPECT_EQ(survey->text(), "新建测区");
    EXPECT_EQ(pipeline->text(), "新建管段");
    EXPECT_EQ(e3d::MessageCenter::getCommandFromName("201 New_MeasureArea")->CommandType(), "油田管线巡检");

    // A new project: no question, the form, the survey area stored and listed.
    nextName = "测区一";
    survey->click();
    EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
    EXPECT_EQ(forms, QList<int>({28}));
    EXPECT_EQ(rows("select name from surveyarea"), QStringList({"测区一"}));
    EXPECT_TRUE(rows("select name from pipeline").isEmpty());
    EXPECT_FALSE(survey->isChecked());

    // Clicked again: a second whole run, which replaces it.
    nextName = "测区二";
    survey->click();
    EXPECT_EQ(asked, QStringList({"测区数据已存在,是否删除测区再新建?"}));
    EXPECT_EQ(forms, QList<int>({28, 28}));
    EXPECT_EQ(rows("select name from surveyarea"), QStringList({"测区二"}));
    EXPECT_FALSE(survey->isChecked());

    // Declining the question or cancelling the form keeps it; the button is unchecked all the same.
    for (int declined : {1, 0}) {
        asked.clear();
        answer = declined;
        nextName.clear();
        survey->click();
        EXPECT_EQ(asked.size(), 1);
        EXPECT_EQ(rows("select name from surveyarea"), QStringList({"测区二"})) << declined;
        EXPECT_FALSE(survey->isChecked());
    }

    // 202: declined, then agreed.
    QToolButton* remove = button("202 Delete_MeasureArea");
    ASSERT_NE(remove, nullptr);
    asked.clear();
    answer = 1;
    remove->click();
    EXPECT_EQ(asked, QStringList({"是否删除测区?"}));
    EXPECT_EQ(rows("select name from surveyarea"), QStringList({"测区二"}));
    answer = 0;
    remove->click();
    EXPECT_TRUE(rows("select name from surveyarea").isEmpty());
    EXPECT_FALSE(remove->isChecked());
    // Nothing left to delete: nothing asked.
    asked.clear();
    remove->click();
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(Spillmark, TheOtherThreeOnlyToggleTheirButtons)
{
    nextName = "测区一";
    for (const char* key : {"203 Pipeline_Simulat", "204 Draw_AREA", "205 Draw_Point"}) {
        QToolButton* b = button(key);
        ASSERT_NE(b, nullptr) << key;
        b->click();
        EXPECT_TRUE(b->isChecked()) << key;
        b->click();
        EXPECT_FALSE(b->isChecked()) << key;
    }
    EXPECT_EQ(button("203 Pipeline_Simulat")->toolTip(), "仿真出真实管线");
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(forms.isEmpty());
    EXPECT_TRUE(rows("select name from surveyarea").isEmpty());
}
