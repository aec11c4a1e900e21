/*
 * Builds the area style form in code and collects its values for a caller. Widths, opacity, level
 * and attribute live both in widgets and in public members, the colours in members with labels as
 * swatches, and the name in its line edit alone. InitAddMode chooses the attribute list and must
 * run before OK can report anything; InitEditMode then puts an existing area's values over the
 * defaults. OK reads the widgets again, stores a new attribute text and signals the caller, but
 * leaves the window open.
 */
#include "longline_drawPolygondl.h"

#include <patrolcore/AttriHistory.h>
#include <patrolcore/KoRecords.h>

#include <QCloseEvent>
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

QLabel* label(const char* name, const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    return l;
}

// The row has no parent yet; adding it to the grid gives it one.
QHBoxLayout* row()
{
    auto* r = new QHBoxLayout();
    r->setSpacing(6);
    return r;
}

// Takes the channels as text because edit mode passes fractions such as "127.5", while the colour
// dialog's slots pass whole numbers.
QString swatch(const QString& r, const QString& g, const QString& b)
{
    return QStringLiteral("background-color: rgb(%1, %2, %3);").arg(r, g, b);
}

} // namespace

longline_drawPolygondl::longline_drawPolygondl(QWidget* parent) : BaseWindow(parent)
{
    // A window of its own over the parent, not a child drawn inside it.
    setWindowFlags(windowFlags() | Qt::Window);
    // The order matters: the title bar takes the width set in buildForm, and the connections need
    // the widgets it creates. The starting values set there reach no slot, so they have to equal
    // the members' defaults (width 3, opacity 0.6, level 1).
    buildForm();
    InitTitleBar();
    updateLayout();
    connect(pushButtonBordColorDlg, &QPushButton::clicked, this, &longline_drawPolygondl::SlotBorderColor);
    connect(pushButtonFillColorDialog_2, &QPushButton::clicked, this, &longline_drawPolygondl::SlotFillColor);
    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &longline_drawPolygondl::SlotBorderWidth);
    connect(doubleSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &longline_drawPolygondl::SlotOpacity);
    connect(pushButton_cancel, &QPushButton::clicked, this, &longline_drawPolygondl::SlotClose);
    connect(pushButton_OK, &QPushButton::clicked, this, &longline_drawPolygondl::SlotOK);
    connect(spinbox_level, qOverload<int>(&QSpinBox::valueChanged), this, &longline_drawPolygondl::SlotLevel);
    connect(comboBox_attri, &QComboBox::editTextChanged, this, &longline_drawPolygondl::SlotAttri);
    // Both swatches repeat the defaults of m_borderColor and m_fillColor, so change them together.
    labelBordColor->setStyleSheet("background-color: rgb(255, 255,255);");
    labelFillColor->setStyleSheet("background-color: rgb(255,255,0);");
}

longline_drawPolygondl::~longline_drawPolygondl() = default;

