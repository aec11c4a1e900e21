/*
 * Dock window for the obstacle table of the current analysis, keeping the database rows and the
 * obstacles drawn on the globe together. loadResultTable binds a QSqlTableModel to the view, and
 * most other slots work through that model or reselect it after changing the table directly.
 * Adding by drawing takes two steps: addrow stores a row with a new id and installs a polygon
 * handler, then getVertic receives the outline, measures the over-limit points inside it, draws a
 * prism and completes the row. If that measuring fails, dropDrawnRow removes the row again. Import
 * and export go through spreadsheet helpers.
 */
#include "JKClusterForm.h"

#include "AddClusterPolygon.h"
#include "ObstacleScene.h"
#include "ObstacleTable.h"
#include "OverLimitScan.h"
#include "SheetExchange.h"
#include "clusterClass_color.h"
#include "draw_pie.h"

#include <compat/spreadsheet.h>
#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/ICommand.h>
#include <engine/MessageCenter.h>
#include <earth/SpatialReference.h>
#include <engine/PointCloudTables.h>
#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>
#include <globe/CXViewer.h>

#include <earth/SpatialReference.h>

#include <osgDB/WriteFile>
#include <osgViewer/View>

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString analysisName()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    return context ? context->GetProjectName() : QString();
}

// Gives an invalid handle without an engine context, and a closed one when opening fails, so
// callers that need a working connection must test isOpen themselves.
QSqlDatabase sharedDatabase()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    QSqlDatabase db = context ? context->GetDatabase() : QSqlDatabase();
    if (db.isValid() && !db.isOpen())
        db.open();
    return db;
}

void warn(const QString& text)
{
    e3d::Console::Instance()->Warning(text.toStdString());
}

// QSqlTableModel may load a large result in batches, and rowCount covers only what is loaded. Code
// that counts, searches or exports rows calls this first, or it could miss the later ones.
void fetchAll(QSqlTableModel* model)
{
    while (model && model->canFetchMore())
        model->fetchMore();
}

osg::Group* sceneRoot()
{
    return g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
}

} // namespace

JKClusterForm::JKClusterForm(QWidget* parent) : QDockWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName("jkclusterdockform");
    resize(779, 621);
    setWindowTitle("jkclusterdockform");
    auto* content = new QWidget(this);
    content->setObjectName("widget");
    auto* grid = new QGridLayout(content);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* column = new QVBoxLayout;
    column->setObjectName("verticalLayout");
    column->setSpacing(6);
    grid->addLayout(column, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName("horizontalLayout");
    buttons->setSpacing(0);
    column->addLayout(buttons);
    m_tableView = new QTableView(content);
    m_tableView->setObjectName("tableView");
    column->addWidget(m_tableView);
    // Buttons are appended in call order, so the order of these calls and of the spacers between
    // them is the layout from left to right.
    auto button = [&](const char* name, const char* text, int stretch, bool narrow) {
        auto* b = new QPushButton(text, content);
        b->setObjectName(name);
        if (narrow)
            b->setMaximumWidth(50);
        buttons->addWidget(b, stretch);
        return b;
    };
    m_add = button("addButton", "添加", 1, true);
    m_remove = button("removeButton", "删除", 1, true);
    m_submit = button("submitButton", "提交", 1, true);
    m_saveExcel = button("saveExcelButton", "导出", 0, true);
    m_openExcel = button("openExcelButton", "导入", 1, true);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QPushButton* classes = button("pushButton_class", "类别管理", 0, false);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->setStretch(buttons->count() - 1, 30);
    QPushButton* statistics = button("static_Button", "障碍物统计", 0, false);
    setWidget(content);

    // Created without a parent because the unique_ptr owns it; a Qt parent would be a second
    // owner.
    m_classWindow = std::make_unique<clusterClass_color>(nullptr);
    // The command objects are looked up by registered name and connected by signature, so their
    // classes need not be included. A command that is not registered yet gives null and is
    // skipped. The lookup happens only here, so the commands must exist before the form is built.
    if (auto* del = dynamic_cast<QObject*>(e3d::MessageCenter::getCommandFromName("376 F_JKDELETECLUSTER")))
        connect(del, SIGNAL(sendSelectName(int)), this, SLOT(removerow(int)));
    if (auto* add = dynamic_cast<QObject*>(e3d::MessageCenter::getCommandFromName("377 F_JKADDCLUSTER")))
        connect(add, SIGNAL(sendaddrow()), this, SLOT(addrow()));
    connect(statistics, &QPushButton::clicked, this, &JKClusterForm::static_pie);
    connect(classes, &QPushButton::clicked, this, &JKClusterForm::show_clusterClass);
    connect(m_classWindow.get(), &clusterClass_color::sendDefineClass, this, &JKClusterForm::DefineClass);
}

