// The parameter dialog's 确定: write back, then apply the display changes to
// the anomalies that are loaded.
#include "patrolcore/ko_ptrlparadlg.h"

#include <patrolcore/AVWindow.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/ParaSet.h>

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>

namespace {
// Null when the context, the data manager or a dataset of this type is missing; OnOk then works on
// an empty map.
OsgDataSet* sceneSet()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    IDataManager* data = ctx ? ctx->GetDatasetManager() : nullptr;
    return data ? dynamic_cast<OsgDataSet*>(data->GetDataset(OsgDataSetType)) : nullptr;
}
} // namespace

// A display setting is compared with the stored value before it is overwritten, because the
// difference decides whether the loaded anomalies are touched. Without a current ParaSet nothing
// is stored and the dialog just closes.
void ko_ptrlparadlg::OnOk()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    QWidget* main = ctx ? ctx->GetMainWidget() : nullptr;
    if (main)
        main->setCursor(Qt::WaitCursor);
    // Keeps a second click out while the steps below run, which may open message boxes.
    pushButton_ok->setEnabled(false);
    pushButton_cancle->setEnabled(false);

    if (ParaSet* set = ParaSet::Current()) {
        ParaValues& p = set->para;
        p.height = float(m_height);
        p.area = float(m_area);
        p.edge = float(m_edge);
        p.strfly = m_strfly;
        p.strreport = m_strreport;
        p.selectStyle = m_selectStyle;
        // For an unchanged folder the && skips UpdataDirpath. A failure is reported, but the other
        // settings are still applied.
        if (set->projDir != m_dir && !set->UpdataDirpath(m_dir.toStdString()))
            ptrl::ShowMessageBox(this, "提示", "临时文件存储目录设置失败！", ptrl::Information, ptrl::OkButton);

        OsgDataSet* scene = sceneSet();
        // Gives the reference below something to bind to without a scene; the loops then run zero
        // times.
        DiffMap empty;
        DiffMap& loaded = scene ? scene->getDiffMap() : empty;
        if (p.showLable != m_showLable) {
            p.showLable = m_showLable;
            const std::string command = m_showLable ? "ShowDiffLable" : "HideDiffLable";
            for (const auto& entry : loaded)
                for (const auto& group : entry.first)
                    ptrl::PostSceneEvent(command, std::string(), group.second.get());
        }
        // Either change is enough: with style 0 kept and the radius moved from 100 to 150, the
        // masks are worked out again.
        if (p.showDiffStyle != m_showDiffStyle || p.bufferValue != m_bufferValue) {
            p.showDiffStyle = m_showDiffStyle;
            p.bufferValue = m_bufferValue;
            if (auto* table = dynamic_cast<AVWindow*>(ctx ? ctx->GetAVWindow() : nullptr)) {
                QStringList gone;
                for (const auto& entry : loaded) {
                    // A copy, so the call below is not handed the map's own record.
                    Ko_StationItem item = entry.second;
                    // Another observation's list is read from its file: one
                    // deleted since its anomalies were loaded masks nothing.
                    const QString list = QString::fromStdString(item.diff.classdiffpath);
                    if (item.id != table->curdiffdata.diffitem.id && !list.isEmpty() && !QFileInfo::exists(list))
                        gone << list;
                    int progress = 0;
                    table->MaskBufferItems(item, m_showDiffStyle, progress);
                }
                // Collected over the loop so that one message names all the missing lists.
                if (!gone.isEmpty())
                    Warnings(tr("异常信息文件不存在：\n") + gone.join('\n'));
            }
        }
    }

    // Needed because the same dialog object is shown again next time.
    pushButton_ok->setEnabled(true);
    pushButton_cancle->setEnabled(true);
    if (main)
        main->setCursor(Qt::ArrowCursor);
    close();
}
