// The parameter dialog's controls: four tab pages and the button row.
#include "patrolcore/ko_ptrlparadlg.h"

#include "DialogForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>

using namespace dlgform;

namespace {
// Makes one filter field running from 0 to high in steps of 1 with two decimals. A value set from
// outside is clamped to that range, so 150 put into a field with a high of 99.99 reads back as
// 99.99.
QDoubleSpinBox* spin(QWidget* parent, const char* name, double high)
{
    auto* box = named<QDoubleSpinBox>(parent, name);
    box->setRange(0, high);
    box->setDecimals(2);
    box->setSingleStep(1);
    return box;
}

// Adds one page and returns it so that the caller can put controls on it. The widget is made
// without a parent because addTab hands it to the tab widget, which then owns it. Pages are
// numbered in call order, from 0.
QWidget* page(QTabWidget* tabs, const char* name, const char* text)
{
    auto* w = new QWidget;
    w->setObjectName(name);
    tabs->addTab(w, QString::fromUtf8(text));
    return w;
}
} // namespace

// Creates the controls and stores the ones used later in members, so it must run before anything
// reads or fills those members. It connects no signals and loads no parameter values; it only sets
// ranges and starting texts. The order of the four page calls fixes the tab indices.
void ko_ptrlparadlg::buildForm()
{
    begin(this, "ko_ptrlparadlg", 433, 199);
    QGridLayout* outer = grid(this, "gridLayout_10");
    tabWidget = named<QTabWidget>(this, "tabWidget");
    outer->addWidget(tabWidget, 0, 0);
    QGridLayout* buttons = innerGrid("gridLayout_9");
    pushButton_ok = button(this, "pushButton_ok", QStringLiteral("确定"));
    pushButton_cancle = button(this, "pushButton_cancle", QStringLiteral("取消"));
    buttons->addWidget(pushButton_ok, 0, 0);
    buttons->addItem(hspace(), 0, 1);
    buttons->addWidget(pushButton_cancle, 0, 2);
    // The button grid has no parent of its own until this call puts it under the outer grid, below
    // the tabs.
    outer->addLayout(buttons, 1, 0);

    // 0 工程参数
    QWidget* tab = page(tabWidget, "tab", "工程参数");
    QGridLayout* units = innerGrid("gridLayout_4");
    units->addWidget(label(tab, "label", QStringLiteral("飞行单位")), 0, 0);
    lineEdit_strfly = named<QLineEdit>(tab, "lineEdit_strfly");
    units->addWidget(lineEdit_strfly, 0, 1);
    units->addWidget(label(tab, "label_2", QStringLiteral("报告编写单位")), 1, 0);
    lineEdit_strreport = named<QLineEdit>(tab, "lineEdit_strreport");
    units->addWidget(lineEdit_strreport, 1, 1);
    grid(tab, "gridLayout_6")->addLayout(units, 0, 0);

    // 1 过滤参数
    QWidget* tab2 = page(tabWidget, "tab_2", "过滤参数");
    auto* groupBox = named<QGroupBox>(tab2, "groupBox");
    groupBox->setTitle(QStringLiteral("过滤参数"));
    grid(tab2, "gridLayout")->addWidget(groupBox, 0, 0);
    QGridLayout* filters = innerGrid("gridLayout_2");
    // The three boxes must exist before the table below is built, because the table copies their
    // pointers.
    doubleSpinBox_height = spin(groupBox, "doubleSpinBox_height", 99.99);
    doubleSpinBox_area = spin(groupBox, "doubleSpinBox_area", 99.99);
    doubleSpinBox_edge = spin(groupBox, "doubleSpinBox_edge", 99999);
    // One entry per filter row: name label, field, unit label. The object names don't run in row
    // order (label_5, label_6, label_7 for the units, but label_8 for the third name), so take
    // them from here and don't compute them from the row number.
    const struct
    {
        const char *name, *text, *unitName, *unit;
        QDoubleSpinBox* box;
    } rows[] = {{"label_3", "最小高差", "label_5", "m", doubleSpinBox_height},
                {"label_4", "最小面积", "label_6", "m2", doubleSpinBox_area},
                {"label_8", "边缘忽略", "label_7", "m", doubleSpinBox_edge}};
    int r = 0;
    for (const auto& row : rows) {
        filters->addWidget(label(groupBox, row.name, QString::fromUtf8(row.text)), r, 0);
        filters->addWidget(row.box, r, 1);
        filters->addWidget(label(groupBox, row.unitName, QString::fromUtf8(row.unit)), r, 2);
        ++r;
    }
    // The labels and fields already have groupBox as parent, so this only places their grid inside
    // it.
    grid(groupBox, "gridLayout_5")->addLayout(filters, 0, 0);

    // 2 显示参数
    QWidget* tab3 = page(tabWidget, "tab_3", "显示参数");
    QGridLayout* display = grid(tab3, "gridLayout_8");
    checkBox_showlable = checkBox(tab3, "checkBox_showlable", QStringLiteral("显示异常标签"));
    checkBox_slectestyle = checkBox(tab3, "checkBox_slectestyle", QStringLiteral("强制选择模式"));
    display->addWidget(checkBox_showlable, 0, 0);
    display->addWidget(checkBox_slectestyle, 0, 1);
    QGridLayout* style = innerGrid("gridLayout_3");
    style->addWidget(label(tab3, "label_10", QStringLiteral("异常显示方式")), 0, 0);
    comboBox_showdiffstyle = named<QComboBox>(tab3, "comboBox_showdiffstyle");
    style->addWidget(comboBox_showdiffstyle, 0, 1);
    // Spans both columns, so the row runs under the two check boxes side by side above it.
    display->addLayout(style, 1, 0, 1, 2);
    QGridLayout* buffer = innerGrid("gridLayout_7");
    buffer->addWidget(label(tab3, "label_9", QStringLiteral("缓冲区半径")), 0, 0);
    horizontalSlider_showbuffer = named<QSlider>(tab3, "horizontalSlider_showbuffer");
    horizontalSlider_showbuffer->setOrientation(Qt::Horizontal);
    horizontalSlider_showbuffer->setTickPosition(QSlider::NoTicks);
    // The range has to come before the value: a new slider ends at 99, and setValue(100) would be
    // cut to 99.
    horizontalSlider_showbuffer->setRange(0, 500);
    // The step applies to the arrow keys; dragging can still stop on a value between the tens.
    horizontalSlider_showbuffer->setSingleStep(10);
    horizontalSlider_showbuffer->setValue(100);
    buffer->addWidget(horizontalSlider_showbuffer, 0, 1);
    // The starting text repeats the slider value set above, so change the two together.
    label_buffervaule = label(tab3, "label_buffervaule", QStringLiteral("100"));
    buffer->addWidget(label_buffervaule, 0, 2);
    display->addLayout(buffer, 2, 0, 1, 2);

    // 3 存储
    QWidget* tab4 = page(tabWidget, "tab_4", "存储");
    QGridLayout* store = grid(tab4, "gridLayout_11");
    auto* dirRow = new QHBoxLayout;
    dirRow->setObjectName("horizontalLayout");
    dirRow->setSpacing(6);
    dirRow->addWidget(label(tab4, "label_11", QStringLiteral("临时文件存储目录")));
    lineEdit_dir = named<QLineEdit>(tab4, "lineEdit_dir");
    dirRow->addWidget(lineEdit_dir);
    pushButton_opendir = button(tab4, "pushButton_opendir", QStringLiteral("浏览.."));
    dirRow->addWidget(pushButton_opendir);
    store->addLayout(dirRow, 0, 0);
    // The expanding spacer takes the spare height, which keeps the folder row at the top of the
    // page.
    store->addItem(new QSpacerItem(20, 73, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);

    // Opens on 显示参数, the third page added. Adding or moving a page before it means changing this
    // index.
    tabWidget->setCurrentIndex(2);
}
