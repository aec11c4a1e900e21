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
