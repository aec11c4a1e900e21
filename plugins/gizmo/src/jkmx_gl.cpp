/*
 * Runs the dialog that turns runway data into a clearance model. The constructor builds and
 * connects the widgets, then opens a private database connection that the key point table and the
 * queries share. Choosing an airport or runway refills the fields, and choosing a level refills
 * the surface parameters. BuildModel takes its input from the widgets and the key point model,
 * passes it through frame, model and mesh building, and hands the finished scene node on through
 * sendMX with the frame and meshes attached.
 */
#include "jkmx_gl.h"

#include "AnalysisNames.h"
#include "ClearanceAnalysisRun.h"
#include "RunwayFrame.h"
#include "SurfaceMesh.h"
#include "SurfaceModelNode.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/IObjectProperty.h>
#include <engine/NoEditDeletegate.h>
#include <framekit/myMessageBox.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUuid>

#include <osg/MatrixTransform>

namespace {

// Room above a group's first row for its title (the dialog's style draws
// titles inside the frame).
constexpr int kGroupTitleRoom = 20;

// The position in this list is the parameter's index in SurfaceParameters, and the captions in
// buildWidgets follow the same order. Moving an entry in one place only would silently attach a
// value to the wrong parameter.
const char* const kSpinNames[gizmo::SurfaceParameters::kCount] = {
    "spin_length1", "spin_slope1", "spin_height1", "spin_length2", "spin_slope2", "spin_height2",
    "spin_length3", "spin_slope3", "spin_height3", "spin_length4", "spin_slope4", "spin_height4",
    "spin_ksl", "spin_djkwidth", "spin_gdm_slope", "spin_nsp_bj", "spin_nsp_height", "spin_zxm_bj",
    "spin_zxm_slope", "spin_zxm_height", "spin_wsp_height", "spin_widthMax"};

// Makes an SQL string literal for setFilter, which takes raw condition text and cannot bind
// values. Quotes and backslashes are doubled, so A'B becomes 'A''B'.
QString sqlText(const QString& text)
{
    QString quoted = text;
    quoted.replace("'", "''");
    quoted.replace("\\", "\\\\");
    return "'" + quoted + "'";
}

// The key points' X, Y and Z with every digit they hold, edited as text:
// the default editor of a double keeps two decimals and would round a
// longitude to about a kilometre.
class CoordinateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Shows the shortest text that reads back as exactly the same double, so 76.7 appears as 76.7
    // and a longer coordinate keeps its digits. Null and non-numeric values go to the default
    // display, which leaves the cells of a new row blank.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        bool number = false;
        const double v = value.toDouble(&number);
        if (value.isNull() || !number)
            return QStyledItemDelegate::displayText(value, locale);
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        auto* valid = new QDoubleValidator(edit);
        valid->setLocale(QLocale::c());
        valid->setNotation(QDoubleValidator::StandardNotation);
        edit->setValidator(valid);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Uses the same text as the display, so opening and closing an editor without typing does
        // not change the number.
        static_cast<QLineEdit*>(editor)->setText(displayText(index.data(Qt::EditRole), QLocale::c()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        bool number = false;
        const double v = static_cast<QLineEdit*>(editor)->text().toDouble(&number);
        if (number) // an unfinished number leaves the value as it was
            model->setData(index, v, Qt::EditRole);
    }
};

} // namespace

