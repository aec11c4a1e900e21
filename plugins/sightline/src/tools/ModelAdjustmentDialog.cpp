/*
 * Lays out position and size controls and keeps the text fields in step with the sliders being
 * dragged. Size sliders hold whole steps, which sliderFactor turns into a scale factor and
 * factorText into the text shown. The height field also works the other way: Enter moves its
 * slider. The constructor first creates all the controls, then names and arranges them, and
 * connects them last.
 */
#include "ModelAdjustmentDialog.h"

#include <framekit/titleBar.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <initializer_list>
#include <utility>
#include <QSpacerItem>

namespace sightline {

double sliderFactor(int v)
{
    // Both branches keep the factor above 0 for positions -9 to 9: -9 gives 0.1, -5 gives 0.5, 0
    // gives 1 and 9 gives 10. A position of -10 would give 0. Dividing by 10.0 avoids integer
    // division, which would lose the fraction.
    return v < 0 ? 1.0 + v / 10.0 : v + 1.0;
}

QString factorText(int v)
{
    // The 'g' format leaves off trailing zeros, so position -3 reads "0.7" and position 2 reads
    // "3".
    return QString::number(static_cast<float>(sliderFactor(v)), 'g', 6);
}

namespace {

// Position 0 is the neutral start, so the range passed in has to contain it; setValue would
// otherwise settle on the nearest bound.
QSlider* slider(Qt::Orientation o, int min, int max, QWidget* parent)
{
    auto* s = new QSlider(o, parent);
    s->setRange(min, max);
    s->setSingleStep(1);
    s->setValue(0);
    return s;
}

// The icon is a bare file name that is appended to the plugin's resource path.
QPushButton* arrow(const char* icon, int w, int h, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setFlat(true);
    b->setIcon(QIcon(QString(":/Sightline/images/") + icon));
    b->setFixedSize(w, h);
    return b;
}

} // namespace

ModelAdjustmentDialog::ModelAdjustmentDialog(QWidget* parent) : BaseDialog(parent)
{
    setObjectName(QStringLiteral("ModelAdjustmentDialog"));
    // Closing deletes the dialog, so it must be created with new, and a plain pointer kept to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(506, 244);
    auto* place = new QGroupBox(QStringLiteral("方位调整"), this);
    auto* size = new QGroupBox(QStringLiteral("体量调整"), this);
    verticalSlider = slider(Qt::Vertical, -50, 50, place);
    verticalLE = new QLineEdit(QStringLiteral("0"), place);
    // Leaving out -180 gives each whole degree one position, since -180 and 180 are the same
    // heading.
    orientationSlider = slider(Qt::Horizontal, -179, 180, place);
    orientationLE = new QLineEdit(QStringLiteral("0"), place);
    frontBtn = arrow("frontMove.png", 20, 40, place);
    backBtn = arrow("backMove.png", 20, 40, place);
    rightBtn = arrow("rightMove.png", 40, 20, place);
    leftBtn = arrow("leftMove.png", 40, 20, place);
    auto* pg = new QGridLayout(place);
    pg->addWidget(new QLabel(QStringLiteral("升降"), place), 0, 0);
    pg->addWidget(verticalSlider, 1, 0, 3, 1);
    pg->addWidget(verticalLE, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("米"), place), 1, 2);
    pg->addWidget(new QLabel(QStringLiteral("方位"), place), 2, 1);
    pg->addWidget(orientationSlider, 2, 2, 1, 3);
    pg->addWidget(orientationLE, 2, 5);
    pg->addWidget(new QLabel(QStringLiteral("度"), place), 2, 6);
    pg->addWidget(new QLabel(QStringLiteral("位置"), place), 3, 1);
    // The four move buttons form a cross around the empty cell at row 4, column 3.
    pg->addWidget(frontBtn, 3, 3);
    pg->addWidget(leftBtn, 4, 2);
    pg->addWidget(rightBtn, 4, 4);
    pg->addWidget(backBtn, 5, 3);

