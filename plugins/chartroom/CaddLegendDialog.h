// The legend dialog of the layout window: the size of each category's
// colour box and the fonts of the heading and of the category names.
// Modal, one request: the caller reads the members only when m_isOk.
#pragma once

#include <framekit/BaseDialog.h>

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>

// Widget set of the legend dialog. setupUi creates all of it and must run before any pointer is
// used; the widgets then belong to the dialog or its group box and are deleted with them.
class Ui_addLegendDialog
{
public:
    QGridLayout* gridLayout_3;
    QGroupBox* groupBox;
    QGridLayout* gridLayout_2;
    QLabel* label_2;
    QSpinBox* sb_width;
    QPushButton* bt_btFont;
    QLabel* label_3;
    QSpinBox* sb_height;
    QPushButton* bt_lbFont;
    QGridLayout* gridLayout;
    QPushButton* pushButton;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName("addLegendDialog");
        dialog->resize(326, 142);
        dialog->setWindowTitle(QStringLiteral("图例"));
        gridLayout_3 = new QGridLayout(dialog);
        gridLayout_3->setObjectName("gridLayout_3");
        gridLayout_3->setSpacing(6);
        gridLayout_3->setContentsMargins(11, 11, 11, 11);
        groupBox = new QGroupBox(QStringLiteral("图例"), dialog);
        groupBox->setObjectName("groupBox");
        gridLayout_2 = new QGridLayout(groupBox);
        gridLayout_2->setObjectName("gridLayout_2");
        gridLayout_2->setSpacing(6);
        gridLayout_2->setContentsMargins(11, 11, 11, 11);
        label_2 = new QLabel(QStringLiteral("宽："), groupBox);
        label_2->setObjectName("label_2");
        label_2->setMaximumWidth(30);
        // No range is set on either size box, so both keep QSpinBox's default of 0 to 99, and
        // m_width and m_height can only come out within it.
        sb_width = new QSpinBox(groupBox);
        sb_width->setObjectName("sb_width");
        bt_btFont = new QPushButton(QStringLiteral("设置标题字体..."), groupBox);
        bt_btFont->setObjectName("bt_btFont");
        label_3 = new QLabel(QStringLiteral("高："), groupBox);
        label_3->setObjectName("label_3");
        sb_height = new QSpinBox(groupBox);
        sb_height->setObjectName("sb_height");
        bt_lbFont = new QPushButton(QStringLiteral("设置类别字体..."), groupBox);
        bt_lbFont->setObjectName("bt_lbFont");
        gridLayout_2->addWidget(label_2, 0, 0);
        gridLayout_2->addWidget(sb_width, 0, 1);
        gridLayout_2->addWidget(bt_btFont, 0, 2);
        gridLayout_2->addWidget(label_3, 1, 0);
        gridLayout_2->addWidget(sb_height, 1, 1);
        gridLayout_2->addWidget(bt_lbFont, 1, 2);
        gridLayout_3->addWidget(groupBox, 0, 0);
        // This layout starts without a parent and is handed to gridLayout_3 by the addLayout call
        // at the end, which also places it under the group box.
        gridLayout = new QGridLayout();
        gridLayout->setObjectName("gridLayout");
        gridLayout->setSpacing(6);
        // Equal expanding spacers in columns 0 and 2 share the free width and hold the button in
        // the middle, in column 1.
        gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
        pushButton = new QPushButton(QStringLiteral("确定"), dialog);
        pushButton->setObjectName("pushButton");
        gridLayout->addWidget(pushButton, 0, 1);
        gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
        gridLayout_3->addLayout(gridLayout, 1, 0);
    }
};

// Holds the answer of one legend request next to the widgets it is read from. m_isOk becomes true
// only in addLegendToMap, so closing by the title bar leaves it false even if fonts were picked
// before.
class CaddLegendDialog : public BaseDialog, public Ui_addLegendDialog
{
    Q_OBJECT
public:
    explicit CaddLegendDialog(QWidget* parent = nullptr);

    // Heading font and category font. The constructor gives both a starting font, so they can be
    // used even if neither font button was pressed.
    QFont m_titleFont;
    QFont m_classFont;
    // Size of the colour box, copied from the spin boxes on OK; both stay 0 until then.
    int m_width = 0;
    int m_height = 0;
    bool m_isOk = false;

private slots:
    void showLegendFontDia();
    void showClassFontDia();
    void addLegendToMap();
};