jkmx_gl::jkmx_gl(QWidget* parent) : BaseDialog(parent)
{
    setWindowTitle("净空模型管理");
    setObjectName("jkmx_gl");
    buildWidgets();
    m_titleBar->setTitleContent("创建净空模型", 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    // The connections come after buildWidgets because filling comb_level changes its index, which
    // would run SetParaMeter before the spin boxes exist. The airport and runway boxes use
    // activated, which reacts to the user only; the other two use currentIndexChanged, so that
    // setCurrentIndex calls from the slots below also take effect.
    connect(cb_airportName, QOverload<int>::of(&QComboBox::activated), this, &jkmx_gl::SetAirportParameter);
    connect(comb_number, QOverload<int>::of(&QComboBox::activated), this, &jkmx_gl::SetAirstripParameter);
    connect(comb_level, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &jkmx_gl::SetParaMeter);
    connect(comb_coorSystem, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &jkmx_gl::CoordinateSystem);
    connect(bt_addkeypoints, &QPushButton::clicked, this, &jkmx_gl::slotaddkeypoints);
    connect(bt_delkeypoints, &QPushButton::clicked, this, &jkmx_gl::slotdelkeypoints);
    connect(bt_ok, &QPushButton::clicked, this, &jkmx_gl::slotrevisekeypoints);
    connect(buildButton, &QPushButton::clicked, this, &jkmx_gl::BuildModel);
    tv_keypoints->verticalHeader()->hide();
    tv_keypoints->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tv_keypoints->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Has to run before LoadAirportNames, which queries through the m_db opened here.
    InitKeyPointTable();
    LoadAirportNames();
    cb_airportName->setFocus();
}

// Releases the private connection in the order Qt needs. removeDatabase expects no model or
// QSqlDatabase object to be using the connection, so the model is deleted here instead of later
// with its parent view, and m_db is reset. The name is read first because the reset loses it.
jkmx_gl::~jkmx_gl()
{
    const QString name = m_db.connectionName();
    delete m_keyPoints;
    m_keyPoints = nullptr;
    m_db = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

// Creates the widgets and their layouts only; signals are connected by the constructor afterwards.
// Each widget gets a parent, which deletes it, so the destructor has just the database parts to
// care for.
void jkmx_gl::buildWidgets()
{
    resize(952, 685);
    auto* grid = new QGridLayout(this);
    auto combo = [](QWidget* parent, const char* name, const QStringList& items) {
        auto* c = new QComboBox(parent);
        c->setObjectName(name);
        c->addItems(items);
        return c;
    };
    auto edit = [](QWidget* parent, const char* name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        return e;
    };
    auto label = [](QWidget* parent, const char* name, const QString& text) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        return l;
    };
    // A group of captioned rows: captions left, editors right (1 : 4).
    auto rows = [](QGroupBox* box, const std::vector<std::pair<QLabel*, QWidget*>>& fields) {
        auto* columns = new QHBoxLayout(box);
        columns->setContentsMargins(9, kGroupTitleRoom, 9, 9);
        auto* captions = new QVBoxLayout;
        auto* editors = new QVBoxLayout;
        for (const auto& f : fields) {
            captions->addWidget(f.first);
            editors->addWidget(f.second);
        }
        columns->addLayout(captions, 1);
        columns->addLayout(editors, 4);
    };

    auto* runway = new QGroupBox("跑道参数", this);
    runway->setObjectName("groupBox");
    cb_airportName = combo(runway, "cb_airportName", {});
    comb_level = combo(runway, "comb_level", {"NULL", "一级", "二级", "三级", "四级"});
    comb_number = combo(runway, "comb_number", {"NULL"});
    lineEdit_pdlength = edit(runway, "lineEdit_pdlength");
    lineEdit_sjdwidth = edit(runway, "lineEdit_sjdwidth");
    lineEdit_pdwidth = edit(runway, "lineEdit_pdwidth");
    lineEdit_trueNorth = edit(runway, "lineEdit_trueNorth");
    comb_coorSystem = combo(runway, "comb_coorSystem", {"地理坐标系", "投影坐标系"});
    label_proj = label(runway, "label_proj", "NULL");
    QLabel* numberCaption = label(runway, "label_28", "跑道号：");
    numberCaption->setMaximumWidth(80);
    rows(runway, {{label(runway, "label_27", "机场名称："), cb_airportName},
                  {label(runway, "label", "机场等级："), comb_level},
                  {numberCaption, comb_number},
                  {label(runway, "label_2", "跑道长度："), lineEdit_pdlength},
                  {label(runway, "label_4", "两侧距离："), lineEdit_sjdwidth},
                  {label(runway, "label_3", "跑道宽度："), lineEdit_pdwidth},
                  {label(runway, "label_26", "真方位角："), lineEdit_trueNorth},
                  {label(runway, "label_25", "坐标系统："), comb_coorSystem},
                  {label(runway, "label_24", "坐标投影："), label_proj}});

    // The 22 surface parameters: 14 of the approach, 8 of the other surfaces.
    static const char* const captions[gizmo::SurfaceParameters::kCount][2] = {
        {"label_10", "第一段长度"}, {"label_11", "第一段坡度"}, {"label_14", "第一段高度"},
        {"label_17", "第二段长度"}, {"label_15", "第二段坡度"}, {"label_16", "第二段高度"},
        {"label_20", "第三段长度"}, {"label_18", "第三段坡度"}, {"label_19", "第三段高度"},
        {"label_23", "第四段长度"}, {"label_21", "第四段坡度"}, {"label_22", "第四段高度"},
        {"label_32", "两侧扩散率"}, {"label_31", "端净空宽度"}, {"label_8", "过渡面坡度"},
        {"label_7", "内水平面半径"}, {"label_5", "内水平面限高"}, {"label_6", "锥形面半径"},
        {"label_12", "锥形面坡度"}, {"label_9", "锥形面限高"}, {"label_13", "外水平面高度"},
        {"label_33", "两侧最大宽度"}};
    auto* approach = new QGroupBox("端净空区障碍物限制面参数", this);
    approach->setObjectName("groupBox_3");
    auto* surfaces = new QGroupBox("障碍物限制面参数", this);
    surfaces->setObjectName("groupBox_2");
    std::vector<std::pair<QLabel*, QWidget*>> approachRows, surfaceRows;
    // One index ties the spin box, its name, its caption and its parameter together. Indices 0 to
    // 13 go into the approach group and 14 to 21 into the other one. Index 12 is the divergence,
    // the only value with decimals.
    for (int i = 0; i < gizmo::SurfaceParameters::kCount; ++i) {
        QGroupBox* box = i < 14 ? approach : surfaces;
        auto* spin = new QDoubleSpinBox(box);
        spin->setObjectName(kSpinNames[i]);
        // Whole metres (and 1 : N slopes) up to 20000; the divergence in
        // hundredths up to 99.99.
        spin->setRange(0, i == 12 ? 99.99 : 20000);
        spin->setDecimals(i == 12 ? 2 : 0);
        spin->setSingleStep(i == 12 ? 0.01 : 1);
        m_spins[i] = spin;
        (i < 14 ? approachRows : surfaceRows).push_back({label(box, captions[i][0], captions[i][1]), spin});
    }
    m_spins[0]->setMaximumSize(471, 20);
    rows(approach, approachRows);
    rows(surfaces, surfaceRows);

    auto* ends = new QGroupBox("跑道两端中心点坐标", this);
    ends->setObjectName("groupBox_4");
    label_lon = label(ends, "label_lon", "经度：");
    label_lat = label(ends, "label_lat", "纬度：");
    label_height = label(ends, "label_height", "海拔：");
    centerLon1 = edit(ends, "centerLon1");
    centerLat1 = edit(ends, "centerLat1");
    centerHeight1 = edit(ends, "centerHeight1");
    centerLon2 = edit(ends, "centerLon2");
    centerLat2 = edit(ends, "centerLat2");
    centerHeight2 = edit(ends, "centerHeight2");
    {
        auto* columns = new QHBoxLayout(ends);
        columns->setContentsMargins(9, kGroupTitleRoom, 9, 9);
        const std::vector<std::vector<QWidget*>> cols = {
            {label(ends, "label_35", ""), label_lon, label_lat, label_height},
            {label(ends, "label_29", "端点一"), centerLon1, centerLat1, centerHeight1},
            {label(ends, "label_30", "端点二"), centerLon2, centerLat2, centerHeight2}};
        for (std::size_t c = 0; c < cols.size(); ++c) {
            auto* column = new QVBoxLayout;
            for (QWidget* w : cols[c]) {
                // Centres the captions, but leaves out the blank label that only fills the corner
                // above the row captions.
                if (auto* l = qobject_cast<QLabel*>(w); l && l != cols[0][0])
                    l->setAlignment(Qt::AlignCenter);
                column->addWidget(w);
            }
            columns->addLayout(column, c == 0 ? 1 : 2);
        }
    }

    auto* keys = new QGroupBox("跑道中线关键点信息", this);
    keys->setObjectName("groupBox_5");
    auto button = [](QWidget* parent, const char* name, const QString& text) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(name);
        return b;
    };
    tv_keypoints = new QTableView(keys);
    tv_keypoints->setObjectName("tv_keypoints");
    bt_addkeypoints = button(keys, "bt_addkeypoints", "新增");
    bt_delkeypoints = button(keys, "bt_delkeypoints", "删除");
    bt_ok = button(keys, "bt_ok", "确定");
    {
        auto* k = new QGridLayout(keys);
        k->setContentsMargins(9, kGroupTitleRoom, 9, 9);
        // The table spans all four rows, so the three buttons stack beside it, and the spacer in
        // the last row pushes them to the top.
        k->addWidget(tv_keypoints, 0, 0, 4, 1);
        k->addWidget(bt_addkeypoints, 0, 1);
        k->addWidget(bt_delkeypoints, 1, 1);
        k->addWidget(bt_ok, 2, 1);
        k->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1);
    }
    buildButton = button(this, "buildButton", "创建模型");
    buildButton->setDefault(true);

    grid->addWidget(runway, 0, 0);
    grid->addWidget(ends, 1, 0);
    grid->addWidget(keys, 2, 0);
    auto* right = new QVBoxLayout;
    right->addWidget(approach, 2);
    right->addWidget(surfaces, 1);
    // The right column spans the three rows of groups on the left, which leaves row 3 free for the
    // build button.
    grid->addLayout(right, 0, 1, 3, 1);
    // The surface parameters need less room than the key points' table,
    // whose coordinates carry all their digits.
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(1, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(buildButton);
    grid->addLayout(bottom, 3, 0, 1, 2);
}

