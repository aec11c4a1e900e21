#include "Jkmanalysis.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>

#include <globe/CXViewer.h>

#include <QMetaObject>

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
    if (!g_pCXviewer || !g_pCXviewer->getJingKong() || g_pCXviewer->getJingKong()->getNumChildren() == 0) {
        console->Warning("净空分析：请先创建净空模型");
        return;
    }
    console->Warning("净空分析：点云分析窗口尚未提供");
}
