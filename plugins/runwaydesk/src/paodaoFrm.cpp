/*
 * Runs the runway dialog: the basic data and end points, the choice of a coordinate system, and a
 * key point table edited in memory. There are two separate writes: "添加" inserts the runway row,
 * while "完成添加" submits the table's waiting changes. Key points that are typed, picked in the 3D
 * view or imported from a file all pass through addKeyPointRows. m_geographic and m_projWkt decide
 * in which coordinates a picked point is kept, and m_filterAirport and m_filterNumber which stored
 * rows are shown. The table model is made only when the database opens, so its users test it
 * first.
 */
#include "paodaoFrm.h"

#include "CGetKeyPoint.h"
#include "FitColumns.h"
#include "NumberDelegate.h"
#include "core/KeyPointImport.h"
#include "core/PrjFile.h"
#include "core/ProjectedPoint.h"
#include "core/RunwayRecords.h"

#include <engine/IEngineContext.h>
#include <engine/NoEditDeletegate.h>
#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>
#include <globe/CXViewer.h>

#include <osgViewer/View>

#include <QCloseEvent>
#include <QFile>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    return c;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit would
    // then click one of them.
    b->setAutoDefault(false);
    return b;
}

// A group box's grid starts 15 pixels down, below the box's title.
void clearTitle(QGridLayout* grid)
{
    int left, top, right, bottom;
    grid->getContentsMargins(&left, &top, &right, &bottom);
    grid->setContentsMargins(left, 15, right, bottom);
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// The upper row of group boxes has stretch 2, the key point group 1 and the button row none, so
// extra height is shared two to one between the first two.
void Ui_paodaoFrm::setupUi(QDialog* form)
{
    form->setObjectName("paodaoFrm");
    form->resize(594, 534);
    form->setWindowTitle(QStringLiteral("跑道信息管理"));
    auto* verticalLayout_3 = new QVBoxLayout(form);
    auto* horizontalLayout = new QHBoxLayout();
    verticalLayout_3->addLayout(horizontalLayout, 2);

    auto* left = new QVBoxLayout();
    auto* groupBox_3 = new QGroupBox(QStringLiteral("基本信息"), form);
    groupBox_3->setObjectName("groupBox_3");
    auto* gridLayout = new QGridLayout(groupBox_3);
    clearTitle(gridLayout);
    cb_airportname = comboBox(groupBox_3, "cb_airportname", {});
    le_airstripNumber = lineEdit(groupBox_3, "le_airstripNumber");
    le_airstripLength = lineEdit(groupBox_3, "le_airstripLength");
    le_airstripWidth = lineEdit(groupBox_3, "le_airstripWidth");
    le_airstripAzimuth_1 = lineEdit(groupBox_3, "le_airstripAzimuth_1");
    // The position in this list is the grid row, caption in column 0 and widget in column 1, so an
    // entry can be moved or added here alone.
    const QList<QPair<QString, QWidget*>> basics = {{QStringLiteral("机场名称："), cb_airportname},
                                                    {QStringLiteral("跑 道 号："), le_airstripNumber},
                                                    {QStringLiteral("长    度："), le_airstripLength},
                                                    {QStringLiteral("宽    度："), le_airstripWidth},
                                                    {QStringLiteral("真方位角："), le_airstripAzimuth_1}};
    for (int i = 0; i < basics.size(); ++i) {
        gridLayout->addWidget(new QLabel(basics[i].first, groupBox_3), i, 0);
        gridLayout->addWidget(basics[i].second, i, 1);
    }
    left->addWidget(groupBox_3);

    auto* groupBox_5 = new QGroupBox(QStringLiteral("跑道两端中点坐标"), form);
    groupBox_5->setObjectName("groupBox_5");
    auto* gridLayout_2 = new QGridLayout(groupBox_5);
    clearTitle(gridLayout_2);
    gridLayout_2->addWidget(label(groupBox_5, "label_24", QStringLiteral("端点一")), 0, 1, Qt::AlignCenter);
    gridLayout_2->addWidget(label(groupBox_5, "label_25", QStringLiteral("端点二")), 0, 2, Qt::AlignCenter);
    label_lon = label(groupBox_5, "label_lon", QStringLiteral("经度"));
    label_lat = label(groupBox_5, "label_lat", QStringLiteral("纬度"));
    longtitude_1 = lineEdit(groupBox_5, "longtitude_1");
    longtitude_2 = lineEdit(groupBox_5, "longtitude_2");
    latitude_1 = lineEdit(groupBox_5, "latitude_1");
    latitude_2 = lineEdit(groupBox_5, "latitude_2");
    height_1 = lineEdit(groupBox_5, "height_1");
    height_2 = lineEdit(groupBox_5, "height_2");
    gridLayout_2->addWidget(label_lon, 1, 0, Qt::AlignCenter);
    gridLayout_2->addWidget(longtitude_1, 1, 1);
    gridLayout_2->addWidget(longtitude_2, 1, 2);
    gridLayout_2->addWidget(label_lat, 2, 0, Qt::AlignCenter);
    gridLayout_2->addWidget(latitude_1, 2, 1);
    gridLayout_2->addWidget(latitude_2, 2, 2);
    gridLayout_2->addWidget(label(groupBox_5, "label_22", QStringLiteral("高程")), 3, 0, Qt::AlignCenter);
    gridLayout_2->addWidget(height_1, 3, 1);
    gridLayout_2->addWidget(height_2, 3, 2);
    left->addWidget(groupBox_5);
    horizontalLayout->addLayout(left);

    auto* groupBox_2 = new QGroupBox(QStringLiteral("坐标投影"), form);
    groupBox_2->setObjectName("groupBox_2");
    auto* gridLayout_4 = new QGridLayout(groupBox_2);
    clearTitle(gridLayout_4);
    // The order counts: zuobiaoxitong takes index 1 as the projected system.
    cb_zuobiaoxitong = comboBox(groupBox_2, "cb_zuobiaoxitong", {QStringLiteral("地理坐标系"), QStringLiteral("投影坐标系")});
    // The ellipsoid and projection texts are data as well as captions: they name the folders below
    // prjPath and go into tmWkt, so rewording one breaks the lookup of its files.
    cb_tuoqiu = comboBox(groupBox_2, "cb_tuoqiu", {"WGS84", "CGCS2000"});
    cb_touying = comboBox(groupBox_2, "cb_touying", {"UTM", "Gauss Kruger 3 Degree", "Gauss Kruger 6 Degree"});
    cb_qudai = comboBox(groupBox_2, "cb_qudai", {});
    le_eastOFF = lineEdit(groupBox_2, "le_eastOFF");
    le_northOFF = lineEdit(groupBox_2, "le_northOFF");
    le_centerLon = lineEdit(groupBox_2, "le_centerLon");
    le_scaleFactor = lineEdit(groupBox_2, "le_scaleFactor");
    le_originLat = lineEdit(groupBox_2, "le_originLat");
    // Nine entries fill rows 0 to 8, each widget two columns wide. The two file buttons share row
    // 9 beneath them and must move down if a parameter is added.
    const QList<QPair<QString, QWidget*>> projection = {
        {QStringLiteral(" 坐标系统："), cb_zuobiaoxitong}, {QStringLiteral(" 椭球基准："), cb_tuoqiu},
        {QStringLiteral(" 投影方式："), cb_touying},       {QStringLiteral(" 区（带）："), cb_qudai},
        {QStringLiteral(" 东 偏 移："), le_eastOFF},       {QStringLiteral(" 北 偏 移："), le_northOFF},
        {QStringLiteral(" 中央经线："), le_centerLon},     {QStringLiteral(" 比例因子："), le_scaleFactor},
        {QStringLiteral(" 纬线原点："), le_originLat}};
    for (int i = 0; i < projection.size(); ++i) {
        gridLayout_4->addWidget(new QLabel(projection[i].first, groupBox_2), i, 0);
        gridLayout_4->addWidget(projection[i].second, i, 1, 1, 2);
    }
    bt_ReadFromFile = button(groupBox_2, "bt_ReadFromFile", QStringLiteral("从文件读取"));
    bt_SaveAsFile = button(groupBox_2, "bt_SaveAsFile", QStringLiteral("保存为文件"));
    gridLayout_4->addWidget(bt_ReadFromFile, 9, 1);
    gridLayout_4->addWidget(bt_SaveAsFile, 9, 2);
    horizontalLayout->addWidget(groupBox_2);

    auto* groupBox = new QGroupBox(QStringLiteral("跑道中线关键点信息"), form);
    groupBox->setObjectName("groupBox");
    auto* gridLayout_5 = new QGridLayout(groupBox);
    clearTitle(gridLayout_5);
    tv_keypoints = new QTableView(groupBox);
    tv_keypoints->setObjectName("tv_keypoints");
    // Spans five rows, one for each button stacked beside it.
    gridLayout_5->addWidget(tv_keypoints, 0, 0, 5, 1);
    bt_add = button(groupBox, "bt_add", QStringLiteral("输入信息"));
    bt_del = button(groupBox, "bt_del", QStringLiteral("删除信息"));
    bt_importPoint = button(groupBox, "bt_importPoint", QStringLiteral("批量导入"));
    bt_getPoint = button(groupBox, "bt_getPoint", QStringLiteral("手动拾取"));
    bt_ok = button(groupBox, "bt_ok", QStringLiteral("完成添加"));
    int row = 0;
    for (QPushButton* b : {bt_add, bt_del, bt_importPoint, bt_getPoint, bt_ok})
        gridLayout_5->addWidget(b, row++, 1);
    verticalLayout_3->addWidget(groupBox, 1);

    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->addStretch();
    bt_complete = button(form, "bt_complete", QStringLiteral("确定"));
    horizontalLayout_2->addWidget(bt_complete);
    verticalLayout_3->addLayout(horizontalLayout_2);
}

paodaoFrm::paodaoFrm(QWidget* parent) : BaseDialog(parent)
{
    setupUi(this);
    m_titleBar->setTitleContent(QStringLiteral("跑道信息"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    bt_complete->setText(QStringLiteral("添加"));
    // The style sheet's font and arrow come with polishing: the projections'
    // names then get their whole width (text, padding and arrow), taken by
    // the layout from the other columns.
    cb_touying->ensurePolished();
    cb_touying->setMinimumWidth(cb_touying->fontMetrics().horizontalAdvance("Gauss Kruger 3 Degree") + 40);

    // The same state that zuobiaoxitong(0) sets, matching the geographic system that the combo box
    // starts with.
    for (QWidget* w : std::initializer_list<QWidget*>{le_eastOFF, le_northOFF, le_centerLon, le_scaleFactor,
                                                      le_originLat, bt_SaveAsFile, bt_ReadFromFile, cb_touying,
                                                      cb_qudai})
        w->setEnabled(false);
    // Stands for "no airport chosen". addKeyPointRows, slotGetPoint, slotImportPoint and
    // addPaodaoInfo compare with exactly this text, so it must change in all of them together.
    cb_airportname->addItem("NULL");
    // addTuoqiu runs only when the user picks an ellipsoid; without this line the first zone
    // lookup would have an empty folder name in its path.
    m_ellipsoid = cb_tuoqiu->currentText();
    tv_keypoints->verticalHeader()->hide();

    connect(bt_add, &QPushButton::clicked, this, &paodaoFrm::addKeyPoints);
    connect(bt_del, &QPushButton::clicked, this, &paodaoFrm::delKeyPoints);
    connect(bt_ok, &QPushButton::clicked, this, &paodaoFrm::commitKeyPoints);
    connect(bt_complete, &QPushButton::clicked, this, &paodaoFrm::addPaodaoInfo);
    // activated reports the user's choices only, so filling, clearing or resetting a combo box in
    // code does not start these slots; textEdited likewise ignores setText. QOverload picks the
    // int version of the signal.
    connect(cb_airportname, QOverload<int>::of(&QComboBox::activated), this, &paodaoFrm::connectKeypoints);
    connect(le_airstripNumber, &QLineEdit::textEdited, this, &paodaoFrm::slotNumberEditing);
    connect(bt_getPoint, &QPushButton::clicked, this, &paodaoFrm::slotGetPoint);
    connect(cb_zuobiaoxitong, QOverload<int>::of(&QComboBox::activated), this, &paodaoFrm::zuobiaoxitong);
    connect(cb_tuoqiu, QOverload<int>::of(&QComboBox::activated), this, &paodaoFrm::addTuoqiu);
    connect(cb_touying, QOverload<int>::of(&QComboBox::activated), this, &paodaoFrm::addTouying);
    connect(cb_qudai, QOverload<int>::of(&QComboBox::activated), this, &paodaoFrm::selectPrj);
    connect(bt_ReadFromFile, &QPushButton::clicked, this, &paodaoFrm::slotReadFromFile);
    connect(bt_SaveAsFile, &QPushButton::clicked, this, &paodaoFrm::slotSaveAsFile);
    connect(bt_importPoint, &QPushButton::clicked, this, &paodaoFrm::slotImportPoint);

    // In this order, because the airport query uses the connection that initKeyPointTable sets up.
    initKeyPointTable();
    loadAirportNames();
}

// Covers a dialog destroyed while picking is still on; after closeEvent has run, stopPicking finds
// nothing to do.
paodaoFrm::~paodaoFrm()
{
    stopPicking();
}

void paodaoFrm::warn(const QString& title, const QString& text, QWidget* parent)
{
    myMessageBox::showMyMessageBox(parent, title, text, MsgWarning, MsgButtonOk, true);
}

// Prepares the model but reads no rows: the table stays empty until readFilter selects. When the
// database does not open it returns before the model is made, and the rest of the dialog stays
// usable.
void paodaoFrm::initKeyPointTable()
{
    m_db = e3d::IEngineContext::Instance()->GetDatabase();
    if (!m_db.open()) {
        myMessageBox::showMyMessageBox(nullptr, "Database Error", m_db.lastError().text(), MsgCritical, MsgButtonOk,
                                       true);
        return;
    }
    // The view is the model's parent and deletes it.
    m_model = new runwaydesk::BulkInsertModel(tv_keypoints, m_db);
    m_model->setTable("airstrip_keypoints");
    // Edits, removals and new rows wait in the model until commitInTransaction submits them.
    // BulkInsertModel relies on this strategy too, since it holds new rows for a joint insert.
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    const QStringList captions = {"ID", QStringLiteral("名称"), QStringLiteral("机场名称"), QStringLiteral("跑道号"),
                                  QStringLiteral("经度(X)"), QStringLiteral("纬度(Y)"), QStringLiteral("海拔(Z)")};
    // Works only after setTable, as a header can be set only for a column the model already has.
    // The captions go by position: 2 and 3 are the airport and runway number, 4 to 6 the
    // coordinates, as insertKeyPointsAtTop fills them.
    for (int i = 0; i < captions.size(); ++i)
        m_model->setHeaderData(i, Qt::Horizontal, captions[i]);
    tv_keypoints->setModel(m_model);
    // Comes after setModel, because the view has no column 0 to hide before that.
    tv_keypoints->hideColumn(0);
    fitColumnsToContents(tv_keypoints);
    // A view does not take ownership of a column delegate, so each one is constructed with the
    // view as its parent.
    tv_keypoints->setItemDelegateForColumn(2, new e3d::NoEditDeletegate(tv_keypoints));
    tv_keypoints->setItemDelegateForColumn(3, new e3d::NoEditDeletegate(tv_keypoints));
    for (int c : {4, 5, 6})
        tv_keypoints->setItemDelegateForColumn(c, new NumberDelegate(tv_keypoints));
}

void paodaoFrm::loadAirportNames()
{
    // Appended after "NULL", which therefore stays the current entry until the user chooses an
    // airport.
    cb_airportname->addItems(runwaydesk::airportNamesForUser(m_db, e3d::IEngineContext::Instance()->GetUserName()));
}

// Shows the rows for m_filterAirport and m_filterNumber, which the caller sets first. Selecting
// again drops changes that were not submitted, so those to be kept have to be committed before
// this call.
void paodaoFrm::readFilter()
{
    m_filter = runwaydesk::keyPointFilter(m_db, m_filterAirport, m_filterNumber);
    if (!m_model)
        return;
    m_model->setFilter(m_filter);
    // setFilter selects by itself only when the model already holds a result; the first read
    // depends on this call.
    m_model->select();
}

// Runs when the user picks an airport, and combines it with whatever runway number is in the field
// at that moment.
void paodaoFrm::connectKeypoints(int)
{
    m_filterAirport = cb_airportname->currentText();
    m_filterNumber = le_airstripNumber->text();
    readFilter();
}

// Follows the number as it is typed: entering 18L filters for 1, then 18, then 18L. A model that
// has been read selects again at each step, while one not yet read just keeps the filter for its
// first select.
void paodaoFrm::slotNumberEditing(QString text)
{
    m_filterAirport = cb_airportname->currentText();
    m_filter = runwaydesk::keyPointFilter(m_db, m_filterAirport, text);
    if (m_model)
        m_model->setFilter(m_filter);
}

void paodaoFrm::addKeyPoints()
{
    // NaN marks a point without coordinates, so that an empty row for typing takes the same path
    // as a picked point.
    addKeyPointsByCoors(osg::Vec3d(qQNaN(), qQNaN(), qQNaN()));
}

void paodaoFrm::addKeyPointsByCoors(osg::Vec3d p)
{
    addKeyPointRows({p});
}

// Refused without an airport and runway number; otherwise the points go on
// top of the table, the last one first, waiting for "完成添加".
void paodaoFrm::addKeyPointRows(const QVector<osg::Vec3d>& points)
{
    if (cb_airportname->currentText() == "NULL" || le_airstripNumber->text().isEmpty()) {
        myMessageBox::showMyMessageBox(this, "warning", QStringLiteral("请先填写基本信息！"), MsgInformation,
                                       MsgButtonOk, true);
        return;
    }
    if (!m_model)
        return;
    m_filterAirport = cb_airportname->currentText();
    m_filterNumber = le_airstripNumber->text();
    // Three points P1, P2, P3 end up with P3 on row 0, P2 on row 1 and P1 on row 2, above the rows
    // shown before.
    runwaydesk::insertKeyPointsAtTop(m_model, m_filterAirport, m_filterNumber, points);
}

// Removes the selected rows and submits at once. The submission covers the whole model, so edits
// and new rows still waiting for "完成添加" are written by it too.
void paodaoFrm::delKeyPoints()
{
    // A result of 0 is the confirmation; any other ends here with nothing changed.
    if (myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("确定要删除所选项？"), MsgQuestion,
                                       MsgButtonOkCancel, true) != 0 ||
        !m_model)
        return;
    // The selection is made of cells; the set turns several cells of one row into a single
    // removal.
    QSet<int> rows;
    for (const QModelIndex& i : tv_keypoints->selectionModel()->selectedIndexes())
        rows.insert(i.row());
    QList<int> ordered = rows.values();
    // From the bottom up, because removing a row that was never submitted takes it out at once and
    // moves those below it. With rows 1 and 4 selected, removing 1 first could turn the old row 4
    // into row 3.
    std::sort(ordered.begin(), ordered.end(), std::greater<int>());
    for (int r : ordered)
        m_model->removeRow(r);
    QString error;
    if (!runwaydesk::commitInTransaction(m_model, &error))
        warn(QString(), error, this);
    // Reads again after a failure as well, so that the table shows what the database holds and not
    // the removals that were rolled back.
    m_filterAirport = cb_airportname->currentText();
    m_filterNumber = le_airstripNumber->text();
    readFilter();
}

// Writes everything that waits in the model, then reads the rows of the form's airport and number
// back from the database. A failure ends after the message, without that second read;
// commitInTransaction has by then dropped the waiting changes.
void paodaoFrm::commitKeyPoints()
{
    if (!m_model)
        return;
    QString error;
    if (!runwaydesk::commitInTransaction(m_model, &error)) {
        warn(QString(), error, this);
        return;
    }
    m_filterAirport = cb_airportname->currentText();
    m_filterNumber = le_airstripNumber->text();
    readFilter();
}

// The button's caption is the switch: "手动拾取" starts picking and "完成拾取" ends it. closeEvent sets
// the caption back as well, so a new wording has to be changed in every place that compares or
// sets it.
void paodaoFrm::slotGetPoint()
{
    if (bt_getPoint->text() == QStringLiteral("手动拾取")) {
        if (le_airstripNumber->text().isEmpty() || cb_airportname->currentText() == "NULL") {
            myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("请输入基本信息！"),
                                           MsgInformation, MsgButtonOk, true);
            return;
        }
        // In the projected system slotAddPoint converts each pick with m_projWkt, so a projection
        // must be there before the first one. Geographic picks need none.
        if (!m_geographic && m_projWkt.isEmpty()) {
            myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("请选择投影信息！"),
                                           MsgInformation, MsgButtonOk, true);
            return;
        }
        if (!g_pCXviewer)
            return;
        bt_getPoint->setText(QStringLiteral("完成拾取"));
        m_picker = new CGetKeyPoint();
        // Connected before the viewer gets the handler, so that no pick can come while nobody
        // listens. m_picking is set last and tells stopPicking that there is a handler to take
        // off.
        connect(m_picker, &CGetKeyPoint::sendPoint, this, &paodaoFrm::slotAddPoint);
        g_pCXviewer->getViewer()->addEventHandler(m_picker);
        m_picking = true;
    } else if (bt_getPoint->text() == QStringLiteral("完成拾取")) {
        bt_getPoint->setText(QStringLiteral("手动拾取"));
        stopPicking();
    }
}