// Sends the text to the console as well as to a message box; the title appears in the box only.
// The type comes in as an int and is cast to MessageType here.
void jkmx_gl::say(const QString& title, const QString& text, int type)
{
    e3d::Console::Instance()->Warning(("净空模型：" + text).toStdString());
    myMessageBox::showMyMessageBox(this, title, text, MessageType(type), MsgButtonOk, true);
}

// Opens the dialog's own connection and binds the key point table to it. If there is no valid
// shared connection or the clone does not open, m_keyPoints stays null; the methods that use it
// test for that, so the dialog still works without key points.
void jkmx_gl::InitKeyPointTable()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    const QSqlDatabase shared = context ? context->GetDatabase() : QSqlDatabase();
    if (!shared.isValid())
        return;
    // The clone copies the connection settings only, so it has to be opened separately. The random
    // part of the name keeps two dialogs from replacing each other's connection.
    m_db = QSqlDatabase::cloneDatabase(shared, "gizmo_jkmx_" + QUuid::createUuid().toString(QUuid::Id128));
    if (!m_db.open()) {
        myMessageBox::showMyMessageBox(nullptr, "Database Error", m_db.lastError().text(), MsgCritical, MsgButtonOk,
                                       true);
        return;
    }
    m_keyPoints = new QSqlTableModel(tv_keypoints, m_db);
    m_keyPoints->setTable("airstrip_keypoints");
    // Edits, new rows and removals wait in the model until submitAll, which lets
    // slotrevisekeypoints save them inside one transaction.
    m_keyPoints->setEditStrategy(QSqlTableModel::OnManualSubmit);
    const char* headers[] = {"ID", "名称", "机场名称", "跑道号", "X", "Y", "Z"};
    for (int i = 0; i < 7; ++i)
        m_keyPoints->setHeaderData(i, Qt::Horizontal, headers[i]);
    // Compares with the text NULL, the entry that means nothing is chosen, and not with an SQL
    // null.
    filterKeyPoints("NULL", "NULL");
    tv_keypoints->setModel(m_keyPoints);
    tv_keypoints->hideColumn(0);
    tv_keypoints->resizeColumnsToContents();
    // Columns 2 and 3 hold the airport and runway that the filter compares. slotaddkeypoints fills
    // them from the combo boxes; a different value would make the row vanish from the view after
    // saving.
    tv_keypoints->setItemDelegateForColumn(2, new e3d::NoEditDeletegate(tv_keypoints));
    tv_keypoints->setItemDelegateForColumn(3, new e3d::NoEditDeletegate(tv_keypoints));
    for (int column : {4, 5, 6})
        tv_keypoints->setItemDelegateForColumn(column, new CoordinateDelegate(tv_keypoints));
}

