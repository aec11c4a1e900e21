// The inspection dialogs under a display, without a database: the node
// form's fields by kind, the observation form's neighbour files, the
// parameter dialog's write-back and scene events, the small dialogs through
// the installed hooks, and that no text of the larger forms is clipped.
#define QTEST_QPA_MOUSE_HANDLING  // presses reach QApplication::mouseButtons()
#include "dialogtesting.h"

#include "patrolcore/InstallInspectionDialogs.h"
#include "patrolcore/ko_eoinfodlg.h"
#include "patrolcore/ko_linepathdlg.h"
#include "patrolcore/ko_login.h"
#include "patrolcore/ko_polygonitemdlg.h"
#include "patrolcore/ko_ptrlparadlg.h"
#include "patrolcore/ko_selectstationitem.h"
#include "patrolcore/ko_setdiffattri.h"
#include "patrolcore/ko_setlocallayfilter.h"
#include "patrolcore/ko_stationdlg.h"
#include "patrolcore/ko_stationitemdlg.h"

#include <patrolcore/AVWindow.h>
#include <patrolcore/IPTRLContext.h>
#include <patrolcore/KoRecords.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/ParaSet.h>
#include <patrolcore/ko_progressDlg.h>

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QUrl>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <QMenu>
#include <QtTest/QTest>

using namespace dialogtest;

namespace {

// The URLs the desktop would have opened.
class UrlLog : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The desktop services call this slot by name, which is why the class needs Q_OBJECT and the
    // moc include at the end.
    void open(const QUrl& url) { urls << url; }
};

// Sets up the context, the datasets and the hooks for tests without a database. The context and
// the parameter set are shared by the whole process, so each test starts by resetting the
// parameters and emptying the map of loaded observations. The widget main stands in for the
// program's main window and is the parent under which the parameter dialog is found.
class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IPTRLContext::InitPTRLContext();
        IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
        for (int t : {0, 1, 2})
            dm->CreateDataset(t);
        IPTRLContext::Instance()->SetMainWidget(&main);
        ParaSet::Current()->Destroy();
        scene()->getDiffMap().clear();
        ptrl::InstallInspectionDialogs();
    }
    void TearDown() override
    {
        // The context outlives the fixture, so it must let go of the observations and of the
        // pointer to main before main is destroyed.
        scene()->getDiffMap().clear();
        IPTRLContext::Instance()->SetMainWidget(nullptr);
    }
    static OsgDataSet* scene()
    {
        return dynamic_cast<OsgDataSet*>(IPTRLContext::Instance()->GetDatasetManager()->GetDataset(2));
    }
    // The parameter dialog as ParaSet::OnSetPara shows it.
    ko_ptrlparadlg* openParameters()
    {
        ParaSet::Current()->OnSetPara();
        // Searching under main gives the same dialog on each opening, which several tests check.
        // It gives null if none was made.
        return main.findChild<ko_ptrlparadlg*>();
    }
    QWidget main;
};

// Creates an empty file. A failed assertion leaves only this helper; the calling test runs on.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// ---------------------------------------------------------------- node form

TEST_F(Dialogs, NodeFormShowsTheFieldsOfEachKind)
{
    // One row per kind with the three groups that must remain. The kinds from 2 on in the list
    // have no rule of their own and keep the coordinates alone.
    struct Case
    {
        int kind;
        bool coordinates, attribute, linePath;
    } cases[] = {{1, false, false, true},   {4, true, true, false},    {5, true, false, true},
                 {28, false, false, false}, {-1, false, false, false}, {2, true, false, false},
                 {3, true, false, false},   {16, true, false, false},  {17, true, false, false},
                 {29, true, false, false},  {6, true, false, false}};
    for (const Case& c : cases) {
        // A new form for each kind, because B_SetEnable hides widgets and never brings them back.
        ko_stationdlg dlg;
        dlg.B_SetEnable(c.kind);
        // The form is never shown, so isVisible would be false for each widget; isHidden tells
        // whether hide was called on it.
        for (QWidget* w : {(QWidget*)dlg.label_2, (QWidget*)dlg.doubleSpinBox_L, (QWidget*)dlg.label_3,
                           (QWidget*)dlg.doubleSpinBox_N, (QWidget*)dlg.label_4, (QWidget*)dlg.doubleSpinBox_H})
            EXPECT_EQ(!w->isHidden(), c.coordinates) << "kind " << c.kind << " " << w->objectName().toStdString();
        for (QWidget* w : {(QWidget*)dlg.label_5, (QWidget*)dlg.comboBox_polygon_attri})
            EXPECT_EQ(!w->isHidden(), c.attribute) << "kind " << c.kind << " " << w->objectName().toStdString();
        for (QWidget* w : {(QWidget*)dlg.label_6, (QWidget*)dlg.lineEdit_linekmz, (QWidget*)dlg.pushButton_linekmz})
            EXPECT_EQ(!w->isHidden(), c.linePath) << "kind " << c.kind << " " << w->objectName().toStdString();
        EXPECT_FALSE(dlg.lineEdit_stationname->isHidden());
        EXPECT_FALSE(dlg.pushButton_OK->isHidden());
    }
}

