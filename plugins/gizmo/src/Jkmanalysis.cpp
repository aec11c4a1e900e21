#include "Jkmanalysis.h"

#include "ClearanceAnalysisRun.h"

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
    if (e3d::IEngineContext* context = e3d::IEngineContext::Instance())
        if (QWidget* main = context->GetMainWindow())
            if (main->metaObject()->indexOfSlot("addLiDARFile(QString)") >= 0)
                connect(this, SIGNAL(sendAddColor(QString)), main, SLOT(addLiDARFile(QString)));
}

void Jkmanalysis::Execute()
{
    e3d::Console* console = e3d::Console::Instance();
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    osg::Group* clearance = g_pCXviewer ? g_pCXviewer->getJingKong() : nullptr;
    auto* model = clearance && clearance->getNumChildren()
                      ? dynamic_cast<const gizmo::ClearanceModelData*>(clearance->getChild(0)->getUserData())
                      : nullptr;
    if (!model) {
        console->Warning("净空分析：请先创建净空模型");
        return;
    }
    e3d::PointCloudTables* tables = context ? e3d::PointCloudTables::Of(context->GetMainWindow()) : nullptr;
    QStringList clouds;
    if (tables)
        for (const auto& layer : tables->layers)
            clouds << QString::fromStdString(layer.first);
    if (clouds.isEmpty()) {
        console->Warning("净空分析：请先加载点云");
        return;
    }
    bool chosen = false;
    const QString cloud = QInputDialog::getItem(nullptr, "净空分析", "请选择激光雷达数据：", clouds, 0, false, &chosen);
    if (!chosen)
        return;
    const QString analysis = gizmo::analysisNameOf(cloud);
    const QFileInfo info(cloud);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    gizmo::CloudPlacement placement;
    const osg::Vec3d offset = tables->offsets[cloud.toStdString()];
    placement.offset = {offset.x(), offset.y(), offset.z()};
    placement.system = tables->references[cloud.toStdString()].get();
    if (!placement.system.valid())
        placement.system = context->GetMapSRS();

    QSqlDatabase db = QSqlDatabase::cloneDatabase(context->GetDatabase(),
                                                  "gizmo_analysis_" + QUuid::createUuid().toString(QUuid::Id128));
    gizmo::AirportRow airport;
    if (db.open()) {
        QSqlQuery q(db);
        q.prepare("SELECT company, name, level, type FROM airport_info WHERE name = ?");
        q.addBindValue(context->GetCurrentAirport());
        if (q.exec() && q.next())
            airport = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    }
    std::atomic<bool> cancel{false};
    std::atomic<int> progress{0};
    std::atomic<bool> done{false};
    gizmo::AnalysisResult result;
    QProgressDialog dialog("超限点提取进度...", "取消", 0, 100);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.show();
    std::thread worker([&] {
        result = gizmo::analyseCloud(folder, placement, *model, analysis, uint32_t(m_analysisNumber), cancel,
                                     progress);
        done = true;
    });
    while (!done) {
        dialog.setValue(progress.load());
        if (dialog.wasCanceled())
            cancel = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    worker.join();
    dialog.close();
    if (result.ok && !gizmo::writeObstacleTable(db, analysis, airport, result.rows, result.message))
        result.ok = false;
    const QString connection = db.connectionName();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
    if (!result.ok) {
        console->Warning(("净空分析：" + result.message).toStdString());
        if (!result.cancelled)
            myMessageBox::showMyMessageBox(nullptr, "净空分析", result.message, MsgInformation, MsgButtonOk, true);
        return;
    }
    console->Message(result.message.toStdString());
    emit sendAddColor(cloud);
}