// Limits the table to one runway's key points. The select reads the rows from the database again,
// so changes not yet submitted are lost; save before calling this if they matter.
void jkmx_gl::filterKeyPoints(const QString& airport, const QString& number)
{
    if (!m_keyPoints)
        return;
    m_keyPoints->setFilter("airport_name=" + sqlText(airport) + " and airstrip_number=" + sqlText(number));
    m_keyPoints->select();
    // Each column as wide as its values (coordinates with all their
    // digits); what the table cannot show is reached by scrolling.
    tv_keypoints->resizeColumnsToContents();
}

// Fills the airport list with the airports of the user's unit and of the units that walkUnits
// finds from it. The "NULL" entry is added first, so it is there even when the database is closed,
// and other slots compare with that text to detect that no airport is chosen.
void jkmx_gl::LoadAirportNames()
{
    cb_airportName->addItem("NULL");
    if (!m_db.isOpen())
        return;
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    QString unit;
    QSqlQuery q(m_db);
    q.prepare("SELECT company FROM pc_users WHERE username = ?");
    q.addBindValue(context ? context->GetUserName() : QString());
    if (q.exec())
        while (q.next())
            unit = q.value(0).toString();
    // The callback lists the units directly under a given one by their shangji column. A failed
    // query gives an empty list, which looks the same as a unit with nothing below it.
    const std::vector<std::string> units = gizmo::walkUnits(unit.toStdString(), [this](const std::string& parent) {
        std::vector<std::string> children;
        QSqlQuery c(m_db);
        c.prepare("SELECT company FROM users_role WHERE shangji = ?");
        c.addBindValue(QString::fromStdString(parent));
        if (c.exec())
            while (c.next())
                children.push_back(c.value(0).toString().toStdString());
        return children;
    });
    for (const std::string& u : units) {
        QSqlQuery a(m_db);
        a.prepare("SELECT name FROM airport_info WHERE company = ?");
        a.addBindValue(QString::fromStdString(u));
        if (a.exec())
            while (a.next())
                cb_airportName->addItem(a.value(0).toString());
    }
}