// Can be called at any time and more than once: the button, closing and the destructor all end
// here, and the flag lets only the first call after a start do the work.
void paodaoFrm::stopPicking()
{
    if (!m_picking)
        return;
    m_picking = false;
    // The global viewer pointer may be null by now; the dialog's own state is cleared all the
    // same.
    if (g_pCXviewer)
        g_pCXviewer->getViewer()->removeEventHandler(m_picker);
    // The viewer gives up its reference on removal, so the handler may no longer exist and must
    // not be reached through this pointer.
    m_picker = nullptr;
}

void paodaoFrm::closeEvent(QCloseEvent* event)
{
    // Tested before stopPicking, which clears the flag. Without the new caption the next click on
    // the button would count as the end of picking.
    if (m_picking)
        bt_getPoint->setText(QStringLiteral("手动拾取"));
    stopPicking();
    event->accept();
}

void paodaoFrm::slotAddPoint(QString strPoint)
{
    const QStringList f = strPoint.split(',');
    bool ok[3] = {false, false, false};
    const osg::Vec3d p(f.value(0).toDouble(&ok[0]), f.value(1).toDouble(&ok[1]), f.value(2).toDouble(&ok[2]));
    if (!ok[0] || !ok[1] || !ok[2])
        return;
    if (m_geographic) {
        addKeyPointsByCoors(p);
        return;
    }
    // In the runway's own projection, so that the points and the end points
    // share one system; a point that does not go into it is not stored.
    osg::Vec3d projected;
    if (!runwaydesk::toProjected(m_projWkt, p, &projected)) {
        warn(QStringLiteral("提示"), QStringLiteral("拾取点无法转换到跑道的投影坐标系！"), this);
        return;
    }
    addKeyPointsByCoors(projected);
}

