/*
 * Shows the runways of one airport in a model over airstrip_info and, on request, the key points
 * of the current runway in a second model over airstrip_keypoints. The airport is read from the
 * engine context once, at construction, so a later change there does not reach an open window.
 * Edits in both tables wait in their models until a commit in one transaction. Runways are deleted
 * directly in the database and the model is read again, while key points are removed in their
 * model and then committed. The key-point model is null until points are first shown and is
 * replaced each time they are shown again.
 */
#include "searchPaodaoFrm.h"

#include "FitColumns.h"
#include "NumberDelegate.h"
#include "core/RunwayRecords.h"

#include <engine/IEngineContext.h>
#include <engine/NoEditDeletegate.h>
#include <framekit/myMessageBox.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// A group box's grid starts 15 pixels down, below the box's title.
void clearTitle(QGridLayout* grid)
{
    int left, top, right, bottom;
    grid->getContentsMargins(&left, &top, &right, &bottom);
    grid->setContentsMargins(left, 15, right, bottom);
}

// The rows of the selected cells, each once, highest first.
QList<int> selectedRowsDescending(QTableView* view)
{
    QSet<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
        rows.insert(i.row());
    QList<int> out = rows.values();
    std::sort(out.begin(), out.end(), std::greater<int>());
    return out;
}

} // namespace

