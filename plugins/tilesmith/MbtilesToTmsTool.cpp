/*
 * Runs the MBTiles to TMS conversion from a modal dialog without blocking the window. The dialog
 * collects both paths and emits startMbtilesToTms; the tool pushes a hub text, and OnMessage()
 * copies the paths and starts the worker thread. The worker posts its outcome back to finished(),
 * which restores the dialog and reports. m_running spans the time from OnMessage() to finished()
 * and keeps a second run from starting and Deactive() from dropping the dialog.
 */
#include "MbtilesToTmsTool.h"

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

CMbtilesToTmsDlg::CMbtilesToTmsDlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("mbtilesToTmsDlg");
    const tilesmith::ConversionForm form =
        tilesmith::buildConversionForm(this, QStringLiteral("MBTILES转换TMS"), QStringLiteral("选择MBTILES数据"), 126);
    lineEditPath = form.path;
    progressBar = form.busy;
    pushButtonOk = form.ok;
    connect(form.choose, &QPushButton::clicked, this, &CMbtilesToTmsDlg::getFileDialog);
    connect(form.ok, &QPushButton::clicked, this, &CMbtilesToTmsDlg::okHandel);
    connect(form.cancel, &QPushButton::clicked, this, &CMbtilesToTmsDlg::cancelHandel);
}

void CMbtilesToTmsDlg::getFileDialog()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    m_strMbtilesPath = framekit::getOpenFileName(nullptr, tr("选择MBTILES数据"), context ? context->GetLastFolder() : QString(),
                                                 tr("DBFiles(*.db *.mbtiles)"));
    // Keeps the folder with its closing slash: "D:/data/a.mbtiles" gives "D:/data/".
    if (context)
        context->SetLastFolder(m_strMbtilesPath.left(m_strMbtilesPath.lastIndexOf('/') + 1));
    // The box only displays the choice; the conversion reads m_strMbtilesPath.
    lineEditPath->setText(m_strMbtilesPath);
}

void CMbtilesToTmsDlg::okHandel()
{
    // The target must be stored before the signal goes out, as the tool reads it from the dialog
    // when it starts the copy.
    m_strTmsPath = framekit::getSaveFileName(nullptr, tr("保存数据"), "./", tr("TMSFiles(*.XML *.xml )"));
    emit startMbtilesToTms();
}

void CMbtilesToTmsDlg::cancelHandel()
{
    close();
}

CMbtilesToTms::CMbtilesToTms() : Gizmo("603 p_CMD_CMBTILESTOTMS")
{
    name = "mbtilesToTms";
    toolTip = name;
    commandType = "工具";
    icon = QIcon(":/Tilesmith/images/MBTtoTMS.png");
    connect(this, &CMbtilesToTms::SignalMbtilesToTmsProgressDlg, this, &CMbtilesToTms::SlotMbtilesToTmsProgressDlg);
}

void CMbtilesToTms::Active()
{
    e3d::SceneHubLink::Cmd("mbtilesToTms");
    setStatbarTip(QStringLiteral("mbtiles格式转换：转换为Tms"));
    // A dialog left from an earlier run is deleted through the event loop, so events still pending
    // for it do no harm.
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = new CMbtilesToTmsDlg;
    connect(m_dialog.data(), &CMbtilesToTmsDlg::startMbtilesToTms, this, &CMbtilesToTms::getMbtilesToTms);
    // exec() runs its own event loop and returns when the dialog closes, so the button is released
    // only then. Signals and the worker's queued result are still delivered meanwhile.
    m_dialog->exec();
    emit isrun(false);
}

void CMbtilesToTms::Deactive()
{
    // During a run the dialog is kept, because finished() still has to hide its bar and enable its
    // button.
    if (m_dialog && !m_running)
        m_dialog->deleteLater();
    if (!m_running)
        m_dialog = nullptr;
    emit isrun(false);
}

void CMbtilesToTms::getMbtilesToTms()
{
    e3d::SceneHubLink::Push("MbtilesToTms");
}

void CMbtilesToTms::SlotMbtilesToTmsProgressDlg()
{
    if (m_dialog) {
        m_dialog->progressBar->show();
        m_dialog->pushButtonOk->setEnabled(false);
    }
}

void CMbtilesToTms::OnMessage(std::string text)
{
    if (text != "MbtilesToTms" || !m_dialog || m_running)
        return;
    // Copies, so the worker never reaches into the dialog, which may change or vanish during the
    // run.
    const QString in = m_dialog->m_strMbtilesPath, out = m_dialog->m_strTmsPath;
    m_running = true;
    // Sent as a signal so that the widgets are touched in the tool's own thread, whichever thread
    // delivers the message.
    emit SignalMbtilesToTmsProgressDlg();
    // The copy runs off the frame loop; its outcome comes back queued.
    QThread* worker = QThread::create([this, in, out] {
        const tilesmith::ConversionResult r = tilesmith::mbtilesToTms(in, out);
        const QString said = r.ok ? QStringLiteral("转换完成：%1 个瓦片，%2 个无数据").arg(r.written()).arg(r.empty)
                                  : QStringLiteral("转换失败：%1").arg(r.error);
        // With `this` as context the call is queued to the tool's thread, where finished() may use
        // widgets and clear m_running.
        QMetaObject::invokeMethod(this, [this, ok = r.ok, said] { finished(ok, said); }, Qt::QueuedConnection);
    });
    // The thread object has no parent, so it deletes itself once it has run.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void CMbtilesToTms::finished(bool ok, const QString& text)
{
    m_running = false;
    e3d::Console::Instance()->Message(text.toStdString());
    if (m_dialog) {
        m_dialog->progressBar->hide();
        m_dialog->pushButtonOk->setEnabled(true);
        // After a failure the dialog stays open with its button enabled, so other paths can be
        // tried.
        if (ok)
            m_dialog->close();
    }
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), text, ok ? MsgInformation : MsgWarning, MsgButtonOk,
                                   false);
}