// Checks run from the simplest on, and the first that fails ends the call: empty fields, texts
// that are no numbers, a projection not yet saved. Only then is the row inserted. Waiting key
// points are not written here.
void paodaoFrm::addPaodaoInfo()
{
    bool missing = cb_airportname->currentText() == "NULL" || cb_touying->currentText().isEmpty();
    for (QLineEdit* e : {le_airstripNumber, le_airstripWidth, le_airstripLength, height_1, height_2, longtitude_1,
                         longtitude_2, latitude_1, latitude_2})
        missing = missing || e->text().isEmpty();
    if (missing) {
        warn("Warning", QStringLiteral("选项不能为空！"), nullptr);
        return;
    }
    // The database keeps these as numbers: a text that is none is named here
    // rather than left to the driver's message.
    const QString x = m_geographic ? QStringLiteral("经度") : "X", y = m_geographic ? QStringLiteral("纬度") : "Y";
    const QList<QPair<QString, QLineEdit*>> numbers = {
        {QStringLiteral("长度"), le_airstripLength},        {QStringLiteral("宽度"), le_airstripWidth},
        {QStringLiteral("端点一") + x, longtitude_1},       {QStringLiteral("端点一") + y, latitude_1},
        {QStringLiteral("端点一高程"), height_1},           {QStringLiteral("端点二") + x, longtitude_2},
        {QStringLiteral("端点二") + y, latitude_2},         {QStringLiteral("端点二高程"), height_2}};
    for (const auto& field : numbers) {
        bool ok = false;
        const double value = field.second->text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            warn("Warning", QStringLiteral("%1不是数字：“%2”").arg(field.first, field.second->text()), this);
            field.second->setFocus();
            return;
        }
    }
    // The save button's enabled state doubles as the mark of an unsaved projection. Switching to
    // the projected system or choosing "自定义" sets it; choosing a listed zone, saving, or going
    // back to the geographic system clears it.
    if (bt_SaveAsFile->isEnabled()) {
        warn("Warning", QStringLiteral("投影文件未保存！"), nullptr);
        return;
    }
    // Filled by position in the order of RunwayFields. All members are QString, so two swapped
    // values would compile and land in each other's columns.
    const runwaydesk::RunwayFields fields{
        le_airstripNumber->text(), le_airstripLength->text(),   le_airstripWidth->text(),
        cb_airportname->currentText(), cb_tuoqiu->currentText(), m_projFileName,
        m_projFilePath,              longtitude_1->text(),       latitude_1->text(),
        height_1->text(),            longtitude_2->text(),       latitude_2->text(),
        height_2->text(),            le_airstripAzimuth_1->text(), cb_zuobiaoxitong->currentText()};
    QString error;
    switch (runwaydesk::addRunway(m_db, fields, &error)) {
    case runwaydesk::RunwayEntry::Exists:
        warn(QStringLiteral("提示"), QStringLiteral("该跑道已存在，请勿重复录入！"), this);
        break;
    case runwaydesk::RunwayEntry::Failed:
        warn(QStringLiteral("信息录入"), error, this);
        break;
    case runwaydesk::RunwayEntry::Added:
        myMessageBox::showMyMessageBox(this, QStringLiteral("信息录入"), QStringLiteral("跑道信息录入成功！"),
                                       MsgInformation, MsgButtonOk, true);
        break;
    }
}

