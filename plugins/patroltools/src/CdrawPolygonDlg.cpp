/*
 * Builds the style form for both kinds of polygon and mirrors its controls in public members. The
 * spin boxes and the attribute box reach the members through their change signals, while the two
 * colours are set by hand together with their swatches. LoadAttriList chooses the kind, which
 * decides the title, the level row and the history list that OK extends; SetEditNode then
 * overwrites title and values with those of an existing record. That order matters, as loading
 * afterwards would put back the title for a new record and reset the attribute.
 */
#include "CdrawPolygonDlg.h"

#include <patrolcore/KoRecords.h>

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>

namespace {

// Takes channels on the 0 to 255 scale, as doubles because stored colours are scaled from
// fractions: a channel of 0.2 arrives as about 51 and is written as "51", since six significant
// digits drop the float noise.
QString swatch(double r, double g, double b)
{
    return QString("background-color: rgb(%1, %2, %3);")
        .arg(QString::number(r, 'g', 6), QString::number(g, 'g', 6), QString::number(b, 'g', 6));
}

// The layout is made without a parent; the grid takes ownership when addLayout puts it in.
QHBoxLayout* row(const char* name, int spacing)
{
    auto* layout = new QHBoxLayout();
    layout->setObjectName(name);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

CdrawPolygonDlg::CdrawPolygonDlg(QWidget* parent) : BaseWindow(parent)
{
    setObjectName("CdrawPolygonDlg");
    setWindowTitle("CdrawPolygonDlg");
    setWindowFlags(windowFlags() | Qt::Window);
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout_3");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);

    auto* nameRow = new QGridLayout();
    nameRow->setObjectName("gridLayout_2");
    nameRow->setSpacing(6);
    lineEditTitle = new QLineEdit(this);
    lineEditTitle->setObjectName("lineEditTitle");
    nameRow->addWidget(label(this, "label_4", QStringLiteral("名称：")), 0, 0);
    nameRow->addWidget(lineEditTitle, 0, 1);
    nameRow->addItem(new QSpacerItem(76, 17, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);

    auto* fillRow = row("horizontalLayout_2", 0);
    labelFillColor = label(this, "labelFillColor", QString());
    labelFillColor->setMinimumSize(20, 2);
    labelFillColor->setMaximumHeight(20);
    pushButtonFillColorDlg = new QPushButton("...", this);
    pushButtonFillColorDlg->setObjectName("pushButtonFillColorDlg");
    fillRow->addWidget(label(this, "label_2", QStringLiteral(" 选择填充色：")), 8);
    fillRow->addWidget(labelFillColor, 0);
    fillRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    fillRow->addWidget(pushButtonFillColorDlg, 1);
    // addItem takes no stretch, so the spacer gets its own afterwards by index: label 0, swatch 1,
    // spacer 2, button 3. The row then shares its width 8:0:1:1, and an item inserted before the
    // spacer would shift the index.
    fillRow->setStretch(2, 1);

    auto* borderRow = row("horizontalLayout", 0);
    labelBorderColor = label(this, "labelBorderColor", QString());
    labelBorderColor->setMinimumSize(20, 0);
    labelBorderColor->setMaximumHeight(20);
    pushButtonBorderColorDlg = new QPushButton("...", this);
    pushButtonBorderColorDlg->setObjectName("pushButtonBorderColorDlg");
    borderRow->addWidget(label(this, "label", QStringLiteral(" 选择边界色：")), 7);
    borderRow->addWidget(labelBorderColor, 0);
    borderRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    borderRow->addWidget(pushButtonBorderColorDlg, 1);
    borderRow->setStretch(2, 1);

    auto* widthRow = row("horizontalLayout_3", 6);
    spinBoxBorderWidth = new QSpinBox(this);
    spinBoxBorderWidth->setObjectName("spinBoxBorderWidth");
    // The start values of the controls are set before the signals are connected, so no slot copies
    // them. The member initialisers in the header repeat them (width 3, opacity 0.6, level 1) and
    // have to be changed together with them.
    spinBoxBorderWidth->setValue(3);
    widthRow->addWidget(label(this, "label_3", QStringLiteral(" 边界线宽度：")));
    widthRow->addWidget(spinBoxBorderWidth);

    auto* opacityRow = new QGridLayout();
    opacityRow->setObjectName("gridLayout");
    opacityRow->setSpacing(6);
    doubleSpinBox = new QDoubleSpinBox(this);
    doubleSpinBox->setObjectName("doubleSpinBox");
    // The default minimum of 0 stays, so opacity runs from 0 to 1. The box keeps two decimals: a
    // stored 0.333 is shown, and handed back, as 0.33.
    doubleSpinBox->setMaximum(1);
    doubleSpinBox->setSingleStep(0.05);
    doubleSpinBox->setValue(0.6);
    doubleSpinBox->setToolTip(QStringLiteral("0为全透明，1为不透明"));
    opacityRow->addWidget(label(this, "label_6", QStringLiteral("    透明度：")), 0, 0);
    opacityRow->addWidget(doubleSpinBox, 0, 1);

    label_level = label(this, "label_level", QStringLiteral("     等级："));
    spinBox_level = new QSpinBox(this);
    spinBox_level->setObjectName("spinBox_level");
    // With the default minimum of 0 the level runs from 0 to 5.
    spinBox_level->setMaximum(5);
    spinBox_level->setValue(1);

    auto* attriRow = row("horizontalLayout_5", 6);
    comboBox_attri = new QComboBox(this);
    comboBox_attri->setObjectName("comboBox_attri");
    comboBox_attri->setEditable(true);
    attriRow->addWidget(label(this, "label_attri", QStringLiteral("    属性：")));
    attriRow->addWidget(comboBox_attri);

    auto* buttonRow = row("horizontalLayout_4", 6);
    pushButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    pushButtonCancel->setObjectName("pushButtonCancel");
    pushButtonOK = new QPushButton(QStringLiteral("确定"), this);
    pushButtonOK->setObjectName("pushButtonOK");
    buttonRow->addWidget(pushButtonCancel);
    buttonRow->addItem(new QSpacerItem(68, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonRow->addWidget(pushButtonOK);

    grid->addLayout(nameRow, 0, 0, 1, 2);
    grid->addLayout(fillRow, 1, 0, 1, 2);
    grid->addLayout(borderRow, 2, 0, 1, 2);
    grid->addLayout(widthRow, 3, 0, 1, 2);
    grid->addLayout(opacityRow, 4, 0, 1, 2);
    grid->addWidget(label_level, 5, 0);
    grid->addWidget(spinBox_level, 5, 1);
    grid->addLayout(attriRow, 6, 0, 1, 2);
    grid->addLayout(buttonRow, 7, 0, 1, 2);
    resize(213, 270);

    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(pushButtonBorderColorDlg, &QPushButton::clicked, this, &CdrawPolygonDlg::SlotBorderColor);
    connect(pushButtonFillColorDlg, &QPushButton::clicked, this, &CdrawPolygonDlg::SlotFillColor);
    connect(spinBoxBorderWidth, QOverload<int>::of(&QSpinBox::valueChanged), this, &CdrawPolygonDlg::SlotBorderWidth);
    connect(doubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &CdrawPolygonDlg::SlotOpacity);
    connect(pushButtonCancel, &QPushButton::clicked, this, &CdrawPolygonDlg::SlotClose);
    connect(pushButtonOK, &QPushButton::clicked, this, &CdrawPolygonDlg::SlotOK);
    connect(spinBox_level, QOverload<int>::of(&QSpinBox::valueChanged), this, &CdrawPolygonDlg::SlotLevel);
    connect(comboBox_attri, &QComboBox::editTextChanged, this, &CdrawPolygonDlg::SlotAttri);
    // These two swatches only show the colours that m_fillColor and m_borderColor start with,
    // yellow and white; the opener reads the members, not the labels.
    labelFillColor->setStyleSheet("background-color: rgb(255,255,0);");
    labelBorderColor->setStyleSheet("background-color: rgb(255, 255,255);");
}

CdrawPolygonDlg::~CdrawPolygonDlg() = default;

void CdrawPolygonDlg::LoadAttriList(int type)
{
    if (type != 4 && type != 17)
        return;
    // Only this function sets m_kind. Without a call for 4 or 17 it stays -1 and OK does nothing,
    // even after SetEditNode.
    if (type == 4) {
        m_titleBar->setTitleContent(QStringLiteral("添加高后果区"), 10);
        m_kind = 0;
    } else {
        m_titleBar->setTitleContent(QStringLiteral("添加特殊面"), 10);
        label_level->hide();
        spinBox_level->hide();
        m_kind = 1;
    }
    // Appends to m_attris, so it is meant to run once per dialog. The sections not offered here
    // are loaded too, because OK writes the whole set back and would otherwise drop them from the
    // file.
    const attrihistory::Sections read = attrihistory::load();
    m_attris.polygon << read.polygon;
    m_attris.area << read.area;
    m_attris.point << read.point;
    comboBox_attri->insertItems(0, m_kind == 0 ? m_attris.polygon : m_attris.area);
    // The insertion above selects the first entry of an empty box; -1 clears that, and through
    // SlotAttri m_attri as well.
    comboBox_attri->setCurrentIndex(-1);
}

// Shared by both SetEditNode overloads. Setting the controls also updates m_borderWidth, m_opacity
// and m_attri through the connected slots; the colours have no such control, so swatch and member
// are both set here.
void CdrawPolygonDlg::fillFrom(const Special_Area& area)
{
    lineEditTitle->setText(QString::fromStdString(area.name));
    // Stored channels are fractions from 0 to 1, the dialog works with 0 to 255.
    const osg::Vec3f fill = area.fillcolor * 255.0f, border = area.bordercolor * 255.0f;
    labelFillColor->setStyleSheet(swatch(fill.x(), fill.y(), fill.z()));
    labelBorderColor->setStyleSheet(swatch(border.x(), border.y(), border.z()));
    // int() cuts off instead of rounding: a stored 0.5 becomes 127.5 and then 127.
    m_fillColor = QColor(int(fill.x()), int(fill.y()), int(fill.z()), 255);
    m_borderColor = QColor(int(border.x()), int(border.y()), int(border.z()), 255);
    // The spin box keeps its default range of 0 to 99, so a stored width of 120 would come back as
    // 99.
    spinBoxBorderWidth->setValue(area.borderwith);
    doubleSpinBox->setValue(area.fillopacity);
    comboBox_attri->setEditText(QString::fromStdString(area.attri));
}

void CdrawPolygonDlg::SetEditNode(const Special_Polygon& polygon)
{
    if (polygon.type != 4)
        return;
    m_titleBar->setTitleContent(QStringLiteral("编辑高后果区"), 10);
    fillFrom(polygon);
    // Values outside 0 to 5 are clamped by the box: a stored 7 becomes 5, in m_level too.
    spinBox_level->setValue(polygon.m_level);
}

void CdrawPolygonDlg::SetEditNode(const Special_Area& area)
{
    if (area.type != 17)
        return;
    m_titleBar->setTitleContent(QStringLiteral("编辑特殊面"), 10);
    fillFrom(area);
    // Areas have no level. LoadAttriList(17) hides the row as well; repeating it does no harm.
    label_level->hide();
    spinBox_level->hide();
}

void CdrawPolygonDlg::SlotBorderColor()
{
    const QColor colour = QColorDialog::getColor(Qt::yellow, this, tr("颜色选择"));
    // Cancelling the colour dialog returns an invalid colour; the previous one then stays in both
    // member and swatch.
    if (!colour.isValid())
        return;
    m_borderColor = colour;
    labelBorderColor->setStyleSheet(swatch(colour.red(), colour.green(), colour.blue()));
}

void CdrawPolygonDlg::SlotFillColor()
{
    const QColor colour = QColorDialog::getColor(Qt::yellow, this, tr("颜色选择"));
    if (!colour.isValid())
        return;
    m_fillColor = colour;
    labelFillColor->setStyleSheet(swatch(colour.red(), colour.green(), colour.blue()));
}

void CdrawPolygonDlg::SlotBorderWidth(int width)
{
    m_borderWidth = width;
}

void CdrawPolygonDlg::SlotOpacity(double opacity)
{
    m_opacity = float(opacity);
}

void CdrawPolygonDlg::SlotLevel(int level)
{
    m_level = level;
}

void CdrawPolygonDlg::SlotAttri(QString text)
{
    m_attri = text;
}

void CdrawPolygonDlg::SlotClose()
{
    // The signal goes out while the dialog is still open, and close() then emits it again through
    // closeEvent, so the opener's slot must bear being called twice.
    emit SignalClose();
    close();
}

void CdrawPolygonDlg::closeEvent(QCloseEvent* event)
{
    // Reached by the title bar's button as well as by SlotClose. Hiding the dialog sends no close
    // event and so emits nothing.
    emit SignalClose();
    BaseWindow::closeEvent(event);
}

void CdrawPolygonDlg::SlotOK()
{
    // The kind picks the list inside m_attris that gets the new attribute. SignalOK follows even
    // when the history file could not be written, as that failure is only reported to the user.
    if (m_kind == 0)
        attrihistory::remember(m_attris, m_attris.polygon, m_attri);
    else if (m_kind == 1)
        attrihistory::remember(m_attris, m_attris.area, m_attri);
    else
        return;
    emit SignalOK();
}
