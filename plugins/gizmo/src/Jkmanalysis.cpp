/*
 * Takes one loaded cloud from the user's choice to a displayed obstacle table. Execute either
 * reopens a kept result or computes a new one on a worker thread while its own loop keeps the
 * progress dialog responsive; it then writes the table, the over-limit file, the obstacle group
 * and the index, in that order. Both ways end in showForm and addColor. Afterwards the form's
 * signals bring back an obstacle's number, which is matched against the node names in the
 * analysis's group.
 */
#include "Jkmanalysis.h"

#include "ClearanceAnalysisRun.h"
#include "JKClusterForm.h"
#include "ObstacleScene.h"
#include "OverLimitScan.h"
#include "ResultClearing.h"

#include <framekit/FramekitServices.h>
#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/Viewpoint.h>

#include <osgDB/ReadFile>
#include <osgDB/WriteFile>
#include <osg/BlendFunc>

#include <QDir>
#include <QMainWindow>

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/PointCloudTables.h>
#include <framekit/myMessageBox.h>

#include <globe/CXViewer.h>

#include <earth/SpatialReference.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QProgressDialog>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <thread>

Jkmanalysis::Jkmanalysis() : e3d::CommandPlugin("372 F_JKMANALYSIS")
{
    name = "净空分析";
    toolTip = "净空分析";
    commandType = "净空分析";
    icon = QIcon(":/Gizmo/images/jkicon.png");
    // The host's slot is looked up by its signature at run time, so this code needs no host class;
    // if the slot is absent, no connection is tried.
    if (e3d::IEngineContext* context = e3d::IEngineContext::Instance())
        if (QWidget* main = context->GetMainWindow())
            if (main->metaObject()->indexOfSlot("addLiDARFile(QString)") >= 0)
                connect(this, SIGNAL(sendAddColor(QString)), main, SLOT(addLiDARFile(QString)));
}