// Index 1 is the projected system. It opens the projection controls but not the parameter fields,
// which selectPrj unlocks for "自定义"; going back to the geographic system locks them all.
void paodaoFrm::zuobiaoxitong(int index)
{
    const bool projected = index == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{cb_touying, cb_qudai, bt_ReadFromFile, bt_SaveAsFile})
        w->setEnabled(projected);
    if (!projected)
        for (QLineEdit* e : {le_eastOFF, le_northOFF, le_centerLon, le_scaleFactor, le_originLat})
            e->setEnabled(false);
    label_lon->setText(projected ? "X" : QStringLiteral("经度"));
    label_lat->setText(projected ? "Y" : QStringLiteral("纬度"));
    // Read by slotGetPoint and slotAddPoint: while it is set, picks are kept as they come and
    // m_projWkt is not looked at.
    m_geographic = !projected;
}

// The zones belong to a folder of the old ellipsoid, so they are cleared. setCurrentIndex does not
// start addTouying; the list is filled again when the user picks a projection.
void paodaoFrm::addTuoqiu(int)
{
    m_ellipsoid = cb_tuoqiu->currentText();
    cb_touying->setCurrentIndex(0);
    cb_qudai->clear();
}

// With WGS84 and UTM the zones come from "prjPath/WGS84/UTM/". The entry "自定义" follows them and is
// there even when the folder gives none.
void paodaoFrm::addTouying(int)
{
    m_projection = cb_touying->currentText();
    cb_qudai->clear();
    cb_qudai->addItems(runwaydesk::prjZoneNames("prjPath/" + m_ellipsoid + "/" + m_projection + "/"));
    cb_qudai->addItem(QStringLiteral("自定义"));
}