// Sends values beyond the ranges through the node form and accepts them untouched. What comes back
// must be what the fields held, not what was passed in.
TEST_F(Dialogs, NodeFormReturnsClampedValuesAndThePolygonsOwnAttribute)
{
    onNextModal<ko_stationdlg>([](ko_stationdlg* d) {
        // The ten presets are there, with the last at index 9, although the attribute passed in
        // below is none of them.
        EXPECT_EQ(d->comboBox_polygon_attri->count(), 10);
        EXPECT_EQ(d->comboBox_polygon_attri->itemText(9), QStringLiteral("广场"));
        d->pushButton_OK->click();
    });
    ptrl::NodeDialogResult init;
    init.name = QStringLiteral("河'道");
    init.longitude = 500;  // beyond the field's range
    init.latitude = 30.123456789012;
    init.height = -20000;
    init.attribute = QStringLiteral("自定的");
    ptrl::NodeDialogResult r = ptrl::RunNodeDialog(nullptr, 4, init);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.name, init.name);
    EXPECT_DOUBLE_EQ(r.longitude, 360);
    // The tolerance is tight enough to prove the rounding: the value passed in differs from the
    // expected one by 1.2e-11, twelve times the 1e-12 allowed.
    EXPECT_NEAR(r.latitude, 30.1234567890, 1e-12);
    EXPECT_DOUBLE_EQ(r.height, -9999);
    EXPECT_EQ(r.attribute, QStringLiteral("自定的"));

    // Another kind keeps no attribute; the title bar's close is a cancel.
    onNextModal<ko_stationdlg>([](ko_stationdlg* d) { d->m_titleBar->signalButtonCloseClicked(); });
    // Kind 5 gets the same init, attribute included, so the empty attribute below shows that it
    // was dropped for this kind.
    r = ptrl::RunNodeDialog(nullptr, 5, init);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.attribute, QString());
}

// --------------------------------------------------------- observation form

TEST_F(Dialogs, ObservationFormFillsTheNeighbourFiles)
{
    const QString dir = suitetest::freshDir("neighbours");
    // Two *.tif files test the choice by name. The files are empty, so the form must also accept
    // files that hold no data.
    for (const char* f : {"a.asc", "b.xml", "c.tif", "d.tif", "e.TIF"})
        touch(dir + "/" + f);
    FileAnswer answer(dir + "/a.asc");
    onNextModal<ko_stationitemdlg>([](ko_stationitemdlg* d) {
        // Only the DSM is chosen by hand; the other two paths have to come from its folder.
        d->pushButton_dsm->click();
        d->pushButton_OK->click();
    });
    const ptrl::ObservationDialogResult r = ptrl::RunObservationDialog(nullptr, false, {});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.dsmPath, dir + "/a.asc");
    EXPECT_EQ(r.eoPath, dir + "/b.xml");
    EXPECT_EQ(r.domPath, dir + "/c.tif");  // the first in name order
    EXPECT_EQ(r.date, QDate::currentDate());
    // The file dialog was asked once, so the neighbours were filled in without further questions.
    // The record joins caption and filter with a bar.
    ASSERT_EQ(answer.asked().size(), 1);
    EXPECT_EQ(answer.asked()[0], QStringLiteral("打开DSM|*.asc"));
}

// Choosing a DOM fills the empty DSM field, while the eo field keeps its path from another folder
// although b.xml lies beside the chosen file.
TEST_F(Dialogs, ObservationFormKeepsAFieldThatHoldsText)
{
    const QString dir = suitetest::freshDir("kept");
    for (const char* f : {"a.asc", "b.xml", "c.tif"})
        touch(dir + "/" + f);
    FileAnswer answer(dir + "/c.tif");
    ko_stationitemdlg dlg;
    Ko_StationItem old;
    old.obdata = Ko_Time{2016, 3, 5};
    // The path need not exist: OnOK passes it on and doesn't read it.
    old.eo.path = "/elsewhere/eo.xml";
    dlg.initDlg(&old);
    dlg.pushButton_dom->click();
    dlg.OnOK();
    EXPECT_EQ(dlg.m_result, 1);
    EXPECT_EQ(dlg.m_item.eo.path, "/elsewhere/eo.xml");
    EXPECT_EQ(QString::fromStdString(dlg.m_item.dsm.path), dir + "/a.asc");
    EXPECT_EQ(QString::fromStdString(dlg.m_item.dom.path), dir + "/c.tif");
    // The date comes from the observation given to initDlg, not from today's default.
    EXPECT_TRUE(dlg.m_item.obdata == (Ko_Time{2016, 3, 5}));
    // initDlg doesn't take over the id, so the result still has the default.
    EXPECT_EQ(dlg.m_item.id, -1);
}