// Reacts to the user's choice of airport by refilling the runway list and the level. Changing
// comb_number from code does not emit activated, so SetAirstripParameter waits until the user
// picks a runway.
void jkmx_gl::SetAirportParameter(int)
{
    const QString airport = cb_airportName->currentText();
    comb_number->clear();
    comb_number->addItem("NULL");
    if (airport == "NULL") {
        comb_level->setCurrentIndex(0);
        for (QLineEdit* e : {lineEdit_pdlength, lineEdit_pdwidth, lineEdit_sjdwidth})
            e->clear();
        label_proj->clear();
        // These fixed values fill the end points only. Length, widths and level were just reset,
        // so BuildModel still refuses to run until the user supplies them.
        centerLon1->setText("76.7");
        centerLat1->setText("39.5");
        centerHeight1->setText("1210");
        centerLon2->setText("76.8");
        centerLat2->setText("39.5");
        centerHeight2->setText("1211");
        filterKeyPoints("NULL", "NULL");
    } else if (m_db.isOpen()) {
        QSqlQuery q(m_db);
        q.prepare("SELECT number FROM airstrip_info WHERE airportname = ?");
        q.addBindValue(airport);
        if (q.exec())
            while (q.next())
                comb_number->addItem(q.value(0).toString());
        QSqlQuery l(m_db);
        l.prepare("SELECT level FROM airport_info WHERE name = ?");
        l.addBindValue(airport);
        if (l.exec())
            while (l.next())
                comb_level->setCurrentIndex(comb_level->findText(l.value(0).toString(), Qt::MatchExactly));
    }
    // Called directly because currentIndexChanged stays silent when the new airport has the same
    // level as the last one. The call puts the presets back in that case too, replacing values
    // typed by hand.
    SetParaMeter(comb_level->currentIndex());
    // One is taken off the count for the "NULL" entry: a box with three entries means two runways.
    e3d::Console::Instance()->Message(("净空模型：机场 " + airport + "，等级 " + comb_level->currentText() + "，跑道 " +
                                       QString::number(comb_number->count() - 1) + " 条")
                                          .toStdString());
}

