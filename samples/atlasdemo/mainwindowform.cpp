/*
 * Builds the widget tree of the main window and fills in its texts. setupUi creates a control
 * panel with a four-row grid above an empty host widget, then calls retranslateUi, which needs all
 * the labelled widgets and both combo box items to exist. The small helpers create named widgets
 * and look up translations. Qt's parent ownership deletes the widgets with the window, so the
 * form's pointers must not be used after that.
 */
#include "mainwindowform.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The parent owns the new widget, so callers never delete it. The object name is what findChild
// and style sheet selectors match; it is read as Latin-1.
template <class W>
W* make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QToolButton* button(QWidget* parent, const char* name)
{
    auto* b = make<QToolButton>(parent, name);
    // Buttons share the spare width of their row but keep their natural height.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// AtlasForm is no QObject and has no tr of its own. The context "MainWindow" must match the one in
// the translation files; without a matching entry the source text itself is returned.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

void AtlasForm::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(893, 600);
    centralwidget = make<QWidget>(window, "centralwidget");
    verticalLayout = new QVBoxLayout(centralwidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // No spacing or margins, so the panel and the map host meet and reach the window's edges.
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    widget = make<QWidget>(centralwidget, "widget");
    // The fixed vertical policy keeps the panel at its natural height, at least 100 pixels, so
    // extra window height goes to widget_2.
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    widget->setMinimumSize(0, 100);
    gridLayout = new QGridLayout(widget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    // Created without a parent; gridLayout takes ownership in addLayout below. The row leaves no
    // gap when its three widgets are hidden, since layouts skip hidden widgets.
    auto* urlRow = new QHBoxLayout();
    urlRow->setObjectName(QStringLiteral("horizontalLayout"));
    label = make<QLabel>(widget, "label");
    lineEdit = make<QLineEdit>(widget, "lineEdit");
    lineEdit->setMinimumSize(0, 0);
    toolButton = button(widget, "toolButton");
    urlRow->addWidget(label);
    urlRow->addWidget(lineEdit);
    urlRow->addWidget(toolButton);
    gridLayout->addLayout(urlRow, 0, 2);

    // Shared by the labels in column 0, so that their text ends next to the field. Fields lie in
    // columns 1 to 3 and buttons in 4, 5, 7 and 8; column 6 holds nothing.
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    toolButton_3 = button(widget, "toolButton_3");
    gridLayout->addWidget(toolButton_3, 0, 4);
    toolButton_14 = button(widget, "toolButton_14");
    gridLayout->addWidget(toolButton_14, 0, 5);
    toolButton_4 = button(widget, "toolButton_4");
    gridLayout->addWidget(toolButton_4, 0, 7);
    toolButton_5 = button(widget, "toolButton_5");
    gridLayout->addWidget(toolButton_5, 0, 8);

    label_5 = make<QLabel>(widget, "label_5");
    label_5->setAlignment(right);
    gridLayout->addWidget(label_5, 1, 0);
    lineEdit_2 = make<QLineEdit>(widget, "lineEdit_2");
    lineEdit_2->setMinimumSize(0, 0);
    // Spans one row and three columns, 1 to 3, and so ends just before the button in column 4.
    gridLayout->addWidget(lineEdit_2, 1, 1, 1, 3);
    toolButton_9 = button(widget, "toolButton_9");
    gridLayout->addWidget(toolButton_9, 1, 4);
    toolButton_13 = button(widget, "toolButton_13");
    gridLayout->addWidget(toolButton_13, 1, 5);
    toolButton_12 = button(widget, "toolButton_12");
    gridLayout->addWidget(toolButton_12, 1, 7);
    toolButton_10 = button(widget, "toolButton_10");
    gridLayout->addWidget(toolButton_10, 1, 8);

    label_4 = make<QLabel>(widget, "label_4");
    label_4->setAlignment(right);
    gridLayout->addWidget(label_4, 2, 0);
    spinBox_2 = make<QSpinBox>(widget, "spinBox_2");
    // A new spin box holds 0, which the range raises to 4. The tile level sent by slotOnDownLoad
    // therefore lies between 4 and 19.
    spinBox_2->setRange(4, 19);
    spinBox_2->setMinimumSize(100, 0);
    gridLayout->addWidget(spinBox_2, 2, 1);
    comboBox = make<QComboBox>(widget, "comboBox");
    // Two empty items reserve the indexes 0 and 1; retranslateUi can only set the text of items
    // that exist.
    comboBox->addItem(QString());
    comboBox->addItem(QString());
    gridLayout->addWidget(comboBox, 2, 2);
    // Gets no text here or in retranslateUi, so it stays blank until the first download progress
    // arrives.
    label_3 = make<QLabel>(widget, "label_3");
    label_3->setAlignment(Qt::AlignCenter);
    gridLayout->addWidget(label_3, 2, 3);
    toolButton_7 = button(widget, "toolButton_7");
    gridLayout->addWidget(toolButton_7, 2, 4);
    toolButton_8 = button(widget, "toolButton_8");
    gridLayout->addWidget(toolButton_8, 2, 5);
    toolButton_11 = button(widget, "toolButton_11");
    gridLayout->addWidget(toolButton_11, 2, 7);
    toolButton_15 = button(widget, "toolButton_15");
    gridLayout->addWidget(toolButton_15, 2, 8);

    label_2 = make<QLabel>(widget, "label_2");
    label_2->setAlignment(right);
    gridLayout->addWidget(label_2, 3, 0);
    // The zoom of the displayed map, separate from the tile level in spinBox_2 though the range is
    // the same.
    spinBox = make<QSpinBox>(widget, "spinBox");
    spinBox->setRange(4, 19);
    gridLayout->addWidget(spinBox, 3, 1, 1, 2);
    toolButton_19 = button(widget, "toolButton_19");
    gridLayout->addWidget(toolButton_19, 3, 3);
    toolButton_17 = button(widget, "toolButton_17");
    gridLayout->addWidget(toolButton_17, 3, 4);
    toolButton_18 = button(widget, "toolButton_18");
    gridLayout->addWidget(toolButton_18, 3, 5);
    toolButton_16 = button(widget, "toolButton_16");
    gridLayout->addWidget(toolButton_16, 3, 7);
    toolButton_6 = button(widget, "toolButton_6");
    gridLayout->addWidget(toolButton_6, 3, 8);
    verticalLayout->addWidget(widget);

    // Left without a layout on purpose: MainWindow installs its own, and Qt refuses a second
    // layout on the same widget.
    widget_2 = make<QWidget>(centralwidget, "widget_2");
    widget_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(widget_2);
    window->setCentralWidget(centralwidget);
    retranslateUi(window);
}

// Sets texts only, so it can run again after a language change without disturbing selections,
// field contents or the progress in label_3.
void AtlasForm::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(tr("MainWindow"));
    label->setText(tr("Url:"));
    toolButton->setText(tr("..."));
    toolButton_3->setText(tr("百度在线地图"));
    toolButton_14->setText(tr("更改状态"));
    toolButton_4->setText(tr("绘制区域"));
    toolButton_5->setText(tr("绘制目标点"));
    label_5->setText(tr("经纬度坐标:"));
    toolButton_9->setText(tr("定位"));
    toolButton_13->setText(tr("绘制多边形"));
    toolButton_12->setText(tr("删除多边形"));
    toolButton_10->setText(tr("删除目标点"));
    label_4->setText(tr("瓦片等级:"));
    // The order matters, because slotOnDownLoad sends the index and not the text.
    comboBox->setItemText(0, tr("街道图"));
    comboBox->setItemText(1, tr("卫星图"));
    toolButton_7->setText(tr("下载离线地图"));
    toolButton_8->setText(tr("加载离线地图"));
    toolButton_11->setText(tr("绘制扇形"));
    toolButton_15->setText(tr("切换卫星图"));
    label_2->setText(tr("缩放等级:"));
    toolButton_19->setText(tr("缩放"));
    toolButton_17->setText(tr("手动绘制多边形"));
    toolButton_18->setText(tr("关闭绘制多边形"));
    toolButton_16->setText(tr("绘制轨迹"));
    toolButton_6->setText(tr("删除轨迹点"));
}
