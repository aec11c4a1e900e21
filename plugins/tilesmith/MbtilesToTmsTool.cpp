#include "MbtilesToTmsTool.h"

#include "TileConversion.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>

#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

CMbtilesToTmsDlg::CMbtilesToTmsDlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("mbtilesToTmsDlg");
    resize(410, 126);
    setWindowTitle(QStringLiteral("MBTILES转换TMS"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* group = new QGroupBox(QStringLiteral("选择MBTILES数据"), this);
    group->setMinimumHeight(80);
    (new QLabel(QStringLiteral("路径"), group))->setGeometry(20, 22, 31, 20);
    lineEditPath = new QLineEdit(group);
    lineEditPath->setGeometry(60, 20, 211, 20);
    auto* choose = new QPushButton(QStringLiteral("选择路径"), group);
    choose->setGeometry(300, 20, 75, 23);
    progressBar = new QProgressBar(group);
    progressBar->setGeometry(30, 50, 341, 20);
    progressBar->setMaximum(0);
    progressBar->setValue(-1);
    progressBar->setTextVisible(false);
    progressBar->hide();
    grid->addWidget(group, 0, 0);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    pushButtonOk = new QPushButton(QStringLiteral("转换"), this);
    row->addWidget(cancel);
    row->addStretch();
    row->addWidget(pushButtonOk);
    grid->addLayout(row, 1, 0);
    m_titleBar->setTitleContent(QStringLiteral("MBTILES转换TMS"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(choose, &QPushButton::clicked, this, &CMbtilesToTmsDlg::getFileDialog);
    connect(pushButtonOk, &QPushButton::clicked, this, &CMbtilesToTmsDlg::okHandel);
    connect(cancel, &QPushButton::clicked, this, &CMbtilesToTmsDlg::cancelHandel);
}

void CMbtilesToTmsDlg::getFileDialog()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    m_strMbtilesPath = framekit::getOpenFileName(nullptr, tr("选择MBTILES数据"), context ? context->GetLastFolder() : QString(),
                                                 tr("DBFiles(*.db *.mbtiles)"));
    if (context)
        context->SetLastFolder(m_strMbtilesPath.left(m_strMbtilesPath.lastIndexOf('/') + 1));
    lineEditPath->setText(m_strMbtilesPath);
}

void CMbtilesToTmsDlg::okHandel()
{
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
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = new CMbtilesToTmsDlg;
    connect(m_dialog.data(), &CMbtilesToTmsDlg::startMbtilesToTms, this, &CMbtilesToTms::getMbtilesToTms);
    m_dialog->exec();
    emit isrun(false);
}

void CMbtilesToTms::Deactive()
{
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
    const QString in = m_dialog->m_strMbtilesPath, out = m_dialog->m_strTmsPath;
    m_running = true;
    emit SignalMbtilesToTmsProgressDlg();
    // The copy runs off the frame loop; its outcome comes back queued.
    QThread* worker = QThread::create([this, in, out] {
        const tilesmith::ConversionResult r = tilesmith::mbtilesToTms(in, out);
        const QString said = r.ok ? QStringLiteral("转换完成：%1 个瓦片，%2 个无数据").arg(r.written()).arg(r.empty)
                                  : QStringLiteral("转换失败：%1").arg(r.error);
        QMetaObject::invokeMethod(this, [this, ok = r.ok, said] { finished(ok, said); }, Qt::QueuedConnection);
    });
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
        if (ok)
            m_dialog->close();
    }
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), text, ok ? MsgInformation : MsgWarning, MsgButtonOk,
                                   false);
}