// Loads the stored data of the chosen runway into the fields. If several rows match, the last one
// wins; if none does, the fields keep their contents and only the key point table changes.
void jkmx_gl::SetAirstripParameter(int)
{
    if (!m_db.isOpen())
        return;
    const QString airport = cb_airportName->currentText();
    const QString number = comb_number->currentText();
    QSqlQuery q(m_db);
    q.prepare("SELECT length, width, projname, projpath, coorsystem, center_longtitude1, center_latitude1, "
              "center_height1, center_longtitude2, center_latitude2, center_height2, true_north "
              "FROM airstrip_info WHERE airportname = ? AND number = ?");
    q.addBindValue(airport);
    q.addBindValue(number);
    if (q.exec())
        while (q.next()) {
            lineEdit_pdlength->setText(q.value(0).toString());
            lineEdit_pdwidth->setText(q.value(1).toString());
            // The projection name has to be stored before the coordinate system is selected,
            // because that change runs CoordinateSystem, which shows the name in label_proj.
            m_projName = q.value(2).toString();
            m_projPath = q.value(3).toString();
            comb_coorSystem->setCurrentIndex(comb_coorSystem->findText(q.value(4).toString(), Qt::MatchExactly));
            // The end points are filled after the system is selected, since CoordinateSystem
            // clears these six fields. Their order matches result columns 5 to 10, and column 11
            // is the true north angle.
            QLineEdit* ends[] = {centerLon1, centerLat1, centerHeight1, centerLon2, centerLat2, centerHeight2};
            for (int i = 0; i < 6; ++i)
                ends[i]->setText(q.value(5 + i).toString());
            lineEdit_trueNorth->setText(q.value(11).toString());
            // Not taken from the database: each loaded runway starts with 100 here, and the user
            // can change it.
            lineEdit_sjdwidth->setText("100");
        }
    filterKeyPoints(airport, number);
    e3d::Console::Instance()->Message(("净空模型：跑道 " + number + "，长度 " + lineEdit_pdlength->text()).toStdString());
}

// Overwrites all surface parameters with the presets for a level index, including values typed by
// hand. The spin boxes round to their own decimals and clamp to their range, so a preset finer
// than that would not come through unchanged.
void jkmx_gl::SetParaMeter(int index)
{
    const gizmo::SurfaceParameters p = gizmo::presetParameters(index);
    for (int i = 0; i < gizmo::SurfaceParameters::kCount; ++i)
        m_spins[i]->setValue(p[i]);
}