// Checks that the record leaving the form holds the data of both files and not just their paths.
TEST_F(Dialogs, ObservationFormReadsTheSurfaceModelAndTheOrthophotoOnOk)
{
    // A 3 x 2 surface model and a 4 x 3 orthophoto with its world file.
    const QString dir = suitetest::freshDir("observation-data");
    QFile asc(dir + "/dsm.asc");
    ASSERT_TRUE(asc.open(QIODevice::WriteOnly));
    // Two rows of three cells, written from the top. Cells of 0.5 put the upper edge at 4400000 +
    // 2 x 0.5 = 4400001.
    asc.write("ncols 3\nnrows 2\nxllcorner 500000\nyllcorner 4400000\ncellsize 0.5\nNODATA_value -9999\n"
              "1 2 3\n4 5 6\n");
    asc.close();
    // Needs the gdal_create command on the machine; the next line stops the test if no picture was
    // made.
    suitetest::commandOutput(QString("gdal_create -of GTiff -outsize 4 3 -bands 3 -ot Byte '%1/dom.tif'").arg(dir));
    ASSERT_TRUE(QFile::exists(dir + "/dom.tif"));
    QFile tfw(dir + "/dom.tfw");
    ASSERT_TRUE(tfw.open(QIODevice::WriteOnly));
    // Pixel width, two rotations, negative pixel height, then the centre of the upper left pixel.
    // That centre is half a pixel in from the corner: 500000 + 0.25 and 4400001 - 0.25.
    tfw.write("0.5\n0\n0\n-0.5\n500000.25\n4400000.75\n");
    tfw.close();

    ko_stationitemdlg dlg;
    // Setting the text is enough, since the change signal carries the path into the record that
    // the worker reads from.
    dlg.lineEdit_dsmpath->setText(dir + "/dsm.asc");
    dlg.lineEdit_dompath->setText(dir + "/dom.tif");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_result, 1);
    EXPECT_TRUE(dlg.m_item.dsm.loaded);
    // The values are kept in file order, row after row, and the largest of them is maxz.
    EXPECT_EQ(dlg.m_item.dsm.values, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_DOUBLE_EQ(dlg.m_item.dsm.maxz, 6);
    EXPECT_TRUE(dlg.m_item.dom.loaded);
    EXPECT_EQ(dlg.m_item.dom.width, 4);
    EXPECT_EQ(dlg.m_item.dom.height, 3);
    // x0 is the fifth number of the world file taken as it stands, with no shift to the pixel's
    // corner.
    EXPECT_DOUBLE_EQ(dlg.m_item.dom.x0, 500000.25);
}

// The second argument, true, selects the media form, which has a single path. That path comes back
// in dsmPath.
TEST_F(Dialogs, MediaObservationReturnsDateAndPath)
{
    // An empty answer plays a cancelled file dialog. The braces matter: with round brackets this
    // line would declare a function.
    FileAnswer cancelled{QString()};
    onNextModal<ko_polygonitemdlg>([](ko_polygonitemdlg* d) {
        d->lineEdit_mediapath->setText("/v/typed.mp4");
        d->pushButton_media->click();  // cancelled: the typed path stays
        d->pushButton_OK->click();
    });
    ptrl::ObservationDialogResult init;
    init.date = QDate(2020, 1, 2);
    const ptrl::ObservationDialogResult r = ptrl::RunObservationDialog(nullptr, true, init);
    EXPECT_TRUE(r.accepted);
    // The date passed in must win over today's.
    EXPECT_EQ(r.date, QDate(2020, 1, 2));
    EXPECT_EQ(r.dsmPath, QStringLiteral("/v/typed.mp4"));
}

// --------------------------------------------------------- parameter dialog

