/*
 * Lets the user pick a TMS description and a store to write, then runs tilesmith::tmsToMbtiles on
 * a worker thread. The dialog's signal makes the tool push a text through the scene hub;
 * OnMessage() takes the paths from the dialog, shows the busy bar and starts the worker.
 * finished() later restores the dialog and reports the outcome. m_running covers the time between
 * and decides whether a dialog may be deleted or a run started.
 */
#include "TmsToMbtilesTool.h"

#include "ConversionForm.h"
#include "TileConversion.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>

#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

tmsToMbtilesDlg::tmsToMbtilesDlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("tmsToMbtilesDlg");
    const tilesmith::ConversionForm form =
        tilesmith::buildConversionForm(this, QStringLiteral("TMS转换MBTILES"), QStringLiteral("选择TMS数据"), 124);
    // These three are kept because they are used after construction: the path field by
    // getFileDialog(), the bar and the button by the tool while a run starts and ends.
    lineEditPath = form.path;
    progressBar = form.busy;
    pushButtonOk = form.ok;
    connect(form.cancel, &QPushButton::clicked, this, &tmsToMbtilesDlg::cancelHandel);
    connect(form.ok, &QPushButton::clicked, this, &tmsToMbtilesDlg::okHandel);
    connect(form.choose, &QPushButton::clicked, this, &tmsToMbtilesDlg::getFileDialog);
}

void tmsToMbtilesDlg::getFileDialog()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    m_strTmsPath = framekit::getOpenFileName(nullptr, tr("选择TMS数据"), context ? context->GetLastFolder() : QString(),
                                             tr("tmsFiles(*.XML *.xml )"));
    // Cuts after the last slash, so "/maps/set/tms.xml" leaves "/maps/set/". A path without a
    // slash leaves an empty folder.
    if (context)
        context->SetLastFolder(m_strTmsPath.left(m_strTmsPath.lastIndexOf('/') + 1));
    lineEditPath->setText(m_strTmsPath);
}

void tmsToMbtilesDlg::okHandel()
{
    // No check happens here: the signal is emitted even for an empty path, and
    // tilesmith::tmsToMbtiles then reports that no place was chosen.
    m_strMbtilesPath = framekit::getSaveFileName(nullptr, tr("保存数据"), "./", tr("mbtilesFiles(*.db )"));
    emit startTmsToMbtiles();
}

void tmsToMbtilesDlg::cancelHandel()
{
    close();
}

CTmsToMbtiles::CTmsToMbtiles() : Gizmo("602 p_CMD_CTMSTOMBTILES")
{
    name = "tmsToMbtiles";
    toolTip = name;
    commandType = "工具";
    icon = QIcon(":/Tilesmith/images/TMStoMBT.png");
    // The default connection type calls the slot directly within the tool's thread and queues it
    // from any other, so the widgets are changed in the tool's thread wherever OnMessage() is
    // called.
    connect(this, &CTmsToMbtiles::SignalTMSToMbtilesProgressDlg, this, &CTmsToMbtiles::SlotTMSToMbtilesProgressDlg);
}

tmsToMbtilesDlg* CTmsToMbtiles::makeDialog()
{
    // deleteLater() leaves the old dialog alive until control is back in the event loop. The
    // QPointer is null once its dialog is gone, so a deleted dialog is never reached through it.
    if (m_dialog && !m_running)
        m_dialog->deleteLater();
    m_dialog = new tmsToMbtilesDlg;
    connect(m_dialog.data(), &tmsToMbtilesDlg::startTmsToMbtiles, this, &CTmsToMbtiles::getTmsToMbtiles);
    return m_dialog;
}

void CTmsToMbtiles::Active()
{
    e3d::SceneHubLink::Cmd("tmsToMbtiles");
    setStatbarTip(QStringLiteral("tms格式转换：转换为Mbtiles"));
    // exec() runs its own event loop and returns only when the dialog closes, so queued calls such
    // as finished() can arrive during this call. isrun(false) follows after that.
    makeDialog()->exec();
    emit isrun(false);
}

void CTmsToMbtiles::Deactive()
{
    // A dialog whose run is under way stays until the run has ended.
    if (m_dialog && !m_running) {
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    emit isrun(false);
}

void CTmsToMbtiles::getTmsToMbtiles()
{
    // OnMessage() acts on exactly this text; change both together.
    e3d::SceneHubLink::Push("TmsToMbtiles");
}

void CTmsToMbtiles::SlotTMSToMbtilesProgressDlg()
{
    if (m_dialog) {
        m_dialog->progressBar->show();
        m_dialog->pushButtonOk->setEnabled(false);
    }
}

void CTmsToMbtiles::OnMessage(std::string text)
{
    // Ignores other texts, a request without a dialog to read paths from, and a second request
    // during a run.
    if (text != "TmsToMbtiles" || !m_dialog || m_running)
        return;
    // Copied here so that the worker uses its own strings and never reads the dialog.
    const QString in = m_dialog->m_strTmsPath, out = m_dialog->m_strMbtilesPath;
    m_running = true;
    emit SignalTMSToMbtilesProgressDlg();
    // The copy runs off the frame loop; its outcome comes back queued.
    QThread* worker = QThread::create([this, in, out] {
        const tilesmith::ConversionResult r = tilesmith::tmsToMbtiles(in, out);
        const QString said = r.ok ? QStringLiteral("转换完成：%1 个瓦片").arg(r.written())
                                  : QStringLiteral("转换失败：%1").arg(r.error);
        // Queued to the tool's thread, where finished() may change m_running and the widgets.
        QMetaObject::invokeMethod(this, [this, ok = r.ok, said] { finished(ok, said); }, Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void CTmsToMbtiles::finished(bool ok, const QString& text)
{
    m_running = false;
    e3d::Console::Instance()->Message(text.toStdString());
    // The dialog may have been destroyed meanwhile, hence the check. After a failure it stays open
    // with the button enabled again, so the user can retry; success closes it, which also ends a
    // modal exec().
    if (m_dialog) {
        m_dialog->progressBar->hide();
        m_dialog->pushButtonOk->setEnabled(true);
        if (ok)
            m_dialog->close();
    }
    emit conversionFinished(ok, text);
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), text, ok ? MsgInformation : MsgWarning, MsgButtonOk,
                                   false);
}