// "自定义" only unlocks the parameters; the projection in use stays as it was until slotSaveAsFile
// has written the new one. Any other entry is read from its file.
void paodaoFrm::selectPrj(int)
{
    const QString zone = cb_qudai->currentText();
    if (zone == QStringLiteral("自定义")) {
        for (QWidget* w : std::initializer_list<QWidget*>{le_eastOFF, le_northOFF, le_centerLon, le_scaleFactor,
                                                          le_originLat, bt_SaveAsFile})
            w->setEnabled(true);
        return;
    }
    // The same folder as in addTouying plus the zone and ".prj", so the entries of the list have
    // to be file names without that ending.
    const QString path = "prjPath/" + m_ellipsoid + "/" + m_projection + "/" + zone + ".prj";
    if (!readPrjFile(path))
        return;
    // Set only after the file was read, so that name, path and m_projWkt keep describing the same
    // projection when reading fails.
    m_projFileName = zone;
    m_projFilePath = path;
    bt_SaveAsFile->setEnabled(false);
}

// Fills the parameter fields and the projection from a file; on failure says
// why and changes nothing.
bool paodaoFrm::readPrjFile(const QString& path)
{
    runwaydesk::TmParameters p;
    QString error, wkt;
    // Qualified, because the plain name would find this member function. The results go into
    // locals first, so a failure leaves the fields and m_projWkt untouched.
    if (!runwaydesk::readPrjFile(path, &p, &error, &wkt)) {
        warn(QStringLiteral("读取坐标系文件失败"), error, this);
        return false;
    }
    le_eastOFF->setText(runwaydesk::parameterText(p.falseEasting));
    le_northOFF->setText(runwaydesk::parameterText(p.falseNorthing));
    le_centerLon->setText(runwaydesk::parameterText(p.centralMeridian));
    le_scaleFactor->setText(runwaydesk::parameterText(p.scaleFactor));
    le_originLat->setText(runwaydesk::parameterText(p.latitudeOfOrigin));
    m_projWkt = wkt;
    return true;
}