    auto* sg = new QGridLayout(size);
    // Builds one size row and stores its field and slider in the members passed by reference, so
    // the rows must exist before the members are used below. A hidden row still creates its
    // controls, which keeps the member pointers valid.
    auto row = [&](int r, const QString& caption, QLineEdit*& le, QSlider*& s, bool hidden) {
        auto* label = new QLabel(caption, size);
        le = new QLineEdit(QStringLiteral("1"), size);
        s = slider(Qt::Horizontal, -9, 9, size);
        auto* unit = new QLabel(QStringLiteral("倍"), size);
        sg->addWidget(label, r, 0);
        sg->addWidget(le, r, 1);
        sg->addWidget(s, r, 2);
        sg->addWidget(unit, r, 3);
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(le), static_cast<QWidget*>(s),
                           static_cast<QWidget*>(unit)})
            w->setHidden(hidden);
    };
    row(0, QStringLiteral("长宽"), lengthLE, lengthSlider, false);
    row(1, QStringLiteral("宽度"), widthLE, widthSlider, true);
    row(2, QStringLiteral("高度"), heightLE, heightSlider, false);
    row(3, QStringLiteral("整体"), overallLE, overallSlider, false);

    saveBtn = new QPushButton(QStringLiteral("保存调整"), this);
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    // The form's object names.
    for (auto [widget, objectName] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {verticalSlider, "verticalSlider"}, {verticalLE, "verticalLE"},
             {orientationSlider, "orientationSlider"}, {orientationLE, "orientationLE"},
             {frontBtn, "frontBtn"}, {backBtn, "backBtn"}, {rightBtn, "rightBtn"}, {leftBtn, "leftBtn"},
             {lengthLE, "lengthLE"}, {lengthSlider, "lengthSlider"}, {widthLE, "widthLE"},
             {widthSlider, "widthSlider"}, {heightLE, "heightLE"}, {heightSlider, "heightSlider"},
             {overallLE, "overallLE"}, {overallSlider, "overallSlider"}, {saveBtn, "saveBtn"},
             {cancelBtn, "cancelBtn"}})
        widget->setObjectName(QString::fromLatin1(objectName));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addWidget(place, 0, 0, 1, 2);
    grid->addWidget(size, 0, 2, 1, 2);
    // Equal expanding spacers in the outer columns hold the two buttons together in the middle.
    grid->addItem(new QSpacerItem(157, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    grid->addWidget(saveBtn, 1, 1);
    grid->addWidget(cancelBtn, 1, 2);
    grid->addItem(new QSpacerItem(157, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);
    m_titleBar->setTitleContent(QStringLiteral("模型调整"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();

    // sliderMoved comes from dragging and not from setValue, so a slider moved by code leaves its
    // text alone and Enter in the height field causes no echo.
    connect(verticalSlider, &QSlider::sliderMoved, this, &ModelAdjustmentDialog::slotSetverticalLEValue);
    connect(orientationSlider, &QSlider::sliderMoved, this, &ModelAdjustmentDialog::slotSetOrientationLEValue);
    connect(heightSlider, &QSlider::sliderMoved, this, &ModelAdjustmentDialog::slotSetHeightValue);
    connect(overallSlider, &QSlider::sliderMoved, this, &ModelAdjustmentDialog::slotSetOverallValue);
    // returnPressed carries no text, hence the lambda that reads the field.
    connect(verticalLE, &QLineEdit::returnPressed, this,
            [this] { slotSetVerticalSliderValue(verticalLE->text()); });
}

void ModelAdjustmentDialog::slotSetverticalLEValue(int v) { verticalLE->setText(QString::number(v)); }
void ModelAdjustmentDialog::slotSetOrientationLEValue(int v) { orientationLE->setText(QString::number(v)); }
void ModelAdjustmentDialog::slotSetLengthLEValue(int v) { lengthLE->setText(factorText(v)); }
void ModelAdjustmentDialog::slotSetWidthLEValue(int v) { widthLE->setText(factorText(v)); }
void ModelAdjustmentDialog::slotSetHeightValue(int v) { heightLE->setText(factorText(v)); }
void ModelAdjustmentDialog::slotSetOverallValue(int v) { overallLE->setText(factorText(v)); }
// Text that is no whole number converts to 0, so "2.5" puts the slider at 0. setValue clamps to
// the range: "80" ends at 50, while the field still shows 80.
void ModelAdjustmentDialog::slotSetVerticalSliderValue(QString text) { verticalSlider->setValue(text.toInt(nullptr, 10)); }

} // namespace sightline