searchPaodaoFrm::searchPaodaoFrm(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("searchpaodaoFrm");
    resize(598, 574);
    setWindowTitle(QStringLiteral("跑道信息"));
    auto* layout = new QVBoxLayout(this);
    auto* groupBox_2 = new QGroupBox(QStringLiteral("跑道信息"), this);
    groupBox_2->setObjectName("groupBox_2");
    auto* grid2 = new QGridLayout(groupBox_2);
    clearTitle(grid2);
    tv_airstripInfo = new QTableView(groupBox_2);
    tv_airstripInfo->setObjectName("tv_airstripInfo");
    grid2->addWidget(tv_airstripInfo, 0, 0);
    auto* row = new QHBoxLayout();
    row->addStretch(3);
    bt_keypoints = button(groupBox_2, "bt_keypoints", QStringLiteral("查看关键点信息"));
    bt_revise = button(groupBox_2, "bt_revise", QStringLiteral("编辑"));
    bt_add = button(groupBox_2, "bt_add", QStringLiteral("新增"));
    bt_del = button(groupBox_2, "bt_del", QStringLiteral("删除"));
    row->addWidget(bt_keypoints, 2);
    for (QPushButton* b : {bt_revise, bt_add, bt_del})
        row->addWidget(b, 1);
    grid2->addLayout(row, 1, 0);
    layout->addWidget(groupBox_2, 1);
    auto* groupBox = new QGroupBox(QStringLiteral("跑道中线关键点信息"), this);
    groupBox->setObjectName("groupBox");
    auto* grid = new QGridLayout(groupBox);
    clearTitle(grid);
    tv_keypoints = new QTableView(groupBox);
    tv_keypoints->setObjectName("tv_keypoints");
    grid->addWidget(tv_keypoints, 0, 0, 4, 1);
    bt_addkeypoints = button(groupBox, "bt_addkeypoints", QStringLiteral("新增"));
    bt_delkeypoints = button(groupBox, "bt_delkeypoints", QStringLiteral("删除"));
    bt_ok = button(groupBox, "bt_ok", QStringLiteral("编辑"));
    grid->addWidget(bt_addkeypoints, 0, 1);
    grid->addWidget(bt_delkeypoints, 1, 1);
    grid->addWidget(bt_ok, 2, 1);
    layout->addWidget(groupBox, 1);

    m_titleBar->setTitleContent(QStringLiteral("检索跑道信息"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();

    m_airport = e3d::IEngineContext::Instance()->GetCurrentAirport();
    connect(bt_keypoints, &QPushButton::clicked, this, &searchPaodaoFrm::searchKeypoints);
    connect(bt_del, &QPushButton::clicked, this, &searchPaodaoFrm::slotdel);
    connect(bt_revise, &QPushButton::clicked, this, &searchPaodaoFrm::slotrevise);
    connect(bt_addkeypoints, &QPushButton::clicked, this, &searchPaodaoFrm::slotaddkeypoints);
    connect(bt_delkeypoints, &QPushButton::clicked, this, &searchPaodaoFrm::slotdelkeypoints);
    connect(bt_ok, &QPushButton::clicked, this, &searchPaodaoFrm::slotrevisekeypoints);
    tv_airstripInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv_airstripInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_airstripInfo->verticalHeader()->hide();
    tv_keypoints->verticalHeader()->hide();
    bt_add->hide();

    m_db = e3d::IEngineContext::Instance()->GetDatabase();
    if (!m_db.open())
        myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("数据库打开失败！"), MsgInformation,
                                       MsgButtonOk, true);
    m_runways = new QSqlTableModel(tv_airstripInfo, m_db);
    m_runways->setTable("airstrip_info");
    QSqlField airport("AIRPORTNAME", QVariant::String);
    airport.setValue(m_airport);
    // The filter is plain SQL text, so the airport name goes through the driver's quoting; a name
    // such as O'Hare would otherwise break the condition.
    m_runways->setFilter("AIRPORTNAME=" + m_db.driver()->formatValue(airport));
    m_runways->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_runways->select();
    // Titles go by position and have to follow the column order of airstrip_info. Columns 0 and 8,
    // the ID and the projection path, are hidden below.
    const QStringList headers = {"ID", "跑道号", "长度", "宽度", "机场名称", "坐标系统", "椭球基准", "投影方式",
                                 "投影路径", "中心点经度一", "中心点纬度一", "中心点海拔一", "中心点经度二",
                                 "中心点纬度二", "中心点海拔二", "真北方位角"};
    for (int i = 0; i < headers.size(); ++i)
        m_runways->setHeaderData(i, Qt::Horizontal, headers[i]);
    tv_airstripInfo->setModel(m_runways);
    tv_airstripInfo->hideColumn(0);
    tv_airstripInfo->hideColumn(8);
    fitColumnsToContents(tv_airstripInfo);
    // Key points find their runway by airport name and runway number, so changing column 1 or 4
    // here would leave the points without their runway.
    for (int c : {1, 4, 5, 6})
        tv_airstripInfo->setItemDelegateForColumn(c, new e3d::NoEditDeletegate(tv_airstripInfo));
    for (int c : {2, 3, 9, 10, 11, 12, 13, 14})
        tv_airstripInfo->setItemDelegateForColumn(c, new NumberDelegate(tv_airstripInfo));
}

// True when the box returns 0, its OK answer; any other result counts as a refusal.
bool searchPaodaoFrm::ask()
{
    return myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("确定要删除所选项？"),
                                          MsgQuestion, MsgButtonOkCancel, true) == 0;
}

// Follows the view's current row, not its selection, and gives an empty string when no row is
// current.
QString searchPaodaoFrm::currentNumber() const
{
    const int row = tv_airstripInfo->currentIndex().row();
    return row < 0 ? QString() : m_runways->record(row).value("NUMBER").toString();
}

// Builds a new model for the runway each time, so key-point edits not yet committed are lost, and
// a pointer taken from keyPointModel() before the call is no longer valid after it.
void searchPaodaoFrm::showKeyPoints(const QString& number)
{
    // Null on the first call, which delete accepts. The view lets go of a model that is deleted,
    // so nothing is drawn from the old one before setModel below.
    delete m_keyPoints;
    m_keyPoints = new runwaydesk::BulkInsertModel(tv_keypoints, m_db);
    m_keyPoints->setTable("airstrip_keypoints");
    m_keyPoints->setFilter(runwaydesk::keyPointFilter(m_db, m_airport, number));
    m_keyPoints->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_keyPoints->select();
    const QStringList headers = {"ID", "名称", "机场名称", "跑道号", "X", "Y", "Z"};
    for (int i = 0; i < headers.size(); ++i)
        m_keyPoints->setHeaderData(i, Qt::Horizontal, headers[i]);
    tv_keypoints->setModel(m_keyPoints);
    tv_keypoints->hideColumn(0);
    fitColumnsToContents(tv_keypoints);
    // Airport name and runway number are what the filter matches; an edited one would move the
    // point out of this runway's table.
    for (int c : {2, 3})
        tv_keypoints->setItemDelegateForColumn(c, new e3d::NoEditDeletegate(tv_keypoints));
    for (int c : {4, 5, 6})
        tv_keypoints->setItemDelegateForColumn(c, new NumberDelegate(tv_keypoints));
}