void Jkmanalysis::Execute()
{
    e3d::Console* console = e3d::Console::Instance();
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    e3d::PointCloudTables* tables = context ? e3d::PointCloudTables::Of(context->GetMainWindow()) : nullptr;
    osg::Group* clearance = g_pCXviewer ? g_pCXviewer->getJingKong() : nullptr;
    // Only the first child of the clearance group is consulted; the pointer is null if there is no
    // child or its user data has another type.
    auto* model = clearance && clearance->getNumChildren()
                      ? dynamic_cast<const gizmo::ClearanceModelData*>(clearance->getChild(0)->getUserData())
                      : nullptr;
    // Without a model only clouds whose results were kept are offered
    // (their tables and groups reopen).
    const QString results = framekit::baseFolder() + "/jk_tempResult/";
    // The existence of the index file is the whole test: an analysis named A counts as kept if
    // jk_tempResult/A.xml exists. Its content is read only after the choice.
    auto kept = [&](const QString& cloud) {
        return QFileInfo::exists(results + gizmo::analysisNameOf(cloud) + ".xml");
    };
    QStringList clouds;
    bool loaded = false;
    if (tables)
        for (const auto& layer : tables->layers) {
            loaded = true;
            if (model || kept(QString::fromStdString(layer.first)))
                clouds << QString::fromStdString(layer.first);
        }
    // Without a cloud, or without a model and no kept result to reopen.
    const QString missing = !loaded ? (model ? "请添加点云数据" : "请添加净空模型和点云数据")
                                    : clouds.isEmpty() ? "请添加净空模型" : QString();
    // An empty text means that there is at least one cloud to offer. Past this block tables and
    // context are therefore non-null, as clouds come only from tables and tables only from a
    // context; the code below uses both unchecked.
    if (!missing.isEmpty()) {
        console->Warning(("净空分析：" + missing).toStdString());
        myMessageBox::showMyMessageBox(context ? context->GetMainWindow() : nullptr, "提示", missing, MsgInformation,
                                       MsgButtonOk, true);
        return;
    }
    QInputDialog chooser;
    chooser.setWindowTitle("净空分析");
    chooser.setLabelText("请选择激光雷达数据：");
    chooser.setComboBoxItems(clouds);
    chooser.setComboBoxEditable(false);
    chooser.setOkButtonText("确定");
    chooser.setCancelButtonText("取消");
    if (chooser.exec() != QDialog::Accepted)
        return;
    const QString cloud = chooser.textValue();
    const QString analysis = gizmo::analysisNameOf(cloud);
    QString limitPath = results + analysis + "_limitpt.txt";
    QString groupPath = results + analysis + "_group.osgb";
    QWidget* main = context->GetMainWindow();
    // An earlier result of this cloud: reopened, or (with a model, when the
    // user asks for it) analysed again under the next analysis number.
    const QString indexPath = results + analysis + ".xml";
    gizmo::ResultIndex index;
    if (gizmo::readResultIndex(indexPath, index)) {
        // Without a model a readable index is reopened without asking. With one, the question
        // appears only if the index names this cloud; otherwise reuse stays false and a new run
        // follows.
        bool reuse = !model;
        if (model && gizmo::indexNamesCloud(index, cloud, analysis)) {
            const int answer = myMessageBox::showMyMessageBox(
                main, "净空模型提示对话框", "该点云数据和该机场净空模型已有分析结果，是否重新分析", MsgQuestion,
                MsgButtonOkCancel, true);
            reuse = answer != 0;
            // A stored id of 3 stays 3 on reopening and becomes 4 for a new run.
            m_analysisNumber = reuse ? index.id : index.id + 1;
        }
        if (reuse) {
            // Stored paths replace the default ones only where they aren't empty.
            if (index.entries) {
                if (!index.groupPath.isEmpty())
                    groupPath = index.groupPath;
                if (!index.limitPath.isEmpty())
                    limitPath = index.limitPath;
            }
            showForm(analysis, cloud, limitPath, groupPath, true);
            addColor(cloud, analysis);
            return;
        }
    }
    // A new run while this analysis's obstacles are shown is refused: the
    // user clears them first (373), with the cloud's colours.
    osg::Group* root = g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
    // Stands after the reopening branch, so a kept result can be reopened while its group is
    // shown; showForm then adds no second group.
    if (root && !gizmo::analysisGroups(root, analysis.toStdString()).empty()) {
        console->Warning("净空分析：请点击结果清除按钮");
        myMessageBox::showMyMessageBox(main, "提示", "请点击结果清除按钮", MsgInformation, MsgButtonOk, true);
        return;
    }
    const QFileInfo info(cloud);
    // A cloud that is a folder is itself the input; for a single file it is the folder containing
    // it.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    gizmo::CloudPlacement placement;
    const osg::Vec3d offset = tables->offsets[cloud.toStdString()];
    placement.offset = {offset.x(), offset.y(), offset.z()};
    placement.system = tables->references[cloud.toStdString()].get();
    if (!placement.system.valid())
        placement.system = context->GetMapSRS();

    // A cloned connection with a unique name can be removed at the end without touching the host's
    // connection or clashing with another run.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(context->GetDatabase(),
                                                  "gizmo_analysis_" + QUuid::createUuid().toString(QUuid::Id128));
    gizmo::AirportRow airport;
    if (db.open()) {
        // The query must be gone before the connection is removed, hence its narrow scope. If no
        // airport row is found, the default-constructed one is used.
        QSqlQuery q(db);
        q.prepare("SELECT company, name, level, type FROM airport_info WHERE name = ?");
        q.addBindValue(context->GetCurrentAirport());
        if (q.exec() && q.next())
            airport = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    }
    // Both threads use these three while the worker runs, so they are atomic. The plain result
    // needs no lock, because this thread reads it only after join.
    std::atomic<bool> cancel{false};
    std::atomic<int> progress{0};
    std::atomic<bool> done{false};
    gizmo::AnalysisResult result;
    QProgressDialog dialog("超限点提取进度...", "取消", 0, 100);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Otherwise the dialog would reset itself on reaching 100, possibly before the worker has
    // finished.
    dialog.setAutoReset(false);
    dialog.show();
    // The worker refers to locals of this method, so there must be no return between here and
    // join; destroying a joinable std::thread also terminates the program.
    std::thread worker([&] {
        result = gizmo::analyseCloud(folder, placement, *model, analysis, uint32_t(m_analysisNumber), cancel,
                                     progress);
        done = true;
    });
    // Processing events lets the dialog repaint and notice Cancel. Cancelling only raises the
    // flag: the loop still waits until the worker reports that it is done.
    while (!done) {
        dialog.setValue(progress.load());
        if (dialog.wasCanceled())
            cancel = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    worker.join();
    dialog.close();
    // Done here and not in the worker, because a Qt SQL connection may be used only in the thread
    // that created it. A failed write clears ok and so takes the same exit as a failed analysis.
    if (result.ok && !gizmo::writeObstacleTable(db, analysis, airport, result.rows, result.message))
        result.ok = false;
    const QString connection = db.connectionName();
    // The handle has to let go of the connection before removeDatabase, which expects no user
    // left; that is why the name is saved first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
    if (!result.ok) {
        console->Warning(("净空分析：" + result.message).toStdString());
        if (!result.cancelled)
            myMessageBox::showMyMessageBox(nullptr, "净空分析", result.message, MsgInformation, MsgButtonOk, true);
        return;
    }
    console->Message(result.message.toStdString());
    QDir().mkpath(results);
    // From here on a file that can't be written only causes a warning: the table is already stored
    // and is still shown.
    if (!gizmo::writeOverLimitFile(limitPath.toStdString(), result.retained, result.surfaceHeights,
                                   result.surfaceNames))
        console->Warning(("净空分析：无法写入超限点文件 " + limitPath).toStdString());
    // The obstacle group: one prism per obstacle, named by its number.
    if (root) {
        osg::ref_ptr<osg::Group> group = new osg::Group;
        group->setName(analysis.toStdString());
        osg::StateSet* state = group->getOrCreateStateSet();
        state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        state->setMode(GL_BLEND, osg::StateAttribute::ON);
        // Bin 11 is drawn after OSG's usual transparent bin 10, and depth sorting gives blending
        // its back-to-front order.
        state->setRenderBinDetails(11, "DepthSortedBin");
        // Obstacles and rows are paired by position, and the shorter list sets the limit.
        for (std::size_t k = 0; k < result.obstacles.size() && k < result.rows.size(); ++k) {
            const gizmo::Obstacle& o = result.obstacles[k];
            std::vector<osg::Vec3f> outline;
            for (const auto& h : o.hull)
                outline.emplace_back(h.x, h.y, 0.f);
            const std::string id = std::to_string(result.rows[k].id);
            // The prism covers only the part above the limit: a top of 60 with an overLimit of 12
            // gives a base at 48. The outline is flat, so the heights come from these two
            // arguments alone.
            osg::ref_ptr<osg::Geode> prism =
                gizmo::obstaclePrism(outline, float(o.top - o.overLimit), float(o.top), id);
            if (osg::ref_ptr<osg::MatrixTransform> placed =
                    gizmo::placeCloudLocal(prism, offset, placement.system.get()))
                group->addChild(placed);
        }
        root->addChild(group);
        osgDB::writeNodeFile(*group, groupPath.toStdString());
    }
    // Written after the files it names, since a later run takes this index as the sign of a kept
    // result.
    if (!gizmo::writeResultIndex(indexPath, m_analysisNumber, cloud, groupPath, limitPath))
        console->Warning(("净空分析：无法写入结果索引 " + indexPath).toStdString());
    showForm(analysis, cloud, limitPath, groupPath, false);
    addColor(cloud, analysis);
}

