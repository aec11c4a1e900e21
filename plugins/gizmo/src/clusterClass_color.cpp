/*
 * Shows the class_define table for editing next to a column of coloured code buttons, and passes
 * saved changes on. The constructor builds the layout first and then binds a table model to the
 * engine's database. Saving goes through define_class, which submits the edits, tells listeners,
 * and then has ObstacleTable rename the categories from the stored definitions.
 */
#include "clusterClass_color.h"

#include "ObstacleTable.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

struct LegendEntry
{
    const char* object;
    int code, r, g, b;
    bool whiteText;
};

// The code, not the position, identifies a category: the codes run 0 to 13 and then jump, so
// pushButton_14 carries 15 and pushButton_17 carries 88. These colours are fixed here and do not
// follow edits made in the table.
const LegendEntry kLegend[] = {
    {"pushButton_19", 0, 255, 255, 255, false}, {"pushButton", 1, 255, 255, 255, false},
    {"pushButton_2", 2, 255, 127, 0, false},    {"pushButton_3", 3, 0, 150, 0, false},
    {"pushButton_4", 4, 0, 210, 0, false},      {"pushButton_5", 5, 0, 255, 0, false},
    {"pushButton_6", 6, 255, 0, 0, false},      {"pushButton_7", 7, 255, 0, 255, false},
    {"pushButton_8", 8, 255, 0, 0, false},      {"pushButton_9", 9, 64, 64, 64, false},
    {"pushButton_10", 10, 254, 0, 96, false},   {"pushButton_11", 11, 0, 0, 255, false},
    {"pushButton_12", 12, 0, 254, 160, false},  {"pushButton_13", 13, 128, 0, 160, false},
    {"pushButton_14", 15, 0, 240, 240, false},  {"pushButton_15", 16, 0, 240, 240, false},
    {"pushButton_16", 42, 240, 240, 0, false},  {"pushButton_17", 88, 0, 0, 255, true},
    {"pushButton_18", 255, 0, 0, 0, true},
};

} // namespace

clusterClass_color::clusterClass_color(QWidget* parent) : BaseWindow(parent)
{
    setObjectName("clusterClass_color");
    resize(539, 465);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName("verticalLayout_2");
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);
    auto* grid = new QGridLayout;
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    outer->addLayout(grid);
    auto* upper = new QHBoxLayout;
    upper->setObjectName("horizontalLayout");
    upper->setSpacing(6);
    auto* legend = new QGroupBox("类别颜色及代号", this);
    legend->setObjectName("groupBox");
    legend->setMinimumWidth(97);
    auto* holder = new QWidget(legend);
    holder->setObjectName("layoutWidget");
    holder->setGeometry(10, 20, 77, 325);
    auto* buttons = new QVBoxLayout(holder);
    buttons->setObjectName("verticalLayout");
    buttons->setSpacing(1);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (const LegendEntry& e : kLegend) {
        auto* b = new QPushButton(QString::number(e.code), holder);
        b->setObjectName(e.object);
        b->setMaximumHeight(16);
        // The code in black on the light colours: the frame's own light text
        // colour would vanish on them.
        b->setStyleSheet(QString("background-color: rgb(%1, %2, %3); color: %4;")
                             .arg(e.r)
                             .arg(e.g)
                             .arg(e.b)
                             .arg(e.whiteText ? "rgb(255, 255, 255)" : "rgb(0, 0, 0)"));
        buttons->addWidget(b);
    }
    // The expanding spacer takes the spare height, which keeps the buttons packed at the top.
    buttons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    upper->addWidget(legend);
    m_table = new QTableView(this);
    m_table->setObjectName("tableView");
    upper->addWidget(m_table);
    grid->addLayout(upper, 0, 0);
    auto* lower = new QHBoxLayout;
    lower->setObjectName("horizontalLayout_2");
    lower->setSpacing(6);
    lower->addItem(new QSpacerItem(188, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* save = new QPushButton("保存", this);
    save->setObjectName("pushButton_add");
    lower->addWidget(save);
    grid->addLayout(lower, 1, 0);

    m_titleBar->setTitleContent("类别管理", 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();

    // Without an engine context m_db stays an invalid connection, so the window still opens but
    // its table has no rows.
    if (e3d::IEngineContext* context = e3d::IEngineContext::Instance())
        m_db = context->GetDatabase();
    // The model belongs to m_table and goes with it. Its edit strategy is left at Qt's default,
    // which submits a changed row when the user moves to another one.
    m_model = new QSqlTableModel(m_table, m_db);
    m_model->setTable("class_define");
    m_model->setFilter("");
    m_model->select();
    m_model->setHeaderData(0, Qt::Horizontal, "类别名称");
    m_model->setHeaderData(1, Qt::Horizontal, "类别编号");
    m_table->setModel(m_model);
    m_table->resizeColumnsToContents();
    m_table->show();
    connect(save, &QPushButton::clicked, this, &clusterClass_color::define_class);
}

clusterClass_color::~clusterClass_color() = default;

// submitAll comes first so that a row still being edited is stored before anyone reads
// class_define again. The signal goes out next, before the renaming, so listeners hear of new
// definitions even if the renaming then fails.
void clusterClass_color::define_class()
{
    m_model->submitAll();
    emit sendDefineClass();
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    if (!context)
        return;
    gizmo::ObstacleTable table(context->GetDatabase(), context->GetProjectName());
    QString why;
    if (!table.renameCategories(&why)) {
        e3d::Console::Instance()->Warning(("类别管理：" + why).toStdString());
        return;
    }
    // Reached only after a successful renaming; on failure the window stays open and the reason is
    // in the console.
    hide();
}