TEST_F(Dialogs, LabelsOnSendOneEventPerLoadedObservation)
{
    std::vector<void*> shown;
    std::vector<std::string> commands;
    // Records each scene command with its object. The handler is shared by the whole process and
    // this one refers to local variables, so the old one is put back at the end.
    ptrl::SceneEventHandler old = ptrl::SetSceneEventHandler([&](const std::string& c, const std::string& a, void* o) {
        EXPECT_EQ(a, "");
        commands.push_back(c);
        shown.push_back(o);
    });
    // One group per observation, to be able to tell from the object pointer which observation an
    // event was for.
    std::vector<GroupRef> groups{new osg::Group, new osg::Group, new osg::Group};
    for (int i = 0; i < 3; ++i) {
        Ko_StationItem item;
        item.id = 10 + i;
        scene()->addDiffMap(DiffKey{{item.id, groups[size_t(i)]}}, item);
    }
    Boxes boxes;
    ko_ptrlparadlg* dlg = openParameters();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    // The dialog opens on the display page, whose index is set at the end of buildForm.
    EXPECT_EQ(dlg->tabWidget->currentIndex(), 2);
    dlg->checkBox_showlable->setChecked(true);
    dlg->pushButton_ok->click();
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_EQ(commands.size(), 3u);
    // One event for each observation, in the order of ids 10, 11, 12, and each with its own group.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(commands[size_t(i)], "ShowDiffLable");
        EXPECT_EQ(shown[size_t(i)], groups[size_t(i)].get());
    }
    EXPECT_TRUE(ParaSet::Current()->para.showLable);

    // Again without switching: nothing, even for anomalies loaded since.
    Ko_StationItem later;
    // This observation is loaded while the labels are already on. Pressing 确定 with the box
    // unchanged must send nothing, since only a switch sends events.
    later.id = 20;
    scene()->addDiffMap(DiffKey{{later.id, new osg::Group}}, later);
    commands.clear();
    // The second opening must reuse the first dialog instead of making another.
    ASSERT_EQ(openParameters(), dlg);
    dlg->pushButton_ok->click();
    EXPECT_TRUE(commands.empty());
    // Off again: one hide per observation, four now.
    openParameters();
    dlg->checkBox_showlable->setChecked(false);
    dlg->pushButton_ok->click();
    // Three observations from the start and the one with id 20 make four.
    EXPECT_EQ(commands, std::vector<std::string>(4, "HideDiffLable"));
    EXPECT_TRUE(boxes.texts.empty());
    ptrl::SetSceneEventHandler(old);
}

// Masking must follow a change of display style or buffer radius, cover each loaded observation,
// and not stop at one whose list file is gone.
TEST_F(Dialogs, ADisplayChangeMasksEveryLoadedObservation)
{
    auto* table = dynamic_cast<AVWindow*>(IPTRLContext::Instance()->GetAVWindow());
    ASSERT_NE(table, nullptr);
    std::vector<int> masked;  // observation ids, once per call (its "show" half)
    const QMetaObject::Connection c = QObject::connect(
        table, QOverload<std::vector<SdiffData>&, Ko_StationItem&, int>::of(&AVWindow::msg_MaskDiff),
        [&](std::vector<SdiffData>&, Ko_StationItem& item, int show) {
            // Counting only the calls with show equal to 1 leaves one entry per observation.
            if (show == 1)
                masked.push_back(item.id);
        });
    // The third observation's list file was deleted after its anomalies
    // were loaded.
    const QString gone = suitetest::freshDir("masked") + "/33.classfi";
    for (int id : {31, 32, 33}) {
        Ko_StationItem item;
        item.id = id;
        // Only 33 gets a path. The folder was just made and holds no such file, so this
        // observation stands for the deleted list.
        if (id == 33)
            item.diff.classdiffpath = gone.toStdString();
        scene()->addDiffMap(DiffKey{{id, new osg::Group}}, item);
    }
    Boxes boxes;
    // A known starting style, set before the opening, so that choosing index 2 later is certain to
    // be a change.
    ParaSet::Current()->para.showDiffStyle = 1;
    ko_ptrlparadlg* dlg = openParameters();
    ASSERT_NE(dlg, nullptr);
    dlg->pushButton_ok->click();  // nothing changed: no masking
    EXPECT_TRUE(masked.empty());
    EXPECT_TRUE(boxes.texts.empty());

    openParameters();
    dlg->comboBox_showdiffstyle->setCurrentIndex(2);
    // Style 2 takes no radius from the user: the slider is greyed out as soon as the style is
    // chosen, before 确定.
    EXPECT_FALSE(dlg->horizontalSlider_showbuffer->isEnabled());
    dlg->pushButton_ok->click();
    // All three are masked, 33 among them; its missing file costs one message and doesn't break
    // off the loop.
    EXPECT_EQ(masked, (std::vector<int>{31, 32, 33}));
    EXPECT_EQ(ParaSet::Current()->para.showDiffStyle, 2);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"异常信息文件不存在：\n" + gone.toStdString()});

    masked.clear();
    openParameters();
    // The style is still 2 and the slider still disabled, which stops the user but not a call to
    // setValue.
    dlg->horizontalSlider_showbuffer->setValue(250);  // the radius alone re-masks too
    dlg->pushButton_ok->click();
    EXPECT_EQ(masked, (std::vector<int>{31, 32, 33}));
    EXPECT_EQ(ParaSet::Current()->para.bufferValue, 250);
    // The table belongs to the context and outlives this test, while the connected function refers
    // to the local list, so the link must be cut here.
    QObject::disconnect(c);
}

