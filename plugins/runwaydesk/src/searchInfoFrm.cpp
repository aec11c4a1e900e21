/*
 * Lists airports of one unit, or of one name, in a single table model over airport_info, and lets
 * the user edit or delete them. A click in the unit tree or a search swaps the model's filter and
 * selects again, which drops edits not yet confirmed; edits and removals wait in the model until a
 * commit in one transaction. The model stays null when the database cannot be opened, so the slots
 * test it before use. The runway window takes its airport from the engine context, which therefore
 * has to be set before that window is built.
 */
#include "searchInfoFrm.h"

#include "FitColumns.h"
#include "core/RunwayRecords.h"
#include "core/UnitDirectory.h"
#include "searchPaodaoFrm.h"
#include "zbDelegate.h"

#include <engine/IEngineContext.h>
#include <engine/NoEditDeletegate.h>
#include <framekit/myMessageBox.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

searchInfoFrm::searchInfoFrm(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("searchInfoFrm");
    resize(890, 538);
    setWindowTitle(QStringLiteral("检索信息"));
    auto* gridLayout = new QGridLayout(this);
    auto* horizontalLayout_2 = new QHBoxLayout();
    treeWidget = new QTreeWidget(this);
    treeWidget->setColumnCount(1);
    horizontalLayout_2->addWidget(treeWidget, 1);
    auto* verticalLayout = new QVBoxLayout();
    auto* horizontalLayout = new QHBoxLayout();
    auto make = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Return pressed in the name field of a dialog would otherwise press an auto-default
        // button, which could be the edit or the delete one.
        b->setAutoDefault(false);
        return b;
    };
    bt_pdinfo = make("bt_pdinfo", QStringLiteral("查看跑道"));
    bt_revise = make("bt_revise", QStringLiteral("编辑"));
    bt_add = make("bt_add", QStringLiteral("新增"));
    bt_del = make("bt_del", QStringLiteral("删除"));
    bt_search = make("bt_search", QStringLiteral("搜索"));
    le_airportName = new QLineEdit(this);
    le_airportName->setObjectName("le_airportName");
    for (QPushButton* b : {bt_pdinfo, bt_revise, bt_add, bt_del})
        horizontalLayout->addWidget(b, 1);
    horizontalLayout->addWidget(new QLabel(QStringLiteral(" 机场名称："), this), 1);
    horizontalLayout->addWidget(le_airportName, 3);
    horizontalLayout->addWidget(bt_search, 1);
    verticalLayout->addLayout(horizontalLayout);
    tv_airportInfo = new QTableView(this);
    tv_airportInfo->setObjectName("tv_airportInfo");
    verticalLayout->addWidget(tv_airportInfo);
    horizontalLayout_2->addLayout(verticalLayout, 3);
    gridLayout->addLayout(horizontalLayout_2, 0, 0);

    m_titleBar->setTitleContent(QStringLiteral("信息检索"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();

    connect(bt_search, &QPushButton::clicked, this, &searchInfoFrm::searchInfo);
    connect(bt_add, &QPushButton::clicked, this, &searchInfoFrm::slotadd);
    connect(bt_revise, &QPushButton::clicked, this, &searchInfoFrm::slotrevise);
    connect(bt_del, &QPushButton::clicked, this, &searchInfoFrm::slotdel);
    connect(bt_pdinfo, &QPushButton::clicked, this, &searchInfoFrm::slotPaodaoInfo);
    tv_airportInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv_airportInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_airportInfo->verticalHeader()->hide();
    bt_add->hide();
    treeWidget->setHeaderLabels({QStringLiteral("单位名称")});
    connect(treeWidget, &QTreeWidget::itemClicked, this, &searchInfoFrm::showTable);

    m_db = e3d::IEngineContext::Instance()->GetDatabase();
    if (!m_db.open()) {
        myMessageBox::showMyMessageBox(nullptr, "Database Error", m_db.lastError().text(), MsgCritical, MsgButtonOk,
                                       true);
        myMessageBox::showMyMessageBox(nullptr, "Warning", QStringLiteral("无法打开数据库！"), MsgInformation,
                                       MsgButtonOk, true);
    } else {
        m_model = new QSqlTableModel(tv_airportInfo, m_db);
        m_model->setTable("airport_info");
        m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
        // The condition 1=0 matches no row, so the table starts empty with its columns in place
        // until a unit is clicked or a search is run.
        m_model->setFilter("COMPANY IS NULL AND 1=0");
        m_model->select();
        // Titles go by position, so this list has to keep the column order of airport_info.
        const QStringList headers = {"ID", "机场名称", "等级", "类型", "单位", "地区"};
        for (int i = 0; i < headers.size(); ++i)
            m_model->setHeaderData(i, Qt::Horizontal, headers[i]);
        tv_airportInfo->setModel(m_model);
        tv_airportInfo->hideColumn(0);
        // The status column is the table's own bookkeeping, not the user's.
        for (int c = headers.size(); c < m_model->columnCount(); ++c)
            tv_airportInfo->hideColumn(c);
        fitColumnsToContents(tv_airportInfo);
        // The view does not own its delegates, so each takes the view as its parent and is deleted
        // with it.
        tv_airportInfo->setItemDelegateForColumn(2, new zbDelegate(tv_airportInfo, 0));
        tv_airportInfo->setItemDelegateForColumn(3, new zbDelegate(tv_airportInfo, 1));
        tv_airportInfo->setItemDelegateForColumn(4, new e3d::NoEditDeletegate(tv_airportInfo));
    }
    showTree();
}

namespace {
// A QPointer turns null when the window is deleted, so no dangling pointer is left here for
// runwayForm() to hand out.
QPointer<QWidget> g_runwayForm;
}

// The runway window stays open after this form, as its own window.
searchInfoFrm::~searchInfoFrm() = default;

QWidget* searchInfoFrm::runwayForm()
{
    return g_runwayForm;
}

// Deletes at once, so the window and its models are gone on return. With no window open the
// pointer is null and deleting it does nothing.
void searchInfoFrm::closeRunwayForm()
{
    delete g_runwayForm.data();
}

// A model filter is raw SQL text without bound values, so the driver quotes the value here. The
// apostrophe in O'Hare would otherwise end the literal early.
QString searchInfoFrm::literal(const QString& value) const
{
    QSqlField field(QString(), QVariant::String);
    field.setValue(value);
    return m_db.driver()->formatValue(field);
}

// Puts the user's unit and its direct sub-units in the tree; showTable adds deeper levels. It
// clears nothing, so a second call would add a second root.
void searchInfoFrm::showTree()
{
    const QString unit = runwaydesk::userUnit(m_db, e3d::IEngineContext::Instance()->GetUserName());
    auto* top = new QTreeWidgetItem(treeWidget, {unit});
    for (const QString& sub : runwaydesk::subUnits(m_db, unit))
        new QTreeWidgetItem(top, {sub});
}

// Shows the airports filed under exactly this unit, without those of its sub-units. Children are
// looked up while the item has none, so repeated clicks do not double them.
void searchInfoFrm::showTable(QTreeWidgetItem* item, int column)
{
    const QString unit = item->text(column);
    if (m_model) {
        m_model->setFilter("COMPANY=" + literal(unit));
        m_model->select();
    }
    if (item->childCount() == 0)
        for (const QString& sub : runwaydesk::subUnits(m_db, unit))
            new QTreeWidgetItem(item, {sub});
}

// A name is compared whole, not as a part, and whatever its status; an empty field lists the rows
// of all units with ACTIVITYSTATUS 0.
void searchInfoFrm::searchInfo()
{
    if (!m_model)
        return;
    const QString name = le_airportName->text();
    m_model->setFilter(name.isEmpty() ? QString("ACTIVITYSTATUS=0") : "NAME=" + literal(name));
    m_model->select();
}

// The button's text is the state: "编辑" turns on double-click editing, "确认" turns it off and
// commits. Both literals have to match the text set here and in the constructor.
void searchInfoFrm::slotrevise()
{
    if (bt_revise->text() == QStringLiteral("编辑")) {
        tv_airportInfo->setEditTriggers(QAbstractItemView::DoubleClicked);
        bt_revise->setText(QStringLiteral("确认"));
        return;
    }
    bt_revise->setText(QStringLiteral("编辑"));
    tv_airportInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QString error;
    if (m_model && !runwaydesk::commitInTransaction(m_model, &error))
        myMessageBox::showMyMessageBox(this, QString(), error, MsgWarning, MsgButtonOk, true);
}

// Goes on when the box returns 0, its OK answer. Pending edits in other rows are committed
// together with the deletions.
void searchInfoFrm::slotdel()
{
    if (myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("确定要删除所选项？"), MsgQuestion,
                                       MsgButtonOkCancel, true) != 0 ||
        !m_model)
        return;
    QSet<int> rows;
    for (const QModelIndex& i : tv_airportInfo->selectionModel()->selectedIndexes())
        rows.insert(i.row());
    QList<int> ordered = rows.values();
    // Highest row first, because removing a new, uncommitted row shifts the rows below it at once.
    // Of rows 1 and 3, row 3 goes first and 1 still means the same airport.
    std::sort(ordered.begin(), ordered.end(), std::greater<int>());
    for (int r : ordered)
        m_model->removeRow(r);
    QString error;
    if (!runwaydesk::commitInTransaction(m_model, &error))
        myMessageBox::showMyMessageBox(this, QString(), error, MsgWarning, MsgButtonOk, true);
}

void searchInfoFrm::slotadd()
{
    if (m_model)
        m_model->insertRow(0);
}

void searchInfoFrm::slotPaodaoInfo()
{
    const int row = tv_airportInfo->currentIndex().row();
    if (row < 0 || !m_model) {
        myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("请选择机场！"), MsgInformation,
                                       MsgButtonOk, true);
        return;
    }
    // searchPaodaoFrm reads the current airport in its constructor, so the name is set before the
    // window is made.
    e3d::IEngineContext::Instance()->SetCurrentAirport(m_model->record(row).value("NAME").toString());
    closeRunwayForm();
    g_runwayForm = new searchPaodaoFrm(nullptr);
    g_runwayForm->show();
}
