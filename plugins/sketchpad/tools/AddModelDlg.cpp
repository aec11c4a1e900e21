/*
 * Builds the batch model form in code and turns what the operator picks into plain public values.
 * The constructor lays out the boxes, sets the starting choices and only then connects the
 * signals. From there each signal runs a slot that copies widget state into a value: browsing and
 * the stock list share one path, where the later choice wins, and the radio buttons become two
 * codes. The OK button, rejection and closing all end in sendFinish(), after which a receiver
 * reads the values. The helper functions take the dialog as a parameter and hold no state.
 */
#include "AddModelDlg.h"

#include "SceneObjectText.h"

#include <engine/IEngineContext.h>
#include <framekit/FramekitServices.h>

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace sketchpad {

QStringList stockModels()
{
    // The paths are relative, so they depend on the working directory of the process. They serve
    // both as list captions and as the path handed on, so changing a text changes the file that is
    // loaded.
    return {"./model/tree.ive", "./model/tree1.osgb", "./model/tree2.osgb", "./model/tree3.osgb"};
}

QString browseModelFile()
{
    // The context may be null: the file dialog then starts from an empty folder, and the chosen
    // folder is not remembered.
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    const QString path = framekit::getOpenFileName(nullptr, QObject::tr("打开模型文件"),
                                                   context ? context->GetLastFolder() : QString(),
                                                   QObject::tr("File(*.ive *.osg *.osgb *.obj *.fbx)"));
    if (!path.isEmpty() && context)
        context->SetLastFolder(folderOfFile(path));
    return path;
}

QGridLayout* modelFormGrid(QWidget* parent, const char* name)
{
    // Giving the parent to the constructor installs the grid as that widget's layout. A widget can
    // have only one, so call this once per box.
    auto* g = new QGridLayout(parent);
    g->setObjectName(name);
    g->setSpacing(6);
    g->setContentsMargins(11, 11, 11, 11);
    return g;
}

// The created widgets go back through the three pointers, which must not be null. Qt parents own
// them, so the caller must not delete them.
void addModelFileAndList(QWidget* dialog, QGridLayout* main, const char* fileGrid, const char* listGrid,
                         QLineEdit** path, QPushButton** browse, QListWidget** list)
{
    auto* fileBox = new QGroupBox(QStringLiteral("选择模型"), dialog);
    fileBox->setObjectName("groupBox_2");
    auto* fileRow = new QHBoxLayout;
    fileRow->setObjectName("horizontalLayout");
    fileRow->setSpacing(3);
    *path = new QLineEdit(fileBox);
    (*path)->setObjectName("lineEdit");
    *browse = new QPushButton(QStringLiteral("浏览"), fileBox);
    (*browse)->setObjectName("viewFileBtn");
    // Stretch factors 8 and 2 give the path box four fifths of the spare width.
    fileRow->addWidget(*path, 8);
    fileRow->addWidget(*browse, 2);
    modelFormGrid(fileBox, fileGrid)->addLayout(fileRow, 0, 0);
    main->addWidget(fileBox, 0, 0);

    auto* listBox = new QGroupBox(QStringLiteral("模型列表"), dialog);
    listBox->setObjectName("groupBox_4");
    *list = new QListWidget(listBox);
    (*list)->setObjectName("listWidget");
    modelFormGrid(listBox, listGrid)->addWidget(*list, 0, 0);
    main->addWidget(listBox, 1, 0);
}


addModelDlg::addModelDlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("addModelDlg");
    setWindowTitle("addModelDlg");
    resize(367, 527);
    QGridLayout* main = modelFormGrid(this, "gridLayout_5");

    addModelFileAndList(this, main, "gridLayout_4", "gridLayout_3", &lineEdit, &viewFileBtn, &listWidget);

    auto* geomBox = new QGroupBox(QStringLiteral("模型放置方式"), this);
    geomBox->setObjectName("groupBox_5");
    auto* geomRow = new QHBoxLayout;
    geomRow->setObjectName("horizontalLayout_5");
    // The parent matters beyond ownership: Qt makes radio buttons with the same parent exclude
    // each other. Geometry buttons sit in one box and placement buttons in another, so each set
    // keeps its own choice. Moving them all into one parent would leave a single checked button
    // among the seven.
    auto radio = [](QWidget* parent, const QString& caption, const char* name, QHBoxLayout* row) {
        auto* b = new QRadioButton(caption, parent);
        b->setObjectName(name);
        row->addWidget(b);
        return b;
    };
    radioLineButton = radio(geomBox, QStringLiteral("线"), "radioLineButton", geomRow);
    radioRingButton = radio(geomBox, QStringLiteral("环"), "radioRingButton", geomRow);
    radioPlolygonButton = radio(geomBox, QStringLiteral("面"), "radioPlolygonButton", geomRow);
    modelFormGrid(geomBox, "gridLayout")->addLayout(geomRow, 0, 0);
    main->addWidget(geomBox, 2, 0);

    auto* placeBox = new QGroupBox(QStringLiteral("排列方式"), this);
    placeBox->setObjectName("groupBox_6");
    QGridLayout* placeGrid = modelFormGrid(placeBox, "gridLayout_2");
    auto* placeRow = new QHBoxLayout;
    placeRow->setObjectName("horizontalLayout_4");
    radioIntervalButton = radio(placeBox, QStringLiteral("等间隔"), "radioIntervalButton", placeRow);
    radioRandomButton = radio(placeBox, QStringLiteral("随机"), "radioRandomButton", placeRow);
    radioCenterButton = radio(placeBox, QStringLiteral("中心点"), "radioCenterButton", placeRow);
    radioVertexButton = radio(placeBox, QStringLiteral("顶点"), "radioVertexButton", placeRow);
    // Spans both columns, above the density in column 0 and the scale in column 1.
    placeGrid->addLayout(placeRow, 0, 0, 1, 2);
    // The lower limit is 0 for both boxes, so a reader of density or scale has to expect 0.
    auto spin = [](QWidget* parent, const char* name, double max, double step) {
        auto* s = new QDoubleSpinBox(parent);
        s->setObjectName(name);
        s->setRange(0, max);
        s->setDecimals(3);
        s->setSingleStep(step);
        return s;
    };
    auto* densityRow = new QHBoxLayout;
    densityRow->setObjectName("horizontalLayout_3");
    densityRow->addWidget(new QLabel(QStringLiteral("密度："), placeBox));
    doubleSpinBox = spin(placeBox, "doubleSpinBox", 10000, 100);
    densityRow->addWidget(doubleSpinBox);
    placeGrid->addLayout(densityRow, 1, 0);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->setObjectName("horizontalLayout_6");
    scaleRow->addWidget(new QLabel(QStringLiteral("放缩比例："), placeBox));
    doubleScaleSpinBox = spin(placeBox, "doubleScaleSpinBox", 100, 1);
    scaleRow->addWidget(doubleScaleSpinBox);
    placeGrid->addLayout(scaleRow, 1, 1);
    main->addWidget(placeBox, 3, 0);

    auto* okRow = new QHBoxLayout;
    okRow->setObjectName("horizontalLayout_2");
    okRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushOkButton = new QPushButton(QStringLiteral("确定"), this);
    pushOkButton->setObjectName("pushOkButton");
    okRow->addWidget(pushOkButton);
    main->addLayout(okRow, 4, 0);

    m_titleBar->setTitleContent(QStringLiteral("添加多模型"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();

    // These lines run before the connections, so no slot fires and the members keep their initial
    // values. The two must agree: line is 2, interval is 1, density 3000, scale 1. A new starting
    // choice here needs the same change in the header.
    radioLineButton->setChecked(true);
    radioIntervalButton->setChecked(true);
    doubleSpinBox->setValue(3000);
    doubleScaleSpinBox->setValue(1);

    // A lambda picks the overload without argument and drops the checked flag that clicked()
    // carries.
    connect(viewFileBtn, &QPushButton::clicked, this, [this] { setPathModel(); });
    connect(listWidget, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { setPathModel(item); });
    // One slot serves all seven buttons, since it reads both sets afresh. clicked() comes from the
    // operator, not from setChecked() in code, so code that checks a button must call the slot
    // itself.
    for (QRadioButton* b : {radioLineButton, radioRingButton, radioPlolygonButton, radioIntervalButton,
                            radioRandomButton, radioCenterButton, radioVertexButton})
        connect(b, &QRadioButton::clicked, this, &addModelDlg::setGeomeWay);
    connect(doubleSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &addModelDlg::setDensity);
    connect(doubleScaleSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &addModelDlg::setScale);
    connect(pushOkButton, &QPushButton::clicked, this, &addModelDlg::sendFinishSlot);
    // Escape ends in QDialog's rejected(), so it finishes just as the OK button does, and the
    // values chosen so far stay in place.
    connect(this, &QDialog::rejected, this, &addModelDlg::sendFinishSlot);

    for (const QString& model : stockModels()) {
        auto* item = new QListWidgetItem(model);
        // Leaves out the editable flag, because the text of an item is used as the model path.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        listWidget->addItem(item);
    }
}

void addModelDlg::closeEvent(QCloseEvent* event)
{
    // Closing is finishing; the base would reject and finish a second time.
    event->accept();
    hide();
    emit sendFinish();
}

QString addModelDlg::setPathModel()
{
    // Cancelling the file dialog keeps the model chosen before.
    const QString path = browseModelFile();
    if (path.isEmpty())
        return pathModel;
    lineEdit->setText(path);
    // Read back from the box, so the stored path is the text shown there.
    pathModel = lineEdit->text();
    return pathModel;
}

QString addModelDlg::setPathModel(QListWidgetItem*)
{
    // Uses the list's current item rather than the argument. Without one, the earlier path stays.
    // The path box is not updated, so it can still show a browsed file while pathModel holds a
    // stock model.
    if (QListWidgetItem* current = listWidget->currentItem())
        pathModel = current->text();
    return pathModel;
}

void addModelDlg::setGeomeWay()
{
    // The codes are what the reader of geomeWay and placeWay works with, so they must stay as they
    // are. Clicking "环" sets geomeWay to 3 and writes placeWay again with its present value. If no
    // button of a set is checked, its old code stays.
    const std::pair<QRadioButton*, int> geometry[] = {{radioLineButton, 2}, {radioRingButton, 3}, {radioPlolygonButton, 4}};
    for (const auto& g : geometry)
        if (g.first->isChecked()) {
            geomeWay = g.second;
            break;
        }
    const std::pair<QRadioButton*, int> place[] = {
        {radioIntervalButton, 1}, {radioRandomButton, 2}, {radioCenterButton, 3}, {radioVertexButton, 4}};
    for (const auto& p : place)
        if (p.first->isChecked()) {
            placeWay = p.second;
            break;
        }
}

void addModelDlg::setDensity(double value)
{
    density = float(value);
}

void addModelDlg::setScale(double value)
{
    scale = float(value);
}

void addModelDlg::sendFinishSlot()
{
    // Only signals. After a click on OK the dialog stays open until a receiver hides it, whereas
    // rejection has already hidden it.
    emit sendFinish();
}

} // namespace sketchpad
