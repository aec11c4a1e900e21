/*
 * Hosts the three camera pages in a tool box and passes their needs on to the hub. A page change
 * tells the hub the new page, resets the display and then requests fresh data; an upgrade request
 * from the maintenance page goes straight through. The hub is looked up at each use and may be
 * null, in which case nothing is requested.
 */
#include "camerasetwidget.h"

#include "cameraconfigurewidget.h"
#include "cameradetail.h"
#include "pages.h"
#include "public.h"
#include "skylookhub/cmyserver.h"

#include <QDebug>
#include <QIcon>
#include <QToolBox>
#include <QVBoxLayout>

CameraSetWidget::CameraSetWidget(int userPower, QWidget* parent) : QWidget(parent), m_userPower(userPower)
{
    resize(411, 419);
    setStyleSheet("font-size:14px;color:#222222;text-align:center;");
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(2, 10, 2, 2);
    m_toolBox = new QToolBox(this);
    m_toolBox->setObjectName("toolBox");
    m_toolBox->setStyleSheet(
        "QToolBox::tab{font-family:'微软雅黑';font-size:16px;font-weight:bold;color:#399D2B;background:#FFFFFF;"
        "border:2px solid #399D2B;border-radius:5px;min-height:35px;}"
        "QToolBox::tab:selected{color:#FFFFFF;font-weight:bold;background:rgb(57, 157, 43);}");
    m_layout->addWidget(m_toolBox);
    if (CMyServer* hub = Public::shared()->m_pServer)
        hub->setCameraPage(0);

    // The pages are created without this as parent because insertItem() reparents them into the
    // tool box, which then owns them.
    m_configure = new cameraConfigureWidget(userPower, nullptr);
    m_detail = new cameraDetail;
    m_detail->setObjectName("cameraDetail");
    m_maintain = new CameraMaintainWidget;
    m_toolBox->insertItem(0, m_configure, QIcon(), QStringLiteral("相机配置"));
    m_toolBox->insertItem(1, m_detail, QIcon(), QStringLiteral("相机详情"));
    m_toolBox->insertItem(2, m_maintain, QIcon(), QStringLiteral("相机维护"));
    // Selecting the first page before currentChanged is connected keeps construction from sending
    // any query.
    m_toolBox->setCurrentIndex(0);
    connect(m_maintain, &CameraMaintainWidget::signalClientUpdate, this, &CameraSetWidget::slotOnClientUpdate);
    connect(m_toolBox, &QToolBox::currentChanged, this, &CameraSetWidget::OnCurrentChanged);
}

CameraSetWidget::~CameraSetWidget() = default;

void CameraSetWidget::OnCurrentChanged(int index)
{
    qDebug() << "OnCurrentChanged" << index;
    CMyServer* hub = Public::shared()->m_pServer;
    if (!hub)
        return;
    // The order matters: the hub must know the page before replies arrive, and the reset must come
    // before the queries so that it cannot wipe their answers.
    hub->setCameraPage(index);
    hub->clearCameraDetailPlay();
    // Only the configuration page also needs the camera's configuration. The maintenance page,
    // index 2, gets the reset and no query.
    if (index == 0) {
        hub->queryCameraDetailInfo(QString(hub->m_strCurrentSn));
        hub->getCameraConfiguration();
    } else if (index == 1) {
        hub->queryCameraDetailInfo(QString(hub->m_strCurrentSn));
    }
}

void CameraSetWidget::slotOnClientUpdate(QString path, QString file, int mode)
{
    CMyServer* hub = Public::shared()->m_pServer;
    if (!hub)
        return;
    // Mode 1 passes no serial number, so the choice of camera is left to the hub. Any other mode
    // means all cameras.
    if (mode == 1)
        hub->upgradeCamera({{"path", path}, {"file", file}});
    else
        hub->upgradeAllCameras(path, file);
}