// The viewer may still hold the handler of an unfinished drawing, which would otherwise stay
// installed after the form is gone.
JKClusterForm::~JKClusterForm()
{
    if (m_polygonHandler && g_pCXviewer && g_pCXviewer->getViewer())
        g_pCXviewer->getViewer()->removeEventHandler(m_polygonHandler.get());
}

void JKClusterForm::message(const QString& title, const QString& text, int type)
{
    myMessageBox::showMyMessageBox(this, title, text, MessageType(type), MsgButtonOk, true);
}

void JKClusterForm::openResultDatabase()
{
    m_db = sharedDatabase();
    if (m_db.isOpen())
        loadResultTable();
}

// Clearing m_insertFailed starts a new run, so the first failed insert after this call is reported
// again.
bool JKClusterForm::createResultTable(QString* why)
{
    m_db = sharedDatabase();
    m_insertFailed = false;
    gizmo::ObstacleTable table(m_db, analysisName());
    return table.create(why);
}

bool JKClusterForm::insertObstacle(int id, QString unit_name, QString airport_name, QString airport_level,
                                   QString airport_class, float building_high, float centerPt_x, float centerPt_y,
                                   float centerPt_z, float Area, float Ultrahigh, QString cluster_class,
                                   QString jkPosition, int class_id)
{
    gizmo::ObstacleTable table(sharedDatabase(), analysisName());
    QString why;
    if (table.insertObstacle(id, unit_name, airport_name, airport_level, airport_class, building_high, centerPt_x,
                             centerPt_y, centerPt_z, Area, Ultrahigh, cluster_class, jkPosition, class_id, &why))
        return true;
    // Only the first failure since createResultTable is logged; if 500 inserts fail for the same
    // reason, the console gets one warning, while each call still returns false.
    if (!m_insertFailed)
        warn(QString("障碍物 %1 未能写入障碍物表：").arg(id) + why);
    m_insertFailed = true;
    return false;
}