void searchPaodaoFrm::searchKeypoints()
{
    if (tv_airstripInfo->currentIndex().row() < 0) {
        myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("请选择跑道！"), MsgInformation,
                                       MsgButtonOk, true);
        return;
    }
    showKeyPoints(currentNumber());
}

// The chosen runways go with their key points in one transaction; a refusal
// deletes nothing and says why.
void searchPaodaoFrm::slotdel()
{
    if (!ask())
        return;
    // The numbers are collected before the deletion, since row positions mean nothing once the
    // model has been read again.
    QStringList numbers;
    for (int row : selectedRowsDescending(tv_airstripInfo))
        numbers << m_runways->record(row).value("NUMBER").toString();
    QString error;
    if (!numbers.isEmpty() && !runwaydesk::deleteRunways(m_db, m_airport, numbers, &error))
        myMessageBox::showMyMessageBox(this, QString(), error, MsgWarning, MsgButtonOk, true);
    // The deletion went past the model, so it is read again, after a refusal too. This also drops
    // runway edits that were not confirmed.
    m_runways->select();
}

// Works as a two-state button told by its text: the first click allows double-click editing, the
// second ends it and commits. A refused commit therefore leaves the table read-only as well.
void searchPaodaoFrm::slotrevise()
{
    if (bt_revise->text() == QStringLiteral("编辑")) {
        tv_airstripInfo->setEditTriggers(QAbstractItemView::DoubleClicked);
        bt_revise->setText(QStringLiteral("确认"));
        return;
    }
    bt_revise->setText(QStringLiteral("编辑"));
    tv_airstripInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QString error;
    if (!runwaydesk::commitInTransaction(m_runways, &error))
        myMessageBox::showMyMessageBox(this, QString(), error, MsgWarning, MsgButtonOk, true);
}

// The new row goes on top with its airport and number filled in, because the view does not let the
// user edit those columns and a point without them would not match the filter. Nothing happens
// until key points have been shown.
void searchPaodaoFrm::slotaddkeypoints()
{
    if (!m_keyPoints)
        return;
    m_keyPoints->insertRow(0);
    m_keyPoints->setData(m_keyPoints->index(0, 2), m_airport);
    m_keyPoints->setData(m_keyPoints->index(0, 3), currentNumber());
}

void searchPaodaoFrm::slotdelkeypoints()
{
    if (!ask() || !m_keyPoints)
        return;
    // Removing a new, uncommitted row shifts the rows below it at once, so the highest goes first
    // to keep the remaining row numbers right.
    for (int row : selectedRowsDescending(tv_keypoints))
        m_keyPoints->removeRow(row);
    // The removals are only marked in the model so far; this commits them, along with other
    // pending key-point edits.
    slotrevisekeypoints();
}

// Each click on bt_ok commits, as it has no editing state to switch. The table is rebuilt from the
// database afterwards whatever the result, so a refused edit disappears and an accepted new row
// comes back as stored.
void searchPaodaoFrm::slotrevisekeypoints()
{
    if (!m_keyPoints)
        return;
    QString error;
    if (!runwaydesk::commitInTransaction(m_keyPoints, &error))
        myMessageBox::showMyMessageBox(this, QString(), error, MsgWarning, MsgButtonOk, true);
    showKeyPoints(currentNumber());
}