void longline_drawPolygondl::buildForm()
{
    setObjectName("longline_dlg");
    setWindowTitle("longline_drawPolygondl");
    resize(219, 243);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);

    QHBoxLayout* r0 = row();
    r0->addWidget(label("label", "名称：", this));
    lineEdittitle = new QLineEdit(this);
    lineEdittitle->setObjectName("lineEdittitle");
    r0->addWidget(lineEdittitle);
    r0->addItem(new QSpacerItem(19, 14, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(r0, 0, 0);

    auto* colours = new QGridLayout();
    colours->setSpacing(6);
    colours->addWidget(label("label_2", "选择填充色： ", this), 0, 0);
    labelFillColor = label("labelFillColor", "", this);
    colours->addWidget(labelFillColor, 0, 1);
    pushButtonFillColorDialog_2 = new QPushButton("...", this);
    pushButtonFillColorDialog_2->setObjectName("pushButtonFillColorDialog_2");
    colours->addWidget(pushButtonFillColorDialog_2, 0, 2);
    colours->addWidget(label("label_3", "选择边界色： ", this), 1, 0);
    labelBordColor = label("labelBordColor", "", this);
    colours->addWidget(labelBordColor, 1, 1);
    pushButtonBordColorDlg = new QPushButton("...", this);
    pushButtonBordColorDlg->setObjectName("pushButtonBordColorDlg");
    colours->addWidget(pushButtonBordColorDlg, 1, 2);
    grid->addLayout(colours, 1, 0);

    QHBoxLayout* r2 = row();
    r2->addWidget(label("label_4", "边界线宽度：", this));
    spinBox = new QSpinBox(this);
    spinBox->setObjectName("spinBox");
    // The box clamps to its range, so a stored width of 120 would show, and come back from OK, as
    // 99.
    spinBox->setRange(0, 99);
    spinBox->setValue(3);
    r2->addWidget(spinBox);
    grid->addLayout(r2, 2, 0);

    QHBoxLayout* r3 = row();
    r3->addWidget(label("label_5", "   透明度：", this));
    doubleSpinBox = new QDoubleSpinBox(this);
    doubleSpinBox->setObjectName("doubleSpinBox");
    doubleSpinBox->setRange(0, 1.0);
    doubleSpinBox->setSingleStep(0.05);
    // The box rounds to two decimals: an opacity of 0.347 loads as 0.35, and OK hands back 0.35.
    doubleSpinBox->setDecimals(2);
    doubleSpinBox->setValue(0.6);
    r3->addWidget(doubleSpinBox);
    grid->addLayout(r3, 3, 0);

    QHBoxLayout* r4 = row();
    label_6 = label("label_6", "    等级：", this);
    r4->addWidget(label_6);
    spinbox_level = new QSpinBox(this);
    spinbox_level->setObjectName("spinbox_level");
    spinbox_level->setRange(0, 99);
    // Starts at the level OK hands back, so the box shows what is stored.
    spinbox_level->setValue(m_areaLevel);
    r4->addWidget(spinbox_level);
    grid->addLayout(r4, 4, 0);

    QHBoxLayout* r5 = row();
    r5->addWidget(label("label_7", "    属性：", this));
    comboBox_attri = new QComboBox(this);
    comboBox_attri->setObjectName("comboBox_attri");
    comboBox_attri->setEditable(true);
    // Pressing Enter adds nothing to the choices; a new text joins its list in SlotOK.
    comboBox_attri->setInsertPolicy(QComboBox::NoInsert);
    r5->addWidget(comboBox_attri);
    grid->addLayout(r5, 5, 0);

    QHBoxLayout* r6 = row();
    pushButton_cancel = new QPushButton(QStringLiteral("取消"), this);
    pushButton_cancel->setObjectName("pushButton_cancel");
    r6->addWidget(pushButton_cancel);
    r6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_OK = new QPushButton(QStringLiteral("确定"), this);
    pushButton_OK->setObjectName("pushButton_OK");
    r6->addWidget(pushButton_OK);
    grid->addLayout(r6, 6, 0);
}

void longline_drawPolygondl::InitTitleBar()
{
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
}

void longline_drawPolygondl::setTitle(const QString& text)
{
    m_titleBar->setTitleContent(text, 10);
}

void longline_drawPolygondl::InitAddMode(int code)
{
    if (code == 4) {
        setTitle(QStringLiteral("添加高后果区"));
    } else if (code == 17) {
        setTitle(QStringLiteral("添加特殊面"));
        label_6->hide();
        spinbox_level->hide();
    } else {
        // m_listMode stays at -1 for any other code, and SlotOK then returns without its signal.
        return;
    }
    // Without the file the lists start empty and the first OK makes it.
    m_listMode = code == 4 ? 0 : 1;
    const attrihistory::Sections read = attrihistory::load(recordFile());
    // Entries are appended, so a second call on the same window would double them.
    m_polygonNames << read.polygon;
    m_areaNames << read.area;
    // Points are not offered in this window. They are kept because saving rewrites the whole file,
    // and their section would be lost otherwise.
    m_pointNames << read.point;
    comboBox_attri->insertItems(0, code == 4 ? m_polygonNames : m_areaNames);
    // Filling an empty combo box selects its first entry; -1 clears that, so a new area starts
    // with a blank attribute.
    comboBox_attri->setCurrentIndex(-1);
}

// Leaves m_listMode alone, which is why InitAddMode has to come first: without it OK would not
// signal.
void longline_drawPolygondl::InitEditMode(const Special_Polygon& area)
{
    if (area.type == 4)
        setTitle(QStringLiteral("编辑高后果区"));
    else if (area.type == 17)
        setTitle(QStringLiteral("编辑特殊面"));
    else
        return;
    lineEdittitle->setText(QString::fromStdString(area.name));
    // The swatch keeps the fraction while the member colour below is cut to a whole number: a
    // channel of 0.5 gives "127.5" here and 127 in m_fillColor.
    auto number = [](float c) { return QString::number(double(c) * 255.0, 'g', 6); };
    labelFillColor->setStyleSheet(swatch(number(area.fillcolor.x()), number(area.fillcolor.y()), number(area.fillcolor.z())));
    labelBordColor->setStyleSheet(
        swatch(number(area.bordercolor.x()), number(area.bordercolor.y()), number(area.bordercolor.z())));
    auto colour = [](const osg::Vec3f& c) {
        return QColor(int(double(c.x()) * 255), int(double(c.y()) * 255), int(double(c.z()) * 255), 255);
    };
    // The colours have no value widget whose signal could update them, so they are set directly.
    m_borderColor = colour(area.bordercolor);
    m_fillColor = colour(area.fillcolor);
    // From here the change signals carry the values into the members. A value equal to the one
    // shown sends no signal, but then the member already holds it, as with width 3 on a new form.
    spinBox->setValue(area.borderwith);
    doubleSpinBox->setValue(area.fillopacity);
    // For type 17 the level box keeps its earlier value, 1 on a new form, and OK still hands that
    // back.
    if (area.type == 4)
        spinbox_level->setValue(area.m_level);
    comboBox_attri->setEditText(QString::fromStdString(area.attri));
    if (area.type == 17) {
        label_6->hide();
        spinbox_level->hide();
    }
}

QColor longline_drawPolygondl::pickColour()
{
    return QColorDialog::getColor(Qt::yellow, this, tr("颜色选择"));
}

void longline_drawPolygondl::SlotFillColor()
{
    const QColor c = pickColour();
    // A cancelled dialog returns an invalid colour; the old colour and swatch both stay.
    if (!c.isValid())
        return;
    m_fillColor = c;
    labelFillColor->setStyleSheet(swatch(QString::number(c.red()), QString::number(c.green()), QString::number(c.blue())));
}

void longline_drawPolygondl::SlotBorderColor()
{
    const QColor c = pickColour();
    if (!c.isValid())
        return;
    m_borderColor = c;
    labelBordColor->setStyleSheet(swatch(QString::number(c.red()), QString::number(c.green()), QString::number(c.blue())));
}

// This slot and the ones for opacity, level and attribute keep the members in step while the user
// edits. SlotOK doesn't depend on them.
void longline_drawPolygondl::SlotBorderWidth(int width)
{
    m_borderWidth = width;
}

void longline_drawPolygondl::SlotOpacity(double val)
{
    m_fillOpacity = float(val);
}

void longline_drawPolygondl::SlotLevel(int level)
{
    m_areaLevel = level;
}

void longline_drawPolygondl::SlotAttri(QString _str)
{
    m_attri = _str;
}

void longline_drawPolygondl::SlotClose()
{
    // Goes through closeEvent, so cancelling sends the same signal as closing the window any other
    // way.
    close();
}

void longline_drawPolygondl::closeEvent(QCloseEvent* event)
{
    // Sent before the window is hidden, so directly connected slots still find it open with its
    // values in place.
    emit SignalLongClose();
    event->accept();
}

void longline_drawPolygondl::SlotOK()
{
    // What the widgets show is what OK hands back, whatever signals ran.
    m_borderWidth = spinBox->value();
    m_fillOpacity = float(doubleSpinBox->value());
    m_areaLevel = spinbox_level->value();
    m_attri = comboBox_attri->currentText();
    if (m_listMode != 0 && m_listMode != 1)
        return;
    // A reference, so that the text added below lands in the member list that is saved.
    QStringList& list = m_listMode == 0 ? m_polygonNames : m_areaNames;
    // The comparison is exact and case-sensitive: "School" and "school" become two entries. A
    // known or unstorable text skips the write but is still handed back in m_attri.
    if (attrihistory::isStorable(m_attri) && !list.contains(m_attri)) {
        list << m_attri;
        attrihistory::save({m_polygonNames, m_areaNames, m_pointNames}, recordFile(), nullptr);
    }
    // Comes last, when the members and the file are up to date. The window stays open, so the
    // caller can refuse the values, for instance a name already taken, and let the user correct
    // them.
    emit SignalLongOK();
}
