// The registration and grey-board sections of the processing settings page:
// their headings, state labels and the grey board's reference reflectances.
// The run requests of these panels are built by the registration pages.
#include "datasetwidget.h"

#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

QList<QWidget*> DataSetWidget::buildRegistrationPanels()
{
    auto heading = [this](const char* name, const QString& text) {
        auto* w = new QWidget(this);
        w->setObjectName(name);
        auto* g = new QGridLayout(w);
        g->addWidget(new QLabel(text, w), 0, 0);
        return w;
    };
    QWidget* regHeading = heading("widget_18", tr("图像配准"));
    m_registrationPanel = new QWidget(this);
    m_registrationPanel->setObjectName("widget_4");
    auto* rg = new QGridLayout(m_registrationPanel);
    m_registrationStateLabel = new QLabel(m_registrationPanel);
    m_registrationStateLabel->setObjectName("label_registrationState");
    m_registrationProgress = new QLabel(m_registrationPanel);
    m_registrationProgress->setObjectName("label_registrationProgress");
    rg->addWidget(m_registrationStateLabel, 0, 0);
    rg->addWidget(m_registrationProgress, 0, 1);

    QWidget* greyHeading = heading("widget_19", tr("灰板标定"));
    m_greyPanel = new QWidget(this);
    m_greyPanel->setObjectName("widget_17");
    auto* gg = new QGridLayout(m_greyPanel);
    auto* folderLabel = new QLabel(tr("灰板路径："), m_greyPanel);
    folderLabel->setObjectName("label_28");
    auto* folder = new QLineEdit(m_greyPanel);
    folder->setObjectName("lineEdit_7");
    auto* browse = new QToolButton(m_greyPanel);
    browse->setObjectName("toolButton_12");
    browse->setText("...");
    gg->addWidget(folderLabel, 0, 0);
    gg->addWidget(folder, 0, 1);
    gg->addWidget(browse, 0, 2);
    const char* bands[4] = {"555nm", "660nm", "720nm", "840nm"};
    for (int i = 0; i < 4; ++i) {
        auto* s = new QDoubleSpinBox(m_greyPanel);
        s->setObjectName(QStringLiteral("doubleSpinBox_ref%1").arg(i + 1));
        s->setDecimals(3);
        s->setRange(0, 1);
        s->setValue(0.5);
        s->setButtonSymbols(QAbstractSpinBox::NoButtons);
        gg->addWidget(new QLabel(QString::fromLatin1(bands[i]), m_greyPanel), 1 + i, 0);
        gg->addWidget(s, 1 + i, 1);
        m_references << s;
    }
    m_greyStateLabel = new QLabel(m_greyPanel);
    m_greyStateLabel->setObjectName("label_greyState");
    gg->addWidget(m_greyStateLabel, 5, 0, 1, 3);
    return {regHeading, m_registrationPanel, greyHeading, m_greyPanel};
}

QList<double> DataSetWidget::getReferenceReflectances() const
{
    QList<double> values;
    for (const QDoubleSpinBox* s : m_references)
        values << s->value();
    return values;
}

void DataSetWidget::setImageRegistrationResult(int kind, const QString& text)
{
    qDebug() << "setImageRegistrationResult>>>" << text;
    switch (kind) {
    case 0: m_registrationProgress->setText(text); break;
    case 1: m_registrationStateLabel->setText(text); m_registrationPanel->show(); break;
    case 2: m_greyStateLabel->setText(text); m_greyPanel->show(); break;
    case 3: m_greyStateLabel->setText(text); break;
    case 4: m_registrationStateLabel->setText(text); break;
    default: break;
    }
}