// The dialog is kept between openings, so it has to reload its fields each time. The test opens it
// for one project, then for another, and checks what 确定 and 取消 write back.
TEST_F(Dialogs, ParameterDialogReadsTheOpenProjectOnEveryOpening)
{
    Boxes boxes;
    ParaSet* set = ParaSet::Current();
    set->projDir = "/projects/first";
    set->para.strfly = "甲单位";
    set->para.bufferValue = 800;  // beyond the slider
    set->para.area = 150;         // beyond the spin box
    set->para.showDiffStyle = 2;
    ko_ptrlparadlg* dlg = openParameters();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->lineEdit_strfly->text(), QStringLiteral("甲单位"));
    // The slider cuts 800 to its upper end of 500, and the label beside it must show the same
    // number.
    EXPECT_EQ(dlg->horizontalSlider_showbuffer->value(), 500);
    EXPECT_EQ(dlg->label_buffervaule->text(), QStringLiteral("500"));
    // With style 2 loaded, the slider must be off from the start and not only after the user
    // changes the style.
    EXPECT_FALSE(dlg->horizontalSlider_showbuffer->isEnabled());
    dlg->lineEdit_strfly->setText("edited, then cancelled");
    dlg->pushButton_cancle->click();
    // The edit stayed in the field, so cancelling leaves the parameter set alone.
    EXPECT_EQ(set->para.strfly, "甲单位");

    // Another project is opened: the next opening shows it, and 确定 stores
    // no folder (none was chosen), so no database call and no box.
    set->Destroy();
    set->projDir = "/projects/second";
    set->para.strfly = "乙单位";
    set->para.bufferValue = 800;
    set->para.area = 150;
    // The same dialog object comes back, still holding the cancelled edit until the reload
    // replaces it.
    ASSERT_EQ(openParameters(), dlg);
    EXPECT_EQ(dlg->lineEdit_strfly->text(), QStringLiteral("乙单位"));
    EXPECT_EQ(dlg->lineEdit_dir->text(), QStringLiteral("/projects/second"));
    // Text typed into the folder field is ignored; the folder counts only when it was picked with
    // the browse button.
    dlg->lineEdit_dir->setText("/typed/is/not/read");
    dlg->pushButton_ok->click();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(set->projDir, QStringLiteral("/projects/second"));
    EXPECT_EQ(set->para.strfly, "乙单位");
    // Accepting writes the field values back, so the limits of the controls reach the parameter
    // set: 800 has become 500 and 150 has become 99.99.
    EXPECT_EQ(set->para.bufferValue, 500);
    EXPECT_FLOAT_EQ(set->para.area, 99.99f);

    // A chosen folder goes to the database; without a connection that
    // fails, is told, and the parameter set keeps its folder.
    const QString chosen = suitetest::freshDir("chosen");
    // Supplies the answer to the folder dialog that the browse button opens.
    FolderAnswer folder(chosen);
    openParameters();
    dlg->pushButton_opendir->click();
    EXPECT_EQ(dlg->lineEdit_dir->text(), chosen);
    dlg->pushButton_ok->click();
    // Must be an assertion, because back() on an empty list is undefined.
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back(), "临时文件存储目录设置失败！");
    // The folder is stored in the set only when the database has taken it, so after the failure
    // the old one stands.
    EXPECT_EQ(set->projDir, QStringLiteral("/projects/second"));
}

// ------------------------------------------------------------ small dialogs

