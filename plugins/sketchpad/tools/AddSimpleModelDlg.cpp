/*
 * Builds the dialog that chooses one model with its orientation and scale, and keeps the choice in
 * public members for others to read. The constructor lays out the form, connects the widgets and
 * fills the list with stock models. A spin box change first runs setOrient() or setScale(), which
 * copy the boxes into floats, and then adjustModel(), which emits sendAdjust(). Choosing a model
 * stores pathModel and emits nothing, so a receiver sees the new path when it next reads it. The
 * OK button does not close the dialog: it emits sendFinish() and leaves the rest to the receiver.
 */
#include "AddSimpleModelDlg.h"

#include "AddModelDlg.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace sketchpad {

namespace {
// Three "X轴：" / "Y轴：" / "Z轴：" spin boxes side by side.
void threeAxes(QGroupBox* box, const char* layout, const char* const names[3], double min, double max,
               QDoubleSpinBox* out[3])
{
    QGridLayout* g = modelFormGrid(box, layout);
    const char* axes[] = {"X轴：", "Y轴：", "Z轴："};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(new QLabel(QString::fromUtf8(axes[i]), box), 1);
        out[i] = new QDoubleSpinBox(box);
        out[i]->setObjectName(names[i]);
        out[i]->setDecimals(3);
        out[i]->setRange(min, max);
        out[i]->setSingleStep(1);
        // Starts at the lower bound: 0 for orientation and 1 for scale, equal to the initial
        // values of the float members, so boxes and members agree before the first change.
        out[i]->setValue(min);
        row->addWidget(out[i], 4);
        g->addLayout(row, 0, i);
    }
}
} // namespace

addSimpleModelDlg::addSimpleModelDlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("addSimpleModelDlg");
    setWindowTitle("addModelDlg");
    resize(404, 514);
    QGridLayout* main = modelFormGrid(this, "gridLayout_6");

    addModelFileAndList(this, main, "gridLayout", "gridLayout_2", &lineEdit, &viewFileBtn, &listWidget);

    auto* orientBox = new QGroupBox(QStringLiteral("模型朝向"), this);
    orientBox->setObjectName("groupBox_6");
    const char* const orientNames[] = {"doubleSpinBoxXOrient", "doubleSpinBoxYOrient", "doubleSpinBoxZOrient"};
    QDoubleSpinBox* orient[3];
    threeAxes(orientBox, "gridLayout_4", orientNames, 0, 360, orient);
    main->addWidget(orientBox, 2, 0);
    auto* scaleBox = new QGroupBox(QStringLiteral("模型缩放"), this);
    scaleBox->setObjectName("groupBox_7");
    const char* const scaleNames[] = {"doubleSpinBoxXScale", "doubleSpinBoxYScale", "doubleSpinBoxZScale"};
    QDoubleSpinBox* scales[3];
    threeAxes(scaleBox, "gridLayout_5", scaleNames, 1, 20, scales);
    main->addWidget(scaleBox, 3, 0);
    doubleSpinBoxXOrient = orient[0];
    doubleSpinBoxYOrient = orient[1];
    doubleSpinBoxZOrient = orient[2];
    doubleSpinBoxXScale = scales[0];
    doubleSpinBoxYScale = scales[1];
    doubleSpinBoxZScale = scales[2];

    auto* okRow = new QHBoxLayout;
    okRow->setObjectName("horizontalLayout_2");
    okRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushOkButton = new QPushButton(QStringLiteral("确定"), this);
    pushOkButton->setObjectName("pushOkButton");
    okRow->addWidget(pushOkButton);
    main->addLayout(okRow, 4, 0);

    m_titleBar->setTitleContent(QStringLiteral("添加模型"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();

    const auto changed = qOverload<double>(&QDoubleSpinBox::valueChanged);
    connect(viewFileBtn, &QPushButton::clicked, this, [this] { setPathModel(); });
    connect(listWidget, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { setPathModel(item); });
    for (QDoubleSpinBox* s : orient)
        connect(s, changed, this, &addSimpleModelDlg::setOrient);
    for (QDoubleSpinBox* s : scales)
        connect(s, changed, this, &addSimpleModelDlg::setScale);
    // Must stay after the two loops above, because Qt runs slots in the order they were connected.
    // Changing the first orientation box from 0 to 45 then stores 45 in xOrient before
    // sendAdjust() goes out; in the reverse order a receiver would still read 0.
    for (QDoubleSpinBox* s : {orient[0], orient[1], orient[2], scales[0], scales[1], scales[2]})
        connect(s, changed, this, &addSimpleModelDlg::adjustModel);
    connect(pushOkButton, &QPushButton::clicked, this, &addSimpleModelDlg::sendFinishSlot);
    connect(this, &QDialog::rejected, this, &addSimpleModelDlg::sendFinishSlot);

    for (const QString& model : stockModels()) {
        auto* item = new QListWidgetItem(model);
        // Without the editable flag the item text stays what stockModels() returned, and that text
        // becomes pathModel.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        listWidget->addItem(item);
    }
}

// Reads all three boxes whichever one changed, so the slot needs no argument and one slot serves
// three signals.
void addSimpleModelDlg::setOrient(double)
{
    xOrient = float(doubleSpinBoxXOrient->value());
    yOrient = float(doubleSpinBoxYOrient->value());
    zOrient = float(doubleSpinBoxZOrient->value());
}

void addSimpleModelDlg::setScale(double)
{
    xScale = float(doubleSpinBoxXScale->value());
    yScale = float(doubleSpinBoxYScale->value());
    zScale = float(doubleSpinBoxZScale->value());
}

void addSimpleModelDlg::adjustModel(double)
{
    emit sendAdjust();
}

QString addSimpleModelDlg::setPathModel()
{
    // Cancelling the file dialog keeps the model chosen before.
    const QString path = browseModelFile();
    if (path.isEmpty())
        return pathModel;
    lineEdit->setText(path);
    pathModel = lineEdit->text();
    return pathModel;
}

// Ignores the clicked item and reads the list's current one; with none current, pathModel keeps
// its value.
QString addSimpleModelDlg::setPathModel(QListWidgetItem*)
{
    if (QListWidgetItem* current = listWidget->currentItem())
        pathModel = current->text();
    return pathModel;
}

void addSimpleModelDlg::sendFinishSlot()
{
    emit sendFinish();
}

} // namespace sketchpad
