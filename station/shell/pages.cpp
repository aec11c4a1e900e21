#include "pages.h"

#include "skylooklink/cameraprotocol.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel* caption(QWidget* page, const QString& text)
{
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return label;
}
} // namespace

// ---------------------------------------------------------------- camera settings

CameraMaintainWidget::CameraMaintainWidget(QWidget* parent) : QWidget(parent) {}

void CameraMaintainWidget::setUploadProgress(qint64 sent, qint64 total)
{
    m_sent = sent;
    m_total = total;
}

void CameraMaintainWidget::resetUpgradeView(const QString&, const QString&) { m_sent = m_total = 0; }

ExposureSetWidget::ExposureSetWidget(QWidget* parent) : QWidget(parent) {}
void ExposureSetWidget::updateExposureInfo(const QString&, int, const QList<int>&) {}
void ExposureSetWidget::setEditEnabled(int enabled) { setEnabled(enabled != 0); }
void ExposureSetWidget::resetExposureValues() {}

// ---------------------------------------------------------------- video view

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(120);
    setStyleSheet("background-color: black;");
}

void VideoWidget::playVideo(int* socketDescriptor)
{
    m_playing = socketDescriptor ? QStringLiteral("socket:%1").arg(*socketDescriptor) : QString();
}

void VideoWidget::playVideo(const QString& url) { m_playing = url; }
void VideoWidget::stopVideo() { m_playing.clear(); }

void VideoWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    emit signal_DoubleClicked();
    QWidget::mouseDoubleClickEvent(e);
}

FtpProgressWidget::FtpProgressWidget(QWidget* parent) : QWidget(parent, Qt::Window) {}

void FtpProgressWidget::closeEvent(QCloseEvent* e)
{
    emit signalWidgetClosed();
    QWidget::closeEvent(e);
}

// ---------------------------------------------------------------- data pages

Data_Widget::Data_Widget(int userPower, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(userPower);
    m_progress = caption(this, QStringLiteral("数据管理"));
}

void Data_Widget::setClientRootDir(const QString& dir)
{
    if (QDir(dir).exists())
        m_root = dir;
}

void Data_Widget::setComputeState(bool renderMode, bool)
{
    m_bRenderMode = renderMode;
    m_running = false;
}

void Data_Widget::resetComputeButton() { m_running = true; }

void Data_Widget::setProgressPercent(double percent)
{
    if (!m_curGroupName.isEmpty()) {
        m_progress->setText(QStringLiteral(" 当前处理图像组:  <%1>,  进度:%2% ")
                                .arg(m_curGroupName).arg(percent, 0, 'f', 2));
        if (percent == 100.0 && !m_bBatchProcess)
            setComputeState(m_bRenderMode, true);
    } else {
        m_progress->setText(QStringLiteral("%1%").arg(percent));
    }
}

void Data_Widget::setProgressValue(int percent)
{
    if (percent == 100)
        setComputeState(m_bRenderMode, true);
}

void Data_Widget::showResultImages(const QVariantMap& result)
{
    m_lastResult = result;
    if (result.value("flag").toInt() == -1)
        m_lastResult.remove("flag");
}

void Data_Widget::slotOnCurrentGroup() {}
void Data_Widget::slotOnMeanValueList(QVariantMap result) { emit signalMeanValueListFromThread(result); }

DataSetWidget::DataSetWidget(int userPower, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(userPower);
    caption(this, QStringLiteral("数据处理设置"));
}

QVariantMap DataSetWidget::getCurrentCustomIndex() const
{
    qDebug() << "getCurrentCustomIndex";
    return {{"input", m_input}, {"output", QString()}, {"list", QStringList()}};
}

void DataSetWidget::setImageRegistrationResult(int, const QString& text)
{
    qDebug() << "setImageRegistrationResult>>>" << text;
}

void DataSetWidget::setCustomIndexList(const QVariantMap&) {}
void DataSetWidget::selectIndexByName(const QString&) {}
QStringList DataSetWidget::keepCurrentCustomIndexViaChanged() { return {}; }
void DataSetWidget::slotOnUpdateSavePath(QString path) { m_savePath = path; }

SystemSetWidget::SystemSetWidget(int userPower, QWidget* parent) : QWidget(parent), m_userPower(userPower)
{
    caption(this, QStringLiteral("系统配置"));
}

void SystemSetWidget::slotToolBoChanged() {}