TEST_F(Dialogs, ComparedObservationOffersNothingWithoutObservations)
{
    // Without a database the station can't be read. The dialog must then stay empty and refuse to
    // be accepted.
    Boxes boxes;
    ko_selectstationitem dlg;
    Ko_StationItem orphan;  // no station can be read
    dlg.initDlg(orphan);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"请先链接数据库！"});  // the station cannot be read
    EXPECT_EQ(dlg.comboBox_compare->count(), 0);
    EXPECT_FALSE(dlg.pushButton_ok->isEnabled());
    // Calls the slot directly, since a click on the disabled button would do nothing. The slot has
    // its own check for an empty list.
    dlg.OnClickedOK();
    EXPECT_EQ(dlg.m_result, 0);
}

// Runs the four combinations of the two boxes through the installed hook.
TEST_F(Dialogs, LayerSuffixesByTickedBoxes)
{
    struct Case
    {
        bool tif, jpg;
        QStringList patterns;
    } cases[] = {{true, false, {"*.tif", "*.TIFF"}},
                 {true, true, {"*.tif", "*.TIFF", "*.jpg", "*.JPG"}},
                 {false, true, {"*.jpg", "*.JPG"}},
                 {false, false, {}}};
    for (const Case& c : cases) {
        onNextModal<ko_setlocallayfilter>([c](ko_setlocallayfilter* d) {
            // Both boxes are set each time because tif starts ticked; leaving it alone would spoil
            // the rows that need it off.
            d->checkBox_tif->setChecked(c.tif);
            d->checkBox_jpg->setChecked(c.jpg);
            d->pushButton_OK->click();
        });
        const ptrl::LayerFilterResult r = ptrl::RunLayerFilterDialog(nullptr);
        // Also holds for the last row: no box ticked is an accepted answer with an empty list.
        EXPECT_EQ(r.accepted, 1);
        EXPECT_EQ(r.suffixes, c.patterns);
    }
}

// Neither form checks or trims what it is given, and an empty attribute is a valid answer. A close
// from the title bar is a cancel, even after text was typed.
TEST_F(Dialogs, AttributeAndPathComeBackAsEntered)
{
    onNextModal<ko_setdiffattri>([](ko_setdiffattri* d) { d->pushButton_OK->click(); });
    ptrl::DiffAttributeResult a = ptrl::RunDiffAttributeDialog();
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.text, QString());
    onNextModal<ko_setdiffattri>([](ko_setdiffattri* d) {
        d->lineEdit_diffattri->setText("  裂缝 ");
        d->m_titleBar->signalButtonCloseClicked();
    });
    a = ptrl::RunDiffAttributeDialog();
    EXPECT_FALSE(a.accepted);

    FileAnswer cancelled{QString()};
    onNextModal<ko_linepathdlg>([](ko_linepathdlg* d) {
        // The file dialog is cancelled, so the path passed in must still be there when the form is
        // accepted.
        d->pushButton_open->click();
        d->pushButton_OK->click();
    });
    const ptrl::PathDialogResult p = ptrl::RunPathDialog(nullptr, "/lines/a.kmz");
    EXPECT_TRUE(p.accepted);
    EXPECT_EQ(p.path, QStringLiteral("/lines/a.kmz"));
    EXPECT_EQ(cancelled.asked(), QStringList{QStringLiteral("打开管线文件|Shape File(*.kml *.kmz *.KML *.KMZ)")});
    onNextModal<ko_linepathdlg>([](ko_linepathdlg* d) {
        d->lineEdit_linepath->setText("/typed/any.ext");
        d->pushButton_OK->click();
    });
    // A typed path is returned whatever its suffix, as the filter applies to the file dialog only.
    EXPECT_EQ(ptrl::RunPathDialog(nullptr, "/lines/a.kmz").path, QStringLiteral("/typed/any.ext"));
}