// Switches the captions and m_geographic, which decides in BuildModel whether a coordinate system
// file is needed. The end points are cleared first, as numbers from one system mean nothing in the
// other. Any other index, such as -1 for no selection, clears the fields and changes nothing else.
void jkmx_gl::CoordinateSystem(int index)
{
    for (QLineEdit* e : {centerLon1, centerLat1, centerHeight1, centerLon2, centerLat2, centerHeight2})
        e->clear();
    if (index == 0) {
        label_lon->setText("经度");
        label_lat->setText("纬度");
        label_height->setText("海拔");
        label_proj->setText("NULL");
        m_geographic = true;
    } else if (index == 1) {
        label_lon->setText("X");
        label_lat->setText("Y");
        label_height->setText("Z");
        label_proj->setText(m_projName.isEmpty() ? "NULL" : m_projName);
        m_geographic = false;
    }
}

void jkmx_gl::slotaddkeypoints()
{
    if (!m_keyPoints || comb_number->currentText() == "NULL" || cb_airportName->currentText() == "NULL")
        return;
    // The new row exists only in the model until it is submitted. It gets the chosen airport and
    // runway, so it still matches the filter when the table is read again after saving.
    m_keyPoints->insertRow(0);
    m_keyPoints->setData(m_keyPoints->index(0, 2), cb_airportName->currentText());
    m_keyPoints->setData(m_keyPoints->index(0, 3), comb_number->currentText());
}

void jkmx_gl::slotdelkeypoints()
{
    if (!m_keyPoints)
        return;
    const QModelIndexList rows = tv_keypoints->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The box returns 0 when the user confirms; any other result leaves the rows alone.
    if (myMessageBox::showMyMessageBox(this, "删除所选项", "确定删除所选项？", MsgQuestion, MsgButtonOkCancel, true) != 0)
        return;
    for (int i = rows.size() - 1; i >= 0; --i)
        m_keyPoints->removeRow(rows[i].row());
    // Stores every pending change and not just the removals, so unsaved edits and new rows are
    // written at the same time.
    m_keyPoints->submitAll();
}

// Saves the pending key point changes as one unit. If a row is refused, the transaction is rolled
// back and the model drops its edits too, so table and database agree again. The table is reloaded
// in both cases.
void jkmx_gl::slotrevisekeypoints()
{
    if (!m_keyPoints)
        return;
    m_keyPoints->database().transaction();
    if (m_keyPoints->submitAll()) {
        m_keyPoints->database().commit();
    } else {
        const QString error = m_keyPoints->lastError().text();
        m_keyPoints->database().rollback();
        m_keyPoints->revertAll();
        say("", error, MsgWarning);
    }
    filterKeyPoints(cb_airportName->currentText(), comb_number->currentText());
}

// Takes each number as the spin box displays it, so the model uses the rounded value the user
// sees. The index order is that of kSpinNames.
gizmo::SurfaceParameters jkmx_gl::readSurfaceParameters() const
{
    gizmo::SurfaceParameters p;
    for (int i = 0; i < gizmo::SurfaceParameters::kCount; ++i)
        p[i] = m_spins[i]->text().toDouble();
    return p;
}

