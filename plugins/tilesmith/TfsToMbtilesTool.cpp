/*
 * Lets the user pick an input and an output path and runs tilesmith::tfsToMbtiles on a worker
 * thread. The dialog only stores the two paths and emits a signal; the tool answers by pushing a
 * text through the scene hub, and OnMessage() starts the run when it receives that text. The
 * outcome returns to finished() in the tool's own thread. m_running spans the run and keeps a
 * second one from starting.
 */
#include "TfsToMbtilesTool.h"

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
#include <QPushButton>
#include <QThread>

tfsToMbtilesDlg::tfsToMbtilesDlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("tfsToMbtilesDlg");
    resize(410, 110);
    setWindowTitle(QStringLiteral("TFS转换MBTILES"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* group = new QGroupBox(QStringLiteral("选择TFS数据"), this);
    group->setMinimumHeight(56);
    (new QLabel(QStringLiteral("路径"), group))->setGeometry(20, 22, 31, 20);
    lineEditPath = new QLineEdit(group);
    lineEditPath->setGeometry(60, 20, 211, 20);
    auto* choose = new QPushButton(QStringLiteral("选择路径"), group);
    choose->setGeometry(300, 20, 75, 23);
    grid->addWidget(group, 0, 0);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* ok = new QPushButton(QStringLiteral("转换"), this);
    row->addWidget(cancel);
    row->addStretch();
    row->addWidget(ok);
    grid->addLayout(row, 1, 0);
    m_titleBar->setTitleContent(QStringLiteral("TFS转换MBTILES"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(cancel, &QPushButton::clicked, this, &tfsToMbtilesDlg::cancelHandel);
    connect(ok, &QPushButton::clicked, this, &tfsToMbtilesDlg::okHandel);
    connect(choose, &QPushButton::clicked, this, &tfsToMbtilesDlg::getFileDialog);
}

void tfsToMbtilesDlg::getFileDialog()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    m_strInPath = framekit::getOpenFileName(nullptr, tr("选择TFS数据"), context ? context->GetLastFolder() : QString(),
                                            tr("tfsFiles(*.db)"));
    // Keeps the folder with its closing slash: "/data/a.db" gives "/data/". Without a slash
    // lastIndexOf is -1, so the folder becomes empty.
    if (context)
        context->SetLastFolder(m_strInPath.left(m_strInPath.lastIndexOf('/') + 1));
    lineEditPath->setText(m_strInPath);
}

void tfsToMbtilesDlg::okHandel()
{
    // The signal goes out whatever path came back; an empty one is turned down later by
    // tilesmith::tfsToMbtiles with an error text.
    m_strOutPath = framekit::getSaveFileName(nullptr, tr("保存数据"), "./", tr("mbtilesFiles(*.xml )"));
    emit startTfsToMbtiles();
}

void tfsToMbtilesDlg::cancelHandel()
{
    close();
}

CTfsToMbtiles::CTfsToMbtiles() : Gizmo("604 p_CMD_CTFSTOMBTILES") {}

void CTfsToMbtiles::Active()
{
    e3d::SceneHubLink::Cmd("tfsToMbtiles");
    setStatbarTip(QStringLiteral("mbtiles格式转换：转换为Tms"));
    if (m_dialog && !m_running)
        m_dialog->deleteLater();
    m_dialog = new tfsToMbtilesDlg;
    connect(m_dialog.data(), &tfsToMbtilesDlg::startTfsToMbtiles, this, &CTfsToMbtiles::getTfsToMbtiles);
    // show() returns at once, so the tool reports itself as ended while the dialog is still open.
    // The connection made above still brings the dialog's request here.
    m_dialog->show();
    emit isrun(false);
}

void CTfsToMbtiles::Deactive()
{
    if (m_dialog && !m_running) {
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    emit isrun(false);
}

void CTfsToMbtiles::getTfsToMbtiles()
{
    // This text must equal the one OnMessage() compares with, or no run starts.
    e3d::SceneHubLink::Push("TfsToMbtiles");
}

void CTfsToMbtiles::OnMessage(std::string text)
{
    if (text != "TfsToMbtiles" || !m_dialog || m_running)
        return;
    // The paths are copied so that the worker never touches the dialog, which may change or be
    // gone before the run ends.
    const QString in = m_dialog->m_strInPath, out = m_dialog->m_strOutPath;
    m_running = true;
    QThread* worker = QThread::create([this, in, out] {
        const tilesmith::ConversionResult r = tilesmith::tfsToMbtiles(in, out);
        const QString said = r.ok ? QStringLiteral("转换完成：%1 个瓦片").arg(r.written())
                                  : QStringLiteral("转换失败：%1").arg(r.error);
        // With this object as context, the queued call runs finished() in the tool's thread, so
        // the worker touches neither m_running nor any widget.
        QMetaObject::invokeMethod(this, [this, ok = r.ok, said] { finished(ok, said); }, Qt::QueuedConnection);
    });
    // The thread object has no other owner and deletes itself once it has ended.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void CTfsToMbtiles::finished(bool ok, const QString& text)
{
    // Cleared first, so whoever receives conversionFinished can already start another run. After a
    // failure the dialog stays open for another try.
    m_running = false;
    e3d::Console::Instance()->Message(text.toStdString());
    if (m_dialog && ok)
        m_dialog->close();
    emit conversionFinished(ok, text);
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), text, ok ? MsgInformation : MsgWarning, MsgButtonOk,
                                   false);
}