// The signal goes first: over a direct connection, the default within one thread, the host's slot
// has returned before the colouring starts.
void Jkmanalysis::addColor(const QString& cloud, const QString& analysis)
{
    emit sendAddColor(cloud); // the host reads the cloud again, with its flags
    if (g_pCXviewer)
        gizmo::colourAnalysisLayer(g_pCXviewer->getLiDAR(), analysis.toStdString(), m_analysisNumber);
}

// Defined where JKClusterForm is a complete type, which deleting the owned form requires.
Jkmanalysis::~Jkmanalysis() = default;

void Jkmanalysis::showForm(const QString& analysis, const QString& cloud, const QString& limitPath,
                           const QString& groupPath, bool reuse)
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    // Set before the form exists, because focusing, deleting and clearing all find the analysis's
    // group by this name.
    context->SetProjectName(analysis);
    // Without this reset the old form would live until the new one was fully built. Its signal
    // connections end with it.
    m_form.reset();
    m_form = std::make_unique<JKClusterForm>(nullptr);
    connect(m_form.get(), &JKClusterForm::getTablerow, this, &Jkmanalysis::clusterFoucus);
    connect(m_form.get(), &JKClusterForm::sendRemoveIdCluster, this, &Jkmanalysis::removeOrAddClusterNode);
    connect(m_form.get(), &JKClusterForm::sendAddIdCluster, this, &Jkmanalysis::removeOrAddClusterNode);
    m_form->setWindowTitle(analysis + ":" + "障碍物检测报告");
    m_form->setCloudName(cloud);
    m_form->setpath(limitPath, groupPath);
    osg::Group* root = g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
    // After a new run Execute has already added the group, so only a reopened result whose group
    // isn't shown loads it from its file.
    if (reuse && root && gizmo::analysisGroups(root, analysis.toStdString()).empty()) {
        osg::ref_ptr<osg::Node> stored = osgDB::readNodeFile(groupPath.toStdString());
        // A file that is missing or holds no group yields an empty group, so the analysis still
        // gets its named node under the root.
        osg::ref_ptr<osg::Group> group = stored && stored->asGroup() ? stored->asGroup() : new osg::Group;
        group->setName(analysis.toStdString());
        osg::StateSet* state = group->getOrCreateStateSet();
        state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        state->setMode(GL_BLEND, osg::StateAttribute::ON);
        state->setRenderBinDetails(11, "DepthSortedBin");
        root->addChild(group);
    }
    if (reuse)
        m_form->openResultDatabase();
    else
        m_form->loadResultTable();
    // Docking makes the main window the form's Qt parent, while m_form keeps ownership; a deleted
    // child removes itself from its parent, so the reset above stays valid.
    if (auto* main = qobject_cast<QMainWindow*>(context->GetMainWindow()))
        main->addDockWidget(Qt::RightDockWidgetArea, m_form.get());
    m_form->show();
    e3d::Console::Instance()->Message(("障碍物表：" + analysis + " 已载入").toStdString());
}