// Works in stages: check the fields, set up the runway frame, project the key points, build the
// model, mesh it and pass it on. A stage that fails shows a message and returns before sendMX,
// leaving the dialog open with its entries for another try.
void jkmx_gl::BuildModel()
{
    // The level test sits inside the loop, so an unset level gives the same message as an empty
    // field.
    for (QLineEdit* e : {centerLon1, centerLat1, centerLon2, centerLat2, centerHeight1, centerHeight2,
                         lineEdit_pdlength, lineEdit_pdwidth, lineEdit_sjdwidth})
        if (e->text().isEmpty() || comb_level->currentText() == "NULL") {
            say("提示", "选项不能为空！", MsgInformation);
            return;
        }
    gizmo::RunwayInput in;
    in.end1 = {centerLon1->text().toDouble(), centerLat1->text().toDouble(), centerHeight1->text().toDouble()};
    in.end2 = {centerLon2->text().toDouble(), centerLat2->text().toDouble(), centerHeight2->text().toDouble()};
    in.geographic = m_geographic;
    in.length = lineEdit_pdlength->text().toDouble();
    // The half width comes from the distance-to-each-side field and is not half of the runway
    // width: an entry of 100 is passed on as 100.
    in.halfWidth = lineEdit_sjdwidth->text().toDouble();
    // Projected coordinates need the text of their coordinate system, read from the path that
    // SetAirstripParameter stored. Geographic ones skip this step and leave systemText as it was.
    if (!m_geographic) {
        QFile file(m_projPath);
        if (!file.exists()) {
            myMessageBox::showMyMessageBox(nullptr, "读取坐标系文件失败", "文件不存在", MsgWarning, MsgButtonOk, true);
            return;
        }
        // A file that cannot be opened and one holding only white space both end as an empty text,
        // so a single test below covers them.
        in.systemText = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed().toStdString() : "";
        if (in.systemText.empty()) {
            myMessageBox::showMyMessageBox(nullptr, "读取坐标系文件失败", "坐标文件格式有误", MsgWarning, MsgButtonOk,
                                           true);
            return;
        }
    }
    gizmo::RunwayFrame frame;
    std::string error;
    if (!frame.setUp(in, error)) {
        say("Information", QString::fromStdString(error), MsgInformation);
        return;
    }
    std::vector<gizmo::Vec3> keyPoints;
    if (m_keyPoints)
        for (int r = 0; r < m_keyPoints->rowCount(); ++r) {
            // Reads the model and not the database, so edits not yet saved count as well. A blank
            // coordinate becomes 0.
            const QSqlRecord rec = m_keyPoints->record(r);
            keyPoints.push_back({rec.value("X").toDouble(), rec.value("Y").toDouble(), rec.value("Z").toDouble()});
        }
    std::vector<int> rejected;
    gizmo::RunwayShape shape;
    shape.keyProfile = frame.keyProfile(keyPoints, rejected);
    // The rejected numbers count from 0, so entry 0 is reported as point 1. This only informs the
    // user; building goes on.
    for (int r : rejected)
        say("information", QString("第%1个关键点坐标有误，请仔细核对!").arg(r + 1), MsgInformation);
    shape.length = in.length;
    shape.halfWidth = in.halfWidth;
    shape.dropToB = frame.dropToB();
    shape.level = gizmo::layoutLevel(comb_level->currentIndex());
    gizmo::ClearanceModel model;
    std::vector<gizmo::SurfaceMesh> meshes;
    // Meshing starts only if the model was built, and whichever step fails leaves its reason in
    // error.
    if (!gizmo::buildClearanceModel(readSurfaceParameters(), shape, model, error) ||
        !gizmo::meshClearanceModel(model, frame, meshes, error)) {
        say("warning", QString::fromStdString(error), MsgInformation);
        return;
    }
    const QString prefix = cb_airportName->currentText() + "_" + comb_number->currentText();
    osg::ref_ptr<osg::MatrixTransform> surfaces =
        gizmo::createSurfaceModel(meshes, frame.origin(), prefix.toStdString());
    // What the clearance analysis needs of the model.
    osg::ref_ptr<gizmo::ClearanceModelData> data = new gizmo::ClearanceModelData();
    data->frame = frame;
    data->meshes = meshes;
    // The node keeps a counted reference to the data, so frame and meshes live as long as the
    // model does and can be found from it later.
    surfaces->setUserData(data.get());
    if (e3d::IEngineContext* context = e3d::IEngineContext::Instance()) {
        // The item gets the same text that names the model's transform, such as airport name,
        // underscore, runway number.
        context->GetObjectProperty()->emitAddJKItem(prefix);
        context->SetCurrentAirport(cb_airportName->currentText());
    }
    // Passes a bare pointer while the local reference still holds the node. That reference ends
    // with this method, so a receiver that keeps the node has to take its own during a direct
    // call.
    emit sendMX(surfaces.get());
    close();
}
