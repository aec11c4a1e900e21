// The main window's glue of the firmware maintenance page: the end of an
// upgrade and a failed package upload reach the operator.
#include "mainwindow.h"

#include "mymessagebox.h"
#include "pages.h"

#include <QDebug>

void MainWindow::setMaintainCameraInfo(const QString& sn, const QString& version)
{
    if (m_pCameraSetWidget && m_pCameraSetWidget->maintainWidget())
        m_pCameraSetWidget->maintainWidget()->resetUpgradeView(sn, version);
}

void MainWindow::reportFailedUpload(const QVariantMap& report)
{
    // A package that did not arrive reboots nothing; the operator is told,
    // where before the page only kept its last progress.
    if (report.value("flag").toInt() == 1 || !report.value("name").toString().contains(QLatin1String(".bin")))
        return;
    qWarning() << "firmware upload failed:" << report.value("name").toString()
               << m_uploadInfo.value("ip").toString();
    MyMessageBox box(QStringLiteral("相机维护"),
                     QStringLiteral("相机升级失败：升级包未能上传到相机(%1)，相机未重启！")
                         .arg(m_uploadInfo.value("ip").toString()),
                     1, this);
    box.exec();
}