// Photo paths become a tree with a row per folder and per photo. The test covers the marks for
// present and missing files, the menu on the right button, and opening a row's folder.
TEST_F(Dialogs, OrientationPhotosAsATreeMarkedByPresence)
{
    const QString dir = suitetest::freshDir("photos");
    QDir().mkpath(dir + "/f");
    touch(dir + "/f/b.jpg");
    std::vector<ImageData> images(3);
    images[0].imagePath = (dir + "/f/a.jpg").toStdString();  // missing, listed first
    images[1].imagePath = (dir + "/f/b.jpg").toStdString();
    images[2].imagePath = (dir + "/f/b.jpg").toStdString();  // twice: one row
    ko_eoinfodlg dlg;
    dlg.initDlg(images);
    // Absolute paths share the root folder, so there is one top row.
    ASSERT_EQ(dlg.m_tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = dlg.m_tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("/"));
    EXPECT_EQ(root->checkState(1), Qt::Checked);
    QTreeWidgetItem* folder = dlg.m_rows.value(dir + "/f");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->checkState(1), Qt::Unchecked);  // made by the missing photo
    // Three photos give two rows, because m_rows is keyed by path and the repeated one is already
    // there.
    ASSERT_EQ(folder->childCount(), 2);
    EXPECT_EQ(folder->child(0)->text(0), dir + "/f/a.jpg");
    EXPECT_EQ(folder->child(0)->checkState(1), Qt::Unchecked);
    EXPECT_EQ(folder->child(0)->background(0).color(), QColor(255, 0, 0));
    EXPECT_EQ(folder->child(1)->checkState(1), Qt::Checked);
    const QStringList path = dir.split('/', Qt::SkipEmptyParts);
    // The root, one row for each part of the test folder, the folder f and two photos. For a test
    // folder /tmp/photos that is 1 + 2 + 1 + 2 = 6.
    EXPECT_EQ(dlg.m_rows.size(), 1 + path.size() + 1 + 2);

    // Only a press of the right button alone selects a row and pops the menu.
    dlg.show();
    // Mouse positions mean something only once the window is on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTreeWidgetItem* file = folder->child(1);
    // Brings the row into view first; its rectangle could otherwise lie outside the viewport and
    // the click would miss it.
    dlg.m_tree->scrollToItem(file);
    const QPoint at = dlg.m_tree->visualItemRect(file).center();
    QTest::mouseClick(dlg.m_tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(dlg.m_selected.isEmpty());
    EXPECT_FALSE(dlg.m_menu->isVisible());
    // A press without the release, because the selection must happen on the press itself.
    QTest::mousePress(dlg.m_tree->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(dlg.m_selected, dir + "/f/b.jpg");
    // Waits for the menu, which need not be up when mousePress returns.
    EXPECT_TRUE(suitetest::waitUntil([&] { return dlg.m_menu->isVisible(); }));
    dlg.m_menu->hide();
    // Ends the press begun above so that the button doesn't count as held in what follows.
    QTest::mouseRelease(dlg.m_tree->viewport(), Qt::RightButton, {}, at);

    // A present row opens the folder above it (file URLs answered here).
    UrlLog opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");
    // A photo opens the folder that holds it, here f.
    dlg.m_selected = dir + "/f/b.jpg";
    dlg.OpenATPositation();
    // A folder row opens its parent and not itself, hence dir as the second address.
    dlg.m_selected = dir + "/f";
    dlg.OpenATPositation();
    // The handler refers to a local object and must be removed before that object is gone.
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(dir + "/f"), QUrl::fromLocalFile(dir)}));

    Boxes boxes;
    // The row exists in the tree but the file was never created, so a message appears and nothing
    // is opened.
    dlg.m_selected = dir + "/f/a.jpg";
    dlg.OpenATPositation();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"文件不存在！"});
}

// Each missing field has its own message, and none of these cases needs a server.
TEST_F(Dialogs, LoginAsksForEachMissingField)
{
    // The default presets name a host and a user; both are cleared so that each dialog starts with
    // empty fields.
    ko_login::Presets none;
    none.host.clear();
    none.user.clear();
    const ko_login::Presets old = ko_login::SetPresets(none);
    // In the first row only the host is absent. In the second, user and password are both absent
    // and must give the joint message, not one of the two single ones.
    struct Case
    {
        const char *host, *user, *password, *message;
    } cases[] = {{"", "root", "pw", "请输入主机IP！"},
                 {"h", "", "", "请输入用户名和密码！"},
                 {"h", "", "pw", "请输入用户名！"},
                 {"h", "root", "", "请输入密码！"}};
    for (const Case& c : cases) {
        Boxes boxes;
        ko_login dlg;
        EXPECT_EQ(dlg.le_password->text(), QString());  // no password is built in
        dlg.le_host->setText(c.host);
        dlg.le_username->setText(c.user);
        dlg.le_password->setText(c.password);
        dlg.bt_login->click();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.message}) << c.host << "|" << c.user << "|" << c.password;
    }
    // The presets go back before the next dialog is made, so its fields show the defaults
    // localhost and root.
    ko_login::SetPresets(old);
    ko_login fresh;
    // Closing asks first; 取消 keeps the dialog and its fields.
    Boxes cancel(1);
    fresh.show();
    fresh.close();
    // The close was refused, so the dialog is still open after close() has returned.
    EXPECT_TRUE(fresh.isVisible());
    EXPECT_EQ(cancel.titles, std::vector<std::string>{"退出程序"});
    EXPECT_EQ(cancel.texts, std::vector<std::string>{"确认退出程序"});
    EXPECT_EQ(fresh.le_host->text(), QStringLiteral("localhost"));
    EXPECT_EQ(fresh.le_username->text(), QStringLiteral("root"));
    EXPECT_EQ(fresh.le_password->echoMode(), QLineEdit::Password);
}