// Reads x, y and z as longitude, latitude and height, and jumps there without animation (duration
// 0), at a range of 100 and a pitch of -53. The obstacle's node is then found by its number as
// text.
void Jkmanalysis::clusterFoucus(int id, float x, float y, float z)
{
    if (!g_pCXviewer)
        return;
    if (auto* manipulator = dynamic_cast<earth::Util::EarthManipulator*>(g_pCXviewer->getViewer()->getCameraManipulator()))
        manipulator->setViewpoint(earth::Viewpoint("", x, y, z, -16, -53, 100), 0);
    const std::string analysis = e3d::IEngineContext::Instance()->GetProjectName().toStdString();
    for (osg::Group* group : gizmo::analysisGroups(g_pCXviewer->getRoot(), analysis))
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            if (group->getChild(i)->getName() == std::to_string(id)) {
                // An OSG node can have several parents, so the obstacle also stays in its analysis
                // group and can still be found and deleted there.
                g_pCXviewer->getShanshuo()->addChild(group->getChild(i));
                g_pCXviewer->startshanshuo(50);
                break;
            }
}

// Serves both the remove and the add signal of the form, but acts on mode -1 only; any other mode
// leaves the scene unchanged.
void Jkmanalysis::removeOrAddClusterNode(int id, int mode)
{
    if (mode != -1 || !g_pCXviewer)
        return;
    const std::string analysis = e3d::IEngineContext::Instance()->GetProjectName().toStdString();
    for (osg::Group* group : gizmo::analysisGroups(g_pCXviewer->getRoot(), analysis))
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            if (group->getChild(i)->getName() == std::to_string(id)) {
                // The break follows because removal shifts the indices; the outer loop still goes
                // on to further groups of this analysis.
                group->removeChild(i);
                break;
            }
}
