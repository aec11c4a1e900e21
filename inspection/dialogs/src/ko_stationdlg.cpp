/*
 * Edits a node's name, coordinates, attribute and line file in a modal form. initDlg copies a node
 * into the fields, and from then on the change signals keep the matching members in step with what
 * the user types. B_SetEnable hides the rows that a kind of node doesn't use. OnOK joins the three
 * numbers into m_coor and sets m_result, after which the caller reads the members.
 */
#include "patrolcore/ko_stationdlg.h"

#include "DialogForm.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/KoRecords.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>

using namespace dlgform;

namespace {
// Sets the decimals before the range because the box rounds its limits to the decimals in force.
// Ten decimals turn an entered 30.123456789012 into 30.1234567890.
QDoubleSpinBox* coordinateBox(QWidget* parent, const char* name, double low, double high)
{
    auto* box = named<QDoubleSpinBox>(parent, name);
    box->setDecimals(10);
    box->setRange(low, high);
    return box;
}
} // namespace

ko_stationdlg::ko_stationdlg(QWidget* parent) : BaseDialog(parent), m_coor(0, 0, 0)
{
    begin(this, "ko_stationdlg", 420, 260);
    QGridLayout* outer = grid(this, "gridLayout_3");
    QGridLayout* values = innerGrid("gridLayout");
    // The member named label hides the helper function of the same name, so the calls here need
    // the dlgform prefix.
    label = dlgform::label(this, "label", QStringLiteral("名称"));
    lineEdit_stationname = named<QLineEdit>(this, "lineEdit_stationname");
    label_2 = dlgform::label(this, "label_2", QStringLiteral("经度"));
    doubleSpinBox_L = coordinateBox(this, "doubleSpinBox_L", -360, 360);
    label_3 = dlgform::label(this, "label_3", QStringLiteral("纬度"));
    doubleSpinBox_N = coordinateBox(this, "doubleSpinBox_N", -360, 360);
    label_4 = dlgform::label(this, "label_4", QStringLiteral("高程"));
    doubleSpinBox_H = coordinateBox(this, "doubleSpinBox_H", -9999, 99999);
    label_5 = dlgform::label(this, "label_5", QStringLiteral("属性"));
    comboBox_polygon_attri = named<QComboBox>(this, "comboBox_polygon_attri");
    // Editable, so the user can type an attribute that is not among the presets.
    comboBox_polygon_attri->setEditable(true);
    QWidget* rows[][2] = {{label, lineEdit_stationname}, {label_2, doubleSpinBox_L}, {label_3, doubleSpinBox_N},
                                {label_4, doubleSpinBox_H}, {label_5, comboBox_polygon_attri}};
    // The bound must equal the number of entries in rows.
    for (int r = 0; r < 5; ++r) {
        values->addWidget(rows[r][0], r, 0);
        values->addWidget(rows[r][1], r, 1);
    }
    outer->addLayout(values, 0, 0);
    QGridLayout* pathRow = innerGrid("gridLayout_2");
    label_6 = dlgform::label(this, "label_6", QStringLiteral("管线路径"));
    lineEdit_linekmz = named<QLineEdit>(this, "lineEdit_linekmz");
    pushButton_linekmz = button(this, "pushButton_linekmz", QStringLiteral("浏览"));
    pathRow->addWidget(label_6, 0, 0);
    pathRow->addWidget(lineEdit_linekmz, 0, 1);
    pathRow->addWidget(pushButton_linekmz, 0, 2);
    outer->addLayout(pathRow, 1, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName("horizontalLayout");
    pushButton_OK = button(this, "pushButton_OK", QStringLiteral("确定"));
    pushButton_Cancle = button(this, "pushButton_Cancle", QStringLiteral("取消"));
    buttons->addWidget(pushButton_OK);
    buttons->addStretch();
    buttons->addWidget(pushButton_Cancle);
    outer->addLayout(buttons, 2, 0);

    initTitleBar();
    updateLayout();
    // The first item added becomes current and puts its text in the edit line, so the line is
    // emptied right after the loop. Both steps come before the signals are connected and therefore
    // don't reach m_attri.
    for (const char* item : {"穿越河流", "跨越山沟", "加油站", "高铁站", "居民区", "油库", "医院", "学校", "商场", "广场"})
        comboBox_polygon_attri->addItem(QString::fromUtf8(item));
    comboBox_polygon_attri->setEditText(QString());
    connect(lineEdit_stationname, &QLineEdit::textChanged, this, &ko_stationdlg::OnChangeProjname);
    connect(doubleSpinBox_L, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &ko_stationdlg::OnChangeL);
    connect(doubleSpinBox_N, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &ko_stationdlg::OnChangeN);
    connect(doubleSpinBox_H, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &ko_stationdlg::OnChangeH);
    connect(comboBox_polygon_attri, &QComboBox::editTextChanged, this, &ko_stationdlg::OnChangePolyAttri);
    connect(lineEdit_linekmz, &QLineEdit::textChanged, this, &ko_stationdlg::OnChangeLinePath);
    connect(pushButton_linekmz, &QPushButton::clicked, this, &ko_stationdlg::OnSetKmz);
    connect(pushButton_OK, &QPushButton::clicked, this, &ko_stationdlg::OnOK);
    connect(pushButton_Cancle, &QPushButton::clicked, this, &ko_stationdlg::OnCancle);
    setModal(true);
}

ko_stationdlg::~ko_stationdlg() = default;

void ko_stationdlg::initTitleBar()
{
    title(this, QStringLiteral("信息"), TitleCloseOnly);
}

// Shows a node's values and takes them over into the members; a null node leaves the form as it
// is. Members are also set directly, because a field that already holds the new value sends no
// change signal.
void ko_stationdlg::initDlg(Ko_BasicNode* node)
{
    if (!node)
        return;
    lineEdit_stationname->setText(QString::fromStdString(node->name));
    m_name = QString::fromStdString(node->name);
    // The fields clamp what they are given: a longitude of 500 shows as 360, a height of -20000 as
    // -9999.
    doubleSpinBox_L->setValue(node->coor.x());
    doubleSpinBox_N->setValue(node->coor.y());
    doubleSpinBox_H->setValue(node->coor.z());
    // What the fields hold (clamped, rounded to their decimals).
    m_L = doubleSpinBox_L->value();
    m_N = doubleSpinBox_N->value();
    m_H = doubleSpinBox_H->value();
    // Keeps the node's own unrounded coordinates until OnOK replaces them with the field values.
    m_coor = node->coor;
    lineEdit_linekmz->setText(QString::fromStdString(node->kmzstr));
    m_linepath = lineEdit_linekmz->text();
    // The cast is unchecked, so a node with type 4 must really be a Special_Polygon. For other
    // types the attribute line is emptied.
    auto* polygon = node->type == 4 ? static_cast<Special_Polygon*>(node) : nullptr;
    comboBox_polygon_attri->setEditText(polygon ? QString::fromStdString(polygon->attri) : QString());
    m_attri = comboBox_polygon_attri->currentText();
}

// Hides the rows that a kind doesn't use. Kind 1 keeps the line path, 4 the coordinates and
// attribute, 5 the coordinates and line path, 28 and -1 none of the three groups, and other kinds
// the coordinates alone. Name and buttons stay in each case. It never shows a widget again, so use
// a new dialog for another kind.
void ko_stationdlg::B_SetEnable(int kind)
{
    const std::vector<QWidget*> coordinates{label_2, doubleSpinBox_L, label_3, doubleSpinBox_N, label_4, doubleSpinBox_H};
    const std::vector<QWidget*> attribute{label_5, comboBox_polygon_attri};
    const std::vector<QWidget*> linePath{label_6, lineEdit_linekmz, pushButton_linekmz};
    auto hide = [](const std::vector<QWidget*>& widgets) {
        for (QWidget* w : widgets)
            w->hide();
    };
    if (kind == 1) {
        hide(coordinates);
        hide(attribute);
    }
    // The tests are not exclusive: kind 28 passes through this one and the next before its own,
    // and hiding a widget twice changes nothing.
    if (kind != 5 && kind != 1)
        hide(linePath);
    if (kind != 4)
        hide(attribute);
    if (kind == 28) {
        hide(coordinates);
        hide(attribute);
        hide(linePath);
    }
    if (kind == -1) {
        hide(coordinates);
        hide(attribute);
    }
}

void ko_stationdlg::OnOK(bool)
{
    // The order is longitude, latitude, height, matching x, y and z in initDlg.
    m_coor = osg::Vec3d(m_L, m_N, m_H);
    m_result = 1;
    close();
}

void ko_stationdlg::OnCancle(bool)
{
    m_result = 0;
    close();
}

void ko_stationdlg::OnSetKmz(bool)
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    // Without a context the file dialog simply gets no parent.
    const QString file = ptrl::ChooseOpenFile(ctx ? ctx->GetMainWidget() : nullptr, QStringLiteral("打开管线文件"),
                                              QStringLiteral("*.KMZ *.KML *.kml *.kmz"));
    // An empty name means that nothing was chosen, and the present path stays. Otherwise setText
    // also updates m_linepath through OnChangeLinePath.
    if (!file.isEmpty())
        lineEdit_linekmz->setText(file);
}

void ko_stationdlg::OnChangeProjname(const QString& text) { m_name = text; }
void ko_stationdlg::OnChangeL(double v) { m_L = v; }
void ko_stationdlg::OnChangeN(double v) { m_N = v; }
void ko_stationdlg::OnChangeH(double v) { m_H = v; }
void ko_stationdlg::OnChangePolyAttri(const QString& text) { m_attri = text; }
void ko_stationdlg::OnChangeLinePath(const QString& text) { m_linepath = text; }
