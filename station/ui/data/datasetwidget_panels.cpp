// The registration and grey-board sections of the processing settings page:
// the registration pages' panels (registrationpanels.h), fed with this page's
// folders and its busy state.
#include "datasetwidget.h"

#include "datawidget.h"
#include "registrationpanels.h"

#include <QLineEdit>

QList<QWidget*> DataSetWidget::buildRegistrationPanels()
{
    m_panels = new RegistrationPanels(this);
    m_panels->setInputFolderSource([this] { return m_input ? m_input->text() : QString(); });
    m_panels->setOutputFolderSource([this] { return m_output ? m_output->text() : QString(); });
    m_panels->setBusyCheck([this] { return m_dataWidget && m_dataWidget->isComputeRunning() == 1; });
    connect(m_panels, &RegistrationPanels::signalRunImageRegistration, this, &DataSetWidget::signalRunImageRegistration);
    connect(m_panels, &RegistrationPanels::signalRunRefCompute, this, &DataSetWidget::signalRunRefCompute);
    return {m_panels};
}

QList<double> DataSetWidget::getReferenceReflectances() const { return m_panels->getReferenceReflectances(); }

void DataSetWidget::setImageRegistrationResult(int kind, const QString& text)
{
    m_panels->setImageRegistrationResult(kind, text);
}