void JKClusterForm::loadResultTable()
{
    m_db = sharedDatabase();
    gizmo::ObstacleTable table(m_db, analysisName());
    QString why;
    if (!table.valid()) {
        table.create(&why);
        warn("障碍物表：" + why);
        return;
    }
    m_model = new QSqlTableModel(m_tableView, m_db);
    m_model->setEditStrategy(QSqlTableModel::OnRowChange);
    // This method runs again whenever the classes are redefined. Without the flag each run would
    // add another set of connections, and one click on the add button would then create several
    // rows.
    if (!m_connected) {
        m_connected = true;
        connect(m_add, &QPushButton::clicked, this, &JKClusterForm::addrow);
        connect(m_submit, &QPushButton::clicked, this, &JKClusterForm::revise);
        connect(m_remove, &QPushButton::clicked, this, &JKClusterForm::remove);
        connect(m_tableView->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
                &JKClusterForm::sortByColumn);
        connect(m_saveExcel, &QPushButton::clicked, this, &JKClusterForm::saveColumnsToExcel);
        connect(m_openExcel, &QPushButton::clicked, this, &JKClusterForm::readExceltoDB);
        connect(m_tableView->verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
                &JKClusterForm::clusterFocus);
    }
    m_model->setTable(table.name());
    m_model->setFilter("");
    m_model->select();
    if (!table.renameCategories(&why)) {
        warn("障碍物类别：" + why);
        return;
    }
    // The captions go in after setTable, which clears the model's earlier contents, and before
    // column 19 is removed, so that caption index and table column still agree.
    const QStringList& captions = gizmo::obstacleCaptions();
    for (int c = 0; c < captions.size(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, captions[c], Qt::EditRole);
    // Takes the column out of the model only, not out of the database. Columns 0 to 18 keep their
    // indices, and the rest of the form addresses cells by those fixed numbers: 0 is the id, 5 the
    // category, 15 to 17 the position.
    m_model->removeColumn(19);
    m_tableView->setModel(m_model);
    m_tableView->resizeColumnsToContents();
}

void JKClusterForm::remove()
{
    if (!m_model || !m_tableView->currentIndex().isValid())
        return;
    const int row = m_tableView->currentIndex().row();
    // The id must be read before the row is removed, since the signal that follows identifies the
    // obstacle by it.
    const int id = m_model->data(m_model->index(row, 0)).toInt();
    m_model->removeRow(row);
    m_model->submitAll();
    emit sendRemoveIdCluster(id, -1);
}

// Reached from the delete command rather than from the table view. The row is deleted straight in
// the database, so the model has to be selected again to show the change.
void JKClusterForm::removerow(int id)
{
    m_db = sharedDatabase();
    gizmo::ObstacleTable table(m_db, analysisName());
    QString why;
    if (!table.removeRow(id, &why)) {
        warn("删除障碍物：" + why);
        return;
    }
    if (m_model) {
        m_model->setFilter("");
        m_model->select();
    }
}

// Stores the pending table edits in one transaction, then writes the scene group to m_clusterPath.
// The order matters: when the table cannot be stored, the method returns before the model file is
// touched.
void JKClusterForm::revise()
{
    bool stored = true;
    QString why;
    if (m_model && !m_model->tableName().isEmpty()) {
        QSqlDatabase db = m_model->database();
        // The chain stops at the first step that fails, so commit is reached only after submitAll
        // has succeeded.
        stored = db.transaction() && m_model->submitAll() && db.commit();
        if (!stored) {
            // The error text is taken before the rollback, which could replace the connection's
            // last error. The model's own error is preferred because a failed submitAll is
            // recorded there.
            why = m_model->lastError().isValid() ? m_model->lastError().text() : db.lastError().text();
            db.rollback();
        }
    }
    const std::vector<osg::Group*> groups = gizmo::analysisGroups(sceneRoot(), analysisName().toStdString());
    if (!stored) {
        warn("障碍物表提交失败：" + why);
        message("聚类模型保存", "保存失败");
        return;
    }
    for (osg::Group* group : groups) {
        const bool written = osgDB::writeNodeFile(*group, m_clusterPath.toStdString());
        message("聚类模型保存", written ? "保存成功" : "保存失败");
    }
}

void JKClusterForm::sortByColumn(int col)
{
    auto* model = qobject_cast<QSqlTableModel*>(m_tableView->model());
    if (!model)
        return;
    // Descending is the default; ascending is chosen only when the header's indicator already
    // shows this column in descending order.
    const QHeaderView* header = m_tableView->horizontalHeader();
    if (header->sortIndicatorSection() == col && header->sortIndicatorOrder() == Qt::DescendingOrder)
        model->sort(col, Qt::AscendingOrder);
    else
        model->sort(col, Qt::DescendingOrder);
}

// Sends the id with columns 15 to 17, the same three that getVertic fills from the outline's
// centre.
void JKClusterForm::clusterFocus(int row)
{
    if (!m_model)
        return;
    auto value = [&](int c) { return m_model->data(m_model->index(row, c)); };
    emit getTablerow(value(0).toInt(), value(15).toFloat(), value(16).toFloat(), value(17).toFloat());
}

void JKClusterForm::setpath(QString m_LimitPtPath_, QString m_clusterPath_)
{
    m_LimitPtPath = m_LimitPtPath_;
    m_clusterPath = m_clusterPath_;
}

// Counts the rows per category text in column 5. Both lists share one index: the categories A, B,
// A give the names A, B and the counts 2, 1, with the slices in order of first appearance.
void JKClusterForm::static_pie()
{
    QStringList names;
    QList<int> counts;
    fetchAll(m_model);
    const int n = m_model ? m_model->rowCount() : 0;
    for (int r = 0; r < n; ++r) {
        const QString category = m_model->data(m_model->index(r, 5)).toString();
        const int at = names.indexOf(category);
        if (at < 0) {
            names << category;
            counts << 1;
        } else {
            ++counts[at];
        }
    }
    // Each click opens another chart window. The form keeps them all in m_charts, so earlier
    // charts stay open for comparison and are destroyed with the form.
    m_charts.push_back(std::make_unique<draw_pie>(nullptr));
    m_charts.back()->setPieData(names, counts);
    m_charts.back()->show();
}

void JKClusterForm::show_clusterClass()
{
    m_classWindow->show();
}

void JKClusterForm::DefineClass()
{
    loadResultTable();
}

// First half of adding an obstacle. The row is stored with only its id before anything is drawn,
// and m_newId remembers that id so that getVertic or dropDrawnRow can find the row later.
void JKClusterForm::addrow()
{
    if (!m_model || m_model->tableName().isEmpty())
        return;
    fetchAll(m_model);
    const int n = m_model->rowCount();
    int largest = -999;
    for (int r = 0; r < n; ++r)
        largest = std::max(largest, m_model->data(m_model->index(r, 0)).toInt());
    // One above the largest id in use: ids 3 and 7 give 8, and the gap is not filled. An empty
    // table gives -998, from the starting value -999.
    const int id = largest + 1;
    m_model->insertRow(n);
    m_model->setData(m_model->index(n, 0), id, Qt::EditRole);
    m_model->submitAll();
    m_newId = QString::number(id);
    emit sendAddIdCluster(id, 1);
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    osg::ref_ptr<earth::SpatialReference> map = context ? context->GetMapSRS() : nullptr;
    m_polygonHandler = new AddClusterPolygon(sceneRoot(), map.get());
    // The connection is direct because the outline is passed as a pointer, which getVertic reads
    // and empties while the signal is still being emitted.
    connect(m_polygonHandler.get(), &AddClusterPolygon::sendVertic, this, &JKClusterForm::getVertic,
            Qt::DirectConnection);
    if (g_pCXviewer && g_pCXviewer->getViewer())
        g_pCXviewer->getViewer()->addEventHandler(m_polygonHandler.get());
    message("添加聚类体窗口", "请绘制多边形");
}

// Undoes addrow when the drawn outline cannot be used. The row is searched by its id text rather
// than by a remembered index, as sorting or reselecting may have moved it.
void JKClusterForm::dropDrawnRow(const QString& why)
{
    warn("添加障碍物：" + why + "，序号 " + m_newId + " 的行已删除");
    if (!m_model)
        return;
    fetchAll(m_model);
    for (int r = m_model->rowCount() - 1; r >= 0; --r)
        if (m_model->data(m_model->index(r, 0)).toString() == m_newId) {
            m_model->removeRow(r);
            m_model->submitAll();
            break;
        }
}

// Second half of adding an obstacle. The outline goes from world coordinates through geographic
// ones into the cloud's reference system, relative to the cloud's origin. In that frame the
// over-limit file is scanned and the prism built; only the centre is converted back, for the
// table.
void JKClusterForm::getVertic(double area, std::vector<osg::Vec3>* vertices)
{
    if (!vertices || vertices->empty())
        return;
    // The handler is taken off the view once its dispatch of this click is
    // over.
    osg::ref_ptr<AddClusterPolygon> handler = m_polygonHandler;
    // The lambda holds its own reference, so the handler outlives a replacement of
    // m_polygonHandler. With the form as context, the call is dropped if the form is destroyed
    // first.
    QTimer::singleShot(0, this, [handler] {
        if (handler && g_pCXviewer && g_pCXviewer->getViewer())
            g_pCXviewer->getViewer()->removeEventHandler(handler.get());
    });
    std::vector<osg::Vec3f> outline(vertices->begin(), vertices->end());
    vertices->clear();
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    e3d::PointCloudTables* tables =
        context ? e3d::PointCloudTables::Of(context->GetMainWindow()) : nullptr;
    const std::string cloud = m_cloudName.toStdString();
    const earth::SpatialReference* srs =
        tables && tables->references.count(cloud) ? tables->references[cloud].get() : nullptr;
    if (!srs) {
        dropDrawnRow("点云 " + m_cloudName + " 没有坐标系");
        return;
    }
    const osg::Vec3d offset = tables->offsets[cloud];
    const earth::SpatialReference* geo = srs->getGeographicSRS();
    osg::Vec3d sum;
    for (osg::Vec3f& v : outline) {
        osg::Vec3d g, p;
        if (!geo->transformFromWorld(osg::Vec3d(v), g) || !geo->transform(g, srs, p)) {
            dropDrawnRow("轮廓点无法换算到点云坐标");
            return;
        }
        // The origin is subtracted in double precision before narrowing to float. A coordinate
        // near 4,300,000 has a float step of 0.5, so narrowing first would lose the outline's
        // detail.
        v = osg::Vec3f(p - offset);
        sum += osg::Vec3d(v);
    }
    const osg::Vec3f centre(sum / double(outline.size()));
    const gizmo::OverLimitHits hits = gizmo::scanOverLimitFile(m_LimitPtPath.toStdString(), outline);
    if (!hits.opened) {
        dropDrawnRow("无法读取超限点文件 " + m_LimitPtPath);
        return;
    }
    // Two points are the least that can give a height range; the check also guarantees that
    // minmax_element below has elements to point at.
    if (hits.z.size() < 2) {
        dropDrawnRow(QString("轮廓内只有 %1 个超限点").arg(hits.z.size()));
        return;
    }
    const auto [low, high] = std::minmax_element(hits.z.begin(), hits.z.end());
    // The prism spans the lowest to the highest hit. Heights of 812.5 and 820.0 give an excess of
    // 7.5, which is stored in column 10.
    const float bottom = *low, top = *high, excess = top - bottom;
    osg::ref_ptr<osg::Geode> prism = gizmo::obstaclePrism(outline, bottom, top, m_newId.toStdString());
    // One prism geode is shared, but every group gets its own transform around it; a null
    // placement is skipped.
    for (osg::Group* group : gizmo::analysisGroups(sceneRoot(), analysisName().toStdString()))
        if (osg::ref_ptr<osg::MatrixTransform> placed = gizmo::placeCloudLocal(prism, offset, srs))
            group->addChild(placed);
    osg::Vec3d where;
    // The centre was averaged from origin-relative points, so the origin is added back before the
    // conversion to geographic coordinates.
    srs->transform(osg::Vec3d(centre) + offset, geo, where);
    if (!m_model)
        return;
    fetchAll(m_model);
    for (int r = m_model->rowCount() - 1; r >= 0; --r) {
        if (m_model->data(m_model->index(r, 0)).toString() != m_newId)
            continue;
        // The values stay cached in the model until the submitAll after the loop writes them
        // together.
        auto set = [&](int c, const QString& text) { m_model->setData(m_model->index(r, c), text, Qt::EditRole); };
        set(15, gizmo::numberText(where.x()));
        set(16, gizmo::numberText(where.y()));
        set(17, gizmo::numberText(where.z()));
        set(18, gizmo::numberText(area));
        set(10, gizmo::numberText(excess));
        set(5, "未分类");
        set(12, QString::fromStdString(hits.position));
        break;
    }
    if (!m_model->submitAll())
        warn("添加障碍物：" + m_model->lastError().text());
}

bool JKClusterForm::saveColumnsToExcel()
{
    const QString path =
        framekit::getSaveFileName(this, "选择障碍物输出路径", ".", "Microsoft Office 2007 (*.xlsx)");
    QList<int> columns;
    // selectedColumns lists only columns in which every row is selected, so a few marked cells do
    // not count as a column choice.
    if (m_tableView->selectionModel())
        for (const QModelIndex& index : m_tableView->selectionModel()->selectedColumns())
            columns << index.column();
    if (path.isEmpty())
        return false;
    QStringList captions;
    QList<QStringList> rows;
    if (m_model) {
        fetchAll(m_model);
        for (int c = 0; c < m_model->columnCount(); ++c)
            captions << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        for (int r = 0; r < m_model->rowCount(); ++r) {
            QStringList texts;
            for (int c = 0; c < m_model->columnCount(); ++c)
                texts << m_model->data(m_model->index(r, c), Qt::DisplayRole).toString();
            rows << texts;
        }
    } else {
        // Without a loaded model the sheet gets the standard captions and no data rows.
        captions = gizmo::obstacleCaptions();
    }
    const gizmo::SheetBlock block = gizmo::exportBlock(captions, rows, columns);
    QString why;
    if (!compat::writeRange(path, block.range, block.rows, &why)) {
        message("错误", "保存失败：" + why, MsgWarning);
        return false;
    }
    message("保存障碍物提示对话框", "保存完成");
    return true;
}

// Works in stages so that a bad file changes nothing: the first sheet is read, all its rows are
// parsed, then they are appended to the table, and only after that are markers added to the scene.
bool JKClusterForm::readExceltoDB()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    const QString path = framekit::getOpenFileName(this, "导入Excel文件", context ? context->GetLastFolder() : ".",
                                                   "Excel (*.xlsx *.xls)");
    if (path.isEmpty()) {
        message("导入操作", "导入失败");
        return false;
    }
    if (context)
        context->SetLastFolder(QFileInfo(path).absolutePath());
    compat::SheetRange range;
    QString why;
    if (!compat::readSheet(path, 0, &range, &why)) {
        message("导入操作", "导入失败：" + why);
        return false;
    }
    // An empty sheet ends the import without a message, unlike the other failures.
    if (range.rows.isEmpty())
        return false;
    QList<gizmo::ImportedRow> rows;
    if (!gizmo::importRows(range, &rows, &why)) {
        message("导入操作", "请按照规定模板进行导入（" + why + "）");
        return false;
    }
    QList<QStringList> cells;
    for (const gizmo::ImportedRow& row : rows)
        cells << row.cells;
    gizmo::ObstacleTable table(sharedDatabase(), analysisName());
    QList<int> ids;
    // Fills ids with the numbers given to the new rows; ids[i] belongs to rows[i], and the marker
    // loop relies on that pairing to label each marker with its table id.
    if (!table.appendRows(cells, &ids, &why)) {
        message("导入操作", "请按照规定模板进行导入（" + why + "）");
        return false;
    }
    const earth::SpatialReference* map = context ? context->GetMapSRS().get() : nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows[i].hasMarker)
            continue;
        for (osg::Group* group : gizmo::analysisGroups(sceneRoot(), analysisName().toStdString()))
            group->addChild(gizmo::importMarker(rows[i].height, rows[i].lon, rows[i].lat, rows[i].z, map,
                                                std::to_string(ids[i])));
    }
    if (m_model) {
        // The rows were inserted past the model, so it is selected again, with no filter, to show
        // them.
        m_model->setFilter("");
        m_model->select();
    }
    message("结束", "成功导入障碍物信息");
    return true;
}