void paodaoFrm::slotReadFromFile()
{
    const QString path = framekit::getOpenFileName(this, QStringLiteral("打开prj文件"), "../prjPath/",
                                                   "PRJ File(*.prj)");
    if (path.isEmpty() || !readPrjFile(path))
        return;
    // The part after the last slash: "../prjPath/a/b.prj" gives "b.prj", with its ending.
    m_projFileName = path.section('/', -1);
    m_projFilePath = path;
}

// Builds the projection from the five fields, the ellipsoid and the projection's name. It becomes
// the one in use only once the file is written; after a cancel or a failed write the fields stay
// open for another try.
void paodaoFrm::slotSaveAsFile()
{
    const QString path = framekit::getSaveFileName(this, QStringLiteral("保存文件"), "../projection.prj",
                                                   "PRJ File(*.prj)");
    if (path.isEmpty())
        return;
    runwaydesk::TmParameters p;
    p.falseEasting = le_eastOFF->text().toDouble();
    p.falseNorthing = le_northOFF->text().toDouble();
    p.centralMeridian = le_centerLon->text().toDouble();
    p.scaleFactor = le_scaleFactor->text().toDouble();
    p.latitudeOfOrigin = le_originLat->text().toDouble();
    const QString wkt = runwaydesk::tmWkt(m_ellipsoid, cb_touying->currentText(), p);
    QString error;
    if (!runwaydesk::writePrjFile(path, wkt, &error)) {
        warn(QStringLiteral("保存文件"), error, this);
        return;
    }
    m_projWkt = wkt;
    m_projFileName = path.section('/', -1);
    m_projFilePath = path;
    // Locks the parameters that now match the file. Disabling the save button also lifts the block
    // in addPaodaoInfo.
    for (QWidget* w : std::initializer_list<QWidget*>{le_eastOFF, le_northOFF, le_centerLon, le_scaleFactor,
                                                      le_originLat, bt_SaveAsFile})
        w->setEnabled(false);
}