// One progress dialog serves several runs in a row, as the observation form uses it. Each run must
// show its own text and hide the dialog on reaching 100.
TEST_F(Dialogs, ProgressHidesAtTheEndAndShowsEachRunsText)
{
    ko_progressDlg progress;
    EXPECT_TRUE(progress.styleSheet().contains("rgba(0,31,58,200)"));
    EXPECT_EQ(progress.size(), QSize(450, 30));
    for (const char* task : {"正在计算", "正在读取dsm"}) {
        progress.show();
        progress.SetMsg(QString::fromUtf8(task));
        progress.SetProgressValue(40);
        EXPECT_TRUE(progress.isVisible()) << task;
        EXPECT_EQ(progress.labelText(), QString::fromUtf8(task));
        // Reaching 100 must hide the dialog by itself; the next pass of the loop then proves that
        // it can be shown again.
        progress.SetProgressValue(100);
        EXPECT_FALSE(progress.isVisible()) << task;  // before any finished() arrives
    }
}

TEST_F(Dialogs, ConfirmedLoginCloseEndsTheProgramWithStatusOne)
{
    // The threadsafe style starts the test program afresh for the child, so the child doesn't
    // inherit a copy of a process that may already run threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Confirming the close must end the process with status 1. The exit(0) after it makes the test
    // fail if close() returns, since the status would then be 0.
    EXPECT_EXIT(
        {
            Boxes ok(0);
            ko_login dlg;
            dlg.show();
            dlg.close();
            std::exit(0);  // not reached
        },
        ::testing::ExitedWithCode(1), "");
}

// ------------------------------------------------------------------- looks

// Every text of the shown form fits its widget; the picture goes to the
// test's folder for a look.
void expectUnclipped(BaseDialog* dialog, const QString& name)
{
    dialog->show();
    // The checks below skip invisible widgets, so a form that isn't up yet would pass without a
    // single comparison. A failure here leaves the helper only, not the test.
    ASSERT_TRUE(suitetest::waitUntil([dialog] { return dialog->isVisible(); }));
    suitetest::spin(50);
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->parent() == static_cast<BaseDialog*>(dialog)->m_titleBar)
            continue;  // the title bar's buttons are icons
        // Labels and buttons ask for at least the width of their text through minimumSizeHint;
        // anything narrower would cut it off. Only the width is compared, and other kinds of
        // widget are left out.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))
            EXPECT_GE(w->width(), w->minimumSizeHint().width())
                << name.toStdString() << ": " << w->objectName().toStdString();
    }
    dialog->grab().save(suitetest::tempBase() + "/" + name + ".png");
}

// Shows the forms one after another, each with enough content to have its texts on the screen.
TEST_F(Dialogs, LargerFormsShowEveryTextWhole)
{
    ko_ptrlparadlg para;
    para.initDlg();
    // Only the widgets of the current page are visible, so each page has to be brought up and
    // checked in turn, with a picture of its own.
    for (int tab = 0; tab < para.tabWidget->count(); ++tab) {
        para.tabWidget->setCurrentIndex(tab);
        expectUnclipped(&para, QString("ko_ptrlparadlg_%1").arg(tab));
    }
    ko_login login;
    expectUnclipped(&login, "ko_login");
    ko_stationitemdlg observation;
    expectUnclipped(&observation, "ko_stationitemdlg");
    ko_stationdlg node;
    expectUnclipped(&node, "ko_stationdlg");
    ko_setlocallayfilter filter;
    expectUnclipped(&filter, "ko_setlocallayfilter");
    ko_eoinfodlg photos;
    std::vector<ImageData> images(1);
    // One photo is enough to give the tree rows. The file need not exist, as a missing one is
    // listed too.
    images[0].imagePath = "/missing/folder/IMG_0001.JPG";
    photos.initDlg(images);
    expectUnclipped(&photos, "ko_eoinfodlg");
    ko_linepathdlg path(nullptr);
    expectUnclipped(&path, "ko_linepathdlg");
    ko_polygonitemdlg media(nullptr);
    expectUnclipped(&media, "ko_polygonitemdlg");
    ko_selectstationitem compare(nullptr);
    expectUnclipped(&compare, "ko_selectstationitem");
    ko_setdiffattri attribute(nullptr);
    expectUnclipped(&attribute, "ko_setdiffattri");
}

} // namespace

#include "dialogs_test.moc"
