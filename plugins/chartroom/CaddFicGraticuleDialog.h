// The graticule dialog of the layout window: tick marks on the frame or
// full grid lines, and the longitude and latitude intervals in degrees
// (never below 0.000001, so the drawing always steps forward). Modal, one
// request: the caller reads the members only when m_isOk.
#pragma once

#include <framekit/BaseDialog.h>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Widget set of the graticule dialog, built in one go by setupUi. The pointers hold nothing valid
// before that call, so the dialog's constructor makes it first. Widgets are parented to the dialog
// or to a group box inside it, and Qt deletes children with their parent, hence no destructor
// here.
class Ui_addFicGraticuleDialog
{
public:
    QVBoxLayout* verticalLayout_2;
    QGroupBox* groupBox_2;
    QVBoxLayout* verticalLayout;
    // Both radio buttons have groupBox_2 as parent, which makes Qt treat them as one exclusive
    // pair: checking one clears the other.
    QRadioButton* rb_labelAndTickMark;
    QRadioButton* rb_labelAndGraticule;
    QGroupBox* groupBox;
    QGridLayout* gridLayout_2;
    QLabel* label_2;
    QDoubleSpinBox* lonInterval;
    QLabel* label_4;
    QLabel* label_3;
    QDoubleSpinBox* latInterval;
    QLabel* label_5;
    QHBoxLayout* horizontalLayout;
    QPushButton* bt_ok;

    void setupUi(QDialog* dialog)
    {
        // A name the dialog already carries is kept; the default is set only on an unnamed one.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName("addFicGraticuleDialog");
        dialog->resize(347, 270);
        dialog->setWindowTitle(QStringLiteral("经纬网格线"));
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName("verticalLayout_2");
        verticalLayout_2->setSpacing(6);
        verticalLayout_2->setContentsMargins(11, 11, 11, 11);

        groupBox_2 = new QGroupBox(QStringLiteral("经纬网外观"), dialog);
        groupBox_2->setObjectName("groupBox_2");
        verticalLayout = new QVBoxLayout(groupBox_2);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(6);
        verticalLayout->setContentsMargins(11, 11, 11, 11);
        rb_labelAndTickMark = new QRadioButton(QStringLiteral("标注及刻度"), groupBox_2);
        rb_labelAndTickMark->setObjectName("rb_labelAndTickMark");
        rb_labelAndGraticule = new QRadioButton(QStringLiteral("标注及格网"), groupBox_2);
        rb_labelAndGraticule->setObjectName("rb_labelAndGraticule");
        verticalLayout->addWidget(rb_labelAndTickMark);
        verticalLayout->addWidget(rb_labelAndGraticule);
        // Stretch 3 here, 3 for the interval box and 1 for the button row: spare height is shared
        // 3:3:1, so both group boxes grow alike.
        verticalLayout_2->addWidget(groupBox_2, 3);

        groupBox = new QGroupBox(QStringLiteral("经纬网间隔"), dialog);
        groupBox->setObjectName("groupBox");
        gridLayout_2 = new QGridLayout(groupBox);
        gridLayout_2->setObjectName("gridLayout_2");
        gridLayout_2->setSpacing(6);
        gridLayout_2->setContentsMargins(11, 11, 11, 11);
        label_2 = label(groupBox, "label_2", QStringLiteral("经度间隔："));
        label_2->setMaximumWidth(60);
        lonInterval = interval(groupBox, "lonInterval");
        label_4 = label(groupBox, "label_4", QStringLiteral("度"));
        label_4->setMaximumWidth(60);
        label_3 = label(groupBox, "label_3", QStringLiteral("纬度间隔："));
        latInterval = interval(groupBox, "latInterval");
        label_5 = label(groupBox, "label_5", QStringLiteral("度"));
        gridLayout_2->addWidget(label_2, 0, 0);
        gridLayout_2->addWidget(lonInterval, 0, 1);
        gridLayout_2->addWidget(label_4, 0, 2);
        gridLayout_2->addWidget(label_3, 1, 0);
        gridLayout_2->addWidget(latInterval, 1, 1);
        gridLayout_2->addWidget(label_5, 1, 2);
        verticalLayout_2->addWidget(groupBox, 3);

        // Created without a parent; the addLayout call below makes verticalLayout_2 its owner.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setSpacing(6);
        // The expanding spacer takes the free width and so keeps the OK button at the right edge.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        bt_ok = new QPushButton(QStringLiteral("确定"), dialog);
        bt_ok->setObjectName("bt_ok");
        horizontalLayout->addWidget(bt_ok);
        verticalLayout_2->addLayout(horizontalLayout, 1);
    }

private:
    static QLabel* label(QWidget* parent, const char* name, const QString& text)
    {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        return l;
    }
    // Makes one interval box in degrees. Longitude and latitude share it, so both have the same
    // limits and both start at 0.001.
    static QDoubleSpinBox* interval(QWidget* parent, const char* name)
    {
        auto* s = new QDoubleSpinBox(parent);
        s->setObjectName(name);
        // Decimals go first because QDoubleSpinBox rounds its limits and value to the current
        // number of decimals. At the default of two, the minimum 0.000001 would become 0.00 and a
        // zero interval could be entered.
        s->setDecimals(6);
        s->setRange(0.000001, 99.99);
        s->setSingleStep(0.001);
        s->setValue(0.001);
        return s;
    }
};

// Inherits the widget set, so the slot reaches lonInterval and the others by name. m_isOk goes
// from false to true on OK and is not set back afterwards, so an object serves one request.
class CaddFicGraticuleDialog : public BaseDialog, public Ui_addFicGraticuleDialog
{
    Q_OBJECT
public:
    explicit CaddFicGraticuleDialog(QWidget* parent = nullptr);

    // Both intervals are 0.0 until OK; after that they lie between 0.000001 and 99.99, the limits
    // of the boxes.
    double m_latInterval = 0.0;
    double m_lonInterval = 0.0;
    bool m_isOk = false;
    // 1 for labels with tick marks, 2 for labels with grid lines.
    int m_graticuleType = 1;

private slots:
    void addGraticuleToMap();
};