// Points of a text file or of the first worksheet of an ".xls" workbook go
// into the key point table, uncommitted; the end says how many.
void paodaoFrm::slotImportPoint()
{
    if (le_airstripNumber->text().isEmpty() || cb_airportname->currentText() == "NULL") {
        myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("请输入基本信息！"), MsgInformation,
                                       MsgButtonOk, true);
        return;
    }
    const QString path = framekit::getOpenFileName(this, QStringLiteral("导入关键点文件"), "../",
                                                   "File(*.xls *.txt)");
    // The last three characters choose the reader, compared in lower case: "points.txt" is read as
    // text, and any ending but these two stops the import.
    const QString kind = path.right(3);
    if (path.isEmpty() || (kind != "txt" && kind != "xls"))
        return;
    QVector<osg::Vec3d> points;
    if (kind == "txt") {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        // Counts every line from 1, refused ones included, so the message names the line's place
        // in the file.
        for (int number = 1; !file.atEnd(); ++number) {
            QString line = QString::fromLocal8Bit(file.readLine());
            // Text mode has turned "\r\n" into "\n", so one character is enough; the last line may
            // have none.
            if (line.endsWith('\n'))
                line.chop(1);
            osg::Vec3d p;
            if (runwaydesk::parseKeyPointLine(line, &p)) {
                // Confirming skips the bad line, anything else stops reading but keeps what came
                // before. In a file of five lines with a bad third, going on imports four points
                // and stopping imports two.
                points << p;
            } else if (myMessageBox::showMyMessageBox(this, QStringLiteral("提示"),
                                                      QStringLiteral("第%1行有误！\r\n是否继续读取？").arg(number),
                                                      MsgQuestion, MsgButtonOkCancel, true) != 0) {
                break;
            }
        }
    } else {
        QList<runwaydesk::SheetPoint> rows;
        QString why;
        // A workbook that cannot be read ends the import with the reason, and one without rows
        // ends it silently.
        if (!runwaydesk::readKeyPointSheet(path, &rows, &why)) {
            myMessageBox::showMyMessageBox(this, QStringLiteral("错误"), why, MsgWarning, MsgButtonOk, true);
            return;
        }
        if (rows.isEmpty())
            return;
        for (const runwaydesk::SheetPoint& row : rows) {
            // Unlike in the text file there is no choice to stop: each bad row is reported and
            // left out, and the loop goes on.
            if (!row.ok) {
                myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("数据格式有误！"),
                                               MsgInformation, MsgButtonOk, true);
                continue;
            }
            points << row.point;
        }
    }
    // All rows in one insertion: added one by one, each would renumber the
    // rows below it.
    if (!points.isEmpty())
        addKeyPointRows(points);
    // Counts the points read from the file; they still wait for commitKeyPoints. A text file with
    // no usable line gets here too and reports 0.
    myMessageBox::showMyMessageBox(this, QStringLiteral("结束"),
                                   QStringLiteral("成功导入关键点信息\n共 %1 个").arg(points.size()), MsgInformation,
                                   MsgButtonOk, true);
}
