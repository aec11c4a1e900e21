/*
 * Keeps a table of cameras in step with event maps that name a camera by serial number. A camera's
 * row holds that serial in the UserRole data of its Name item; the "+" row has no items, and a
 * null Name item is how the methods tell it apart. setClientState takes the events: it looks the
 * row up with rowsOf, lets selectClientInfo add a row where there is none, and otherwise writes
 * the values into the cells. The m_upgrade members carry a firmware upgrade from one event to the
 * next until the camera reports the expected version. Adding, editing and removing are passed on
 * to the MainWindow.
 */
#include "statewidget.h"

#include "mainwindow.h"
#include "mymessagebox.h"
#include "public.h"
#include "skylookhub/cmyserver.h"
#include "skylooklink/cameraprotocol.h"

#include <QDebug>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

using namespace camproto;

namespace {

// These style texts are also the stored state: setOnline compares against them and clientRow reads
// "online" from the dot's style sheet. A dot styled with any other text would read as offline.
const char* kOffline = "background-color: rgb(255, 0, 0);border-radius:6px;";
const char* kOnline = "background-color: rgb(85, 255, 0);border-radius:6px;";
// clientRow reports "storageLow" by comparing the label's style sheet with kStorageLow, so the
// label must be given one of these two texts unchanged.
const char* kStorageNormal = "font-size: 14px;text-align: center;font: regular Microsoft YaHei;color: #399D2B;";
const char* kStorageLow = "font-size: 14px;text-align: center;font: regular Microsoft YaHei;color:rgb(255, 0, 0)";

// The values are column indexes: their order must match the header labels and the widths in the
// constructor, and their number the column count of 7.
enum Column { Name, Place, Position, Temperature, Storage, State, Delete };

// Tells a missing key from a value of 0, which toInt() alone would not: a "tem" of 0 is a real
// reading and is shown.
bool present(const QVariantMap& m, const char* key) { return m.value(key).isValid(); }

QTableWidgetItem* centred(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Gives the first QLabel inside the cell's container widget, or null where the cell has no widget
// or the widget holds no label, as in the "+" row.
QLabel* cellLabel(QTableWidget* table, int row, int column)
{
    QWidget* cell = table->cellWidget(row, column);
    return cell ? cell->findChild<QLabel*>() : nullptr;
}

} // namespace

// Builds the page with the "+" row alone; camera rows come later through selectClientInfo. The
// parent is also kept in m_parent, because shell() needs the widget given here even if a layout
// later moves the page under another one.
stateWidget::stateWidget(int userPower, QWidget* parent)
    : QWidget(parent), m_userPower(userPower), m_parent(parent)
{
    if (objectName().isEmpty())
        setObjectName("stateWidget");
    resize(584, 384);
    setWindowTitle("Form");
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 10, 0, 0);
    tableWidget = new QTableWidget(this);
    tableWidget->setObjectName("tableWidget");
    verticalLayout->addWidget(tableWidget);

    tableWidget->setColumnCount(7);
    tableWidget->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("位置"), QStringLiteral("经纬度"),
                                            QStringLiteral("温度"), QStringLiteral("存储空间"),
                                            QStringLiteral("状态"), QString()});
    tableWidget->setFont(QFont(QStringLiteral("微软雅黑")));
    tableWidget->setFocusPolicy(Qt::NoFocus);
    tableWidget->setAutoFillBackground(false);
    tableWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setShowGrid(false);
    QHeaderView* h = tableWidget->horizontalHeader();
    h->setMinimumSectionSize(24);
    h->setDefaultSectionSize(86);
    h->setStretchLastSection(true);
    QHeaderView* v = tableWidget->verticalHeader();
    v->hide();
    v->setMinimumSectionSize(30);
    v->setDefaultSectionSize(47);
    tableWidget->setStyleSheet(
        "QHeaderView::section{background:#F5F5F5;border:none;font-size:14px;color:#399D2B;"
        "qproperty-defaultAlignment:AlignCenter;height:40px;min-height:40px;max-height:40px;}"
        "QTableWidget{background:#F5F5F5;border:none;font-size:14px;color:#399D2B;}"
        "QTableWidget::item{background:#FFFFFF;border-bottom:2px solid #399D2B;}"
        "QTableWidget::item:selected{color:#399D2B;background:#f1f6e5;}"
        "QScrollBar:vertical{width:20px;background:#399D2B;}"
        "QScrollBar::handle:vertical{width:10px;min-height:20px;max-height:20px;background:#283345;border-radius:5px;}"
        "QScrollBar:horizontal{height:14px;background:#E4EFE1;}"
        "QScrollBar::handle:horizontal{min-width:40px;background:#399D2B;border-radius:5px;margin:2px;}"
        "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0px;}");
    // One width per column, 540 in all. The last section is set to stretch, which overrides its
    // fixed mode, so the delete column takes whatever width remains beyond the first six.
    const int widths[] = {110, 100, 100, 75, 75, 30, 50};
    for (int c = 0; c < 7; ++c) {
        tableWidget->setColumnWidth(c, widths[c]);
        h->setSectionResizeMode(c, QHeaderView::Fixed);
    }
    connect(tableWidget, &QTableWidget::cellClicked, this, &stateWidget::onCellClicked);
    connect(tableWidget, &QTableWidget::cellDoubleClicked, this, &stateWidget::slotOnClientDoubleClicked);

    // Camera rows are inserted at index 0, which keeps this row at the bottom.
    tableWidget->insertRow(0);
    m_addButton.setText("+");
    m_addButton.setStyleSheet("font-size:30px;font-weight:bold;color: #399D2B;background-color: #FFFFFF;border:none;");
    // The table takes over a cell widget and deletes it with its row, but m_addButton is a member,
    // so this row must not be removed. On destruction the member goes first and leaves its parent
    // before the table is deleted.
    tableWidget->setCellWidget(0, Name, &m_addButton);
    connect(&m_addButton, &QToolButton::clicked, this, &stateWidget::slotOnAddClientItem);
}

// Null when the parent is not a MainWindow; the callers check for that, and the table then works
// without one.
MainWindow* stateWidget::shell() const { return qobject_cast<MainWindow*>(m_parent); }

// The value comes in hundredths of a degree: 2537 gives "25.37℃". The 'g' format drops trailing
// zeros, so 2500 gives "25℃".
QString stateWidget::temperatureText(const QVariant& tem)
{
    return QStringLiteral("%1%2").arg(QString::number(tem.toInt() / 100.0, 'g', 6), QChar(0x2103));
}

QString stateWidget::positionText(const QVariant& lon, const QVariant& lat)
{
    if (lon.toString().toDouble() == 0 || lat.toString().toDouble() == 0)
        return QStringLiteral("--");
    return QStringLiteral("%1°E\n%2°N").arg(lon.toString(), lat.toString());
}

// Both sizes are divided by 1024 for display. For example, 5120 of 102400 gives "5.00G/" over
// "100.00G", and the ratio of 0.05 sets *low. low must not be null.
QString stateWidget::storageText(double leftMb, double totalMb, bool* low)
{
    const double left = leftMb / 1024, total = totalMb / 1024;
    // A total of 0 gives no ratio below a tenth (inf or NaN), so it never counts as low.
    *low = left / total < 0.1;
    return QStringLiteral("%1G/\n%2G").arg(left, 0, 'f', 2).arg(total, 0, 'f', 2);
}

// Returns every matching row from the top, so callers can tell none, one and several apart:
// setClientState and selectRowBySn leave a serial with several rows alone, while setRowSelected
// and clientRow take the first.
QList<int> stateWidget::rowsOf(const QString& sn) const
{
    QList<int> rows;
    for (int r = 0; r < tableWidget->rowCount(); ++r)
        if (QTableWidgetItem* item = tableWidget->item(r, Name))
            if (item->data(Qt::UserRole).toString() == sn)
                rows << r;
    return rows;
}

void stateWidget::setOnline(int row, bool online)
{
    // A style sheet set again costs a full restyle; most reports change nothing.
    const QLatin1String style(online ? kOnline : kOffline);
    QLabel* dot = cellLabel(tableWidget, row, State);
    if (dot && dot->styleSheet() != style)
        dot->setStyleSheet(style);
}

// Adds a row at the top from the main window's record of the camera; of info, just the serial is
// used. Without a main window or a record nothing is added. It does not look for an existing row,
// so a caller that must not get a duplicate checks first, as setClientState does.
void stateWidget::selectClientInfo(const QVariantMap& info)
{
    const QString sn = info.value(key::sn).toString();
    MainWindow* w = shell();
    if (!w)
        return;
    const QVariantMap loc = w->getCameraLocationInfo(sn);
    if (loc.isEmpty())
        return;
    const QString position = positionText(loc.value("CamLon"), loc.value("CamLat"));
    qDebug() << "selectClientInfo 222>>>" << position << loc.value("CamLon").toString();

    tableWidget->insertRow(0);
    QTableWidgetItem* name = centred(loc.value("CamName").toString());
    name->setData(Qt::UserRole, sn);
    // All four text cells get an item here, even the blank temperature, because setClientState,
    // selectionOf and clientRow use these items without a null check.
    tableWidget->setItem(0, Name, name);
    tableWidget->setItem(0, Place, centred(loc.value("CamPlace").toString()));
    tableWidget->setItem(0, Position, centred(position));
    tableWidget->setItem(0, Temperature, centred(QString()));

    auto* storage = new QWidget;
    storage->setStyleSheet("background-color: transparent;color:#399D2B;");
    auto* sg = new QGridLayout(storage);
    sg->setContentsMargins(16, 0, 0, 0);
    auto* storageLabel = new QLabel(storage);
    storageLabel->setStyleSheet(kStorageNormal);
    sg->addWidget(storageLabel);
    // The table owns the container from here on. cellLabel finds the label inside it again, so the
    // container should hold a single QLabel.
    tableWidget->setCellWidget(0, Storage, storage);

    auto* state = new QWidget;
    state->setStyleSheet("background-color: transparent;");
    auto* dg = new QGridLayout(state);
    dg->setContentsMargins(0, 0, 0, 0);
    auto* dot = new QLabel(state);
    dot->setFixedSize(12, 12);
    // A new row starts as offline and turns green with a later event that reaches setOnline(r,
    // true).
    dot->setStyleSheet(kOffline);
    dg->addWidget(dot);
    tableWidget->setCellWidget(0, State, state);

    auto* remove = new QToolButton;
    remove->setText(QStringLiteral("删除"));
    remove->setStyleSheet("background-color:#FFFFFF;color:#399D2B;border:none;");
    remove->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No row number is bound to the button, since rows above it come and go; the slot searches for
    // the row that holds its sender.
    connect(remove, &QToolButton::clicked, this, &stateWidget::slotOnRemoveClientItem);
    tableWidget->setCellWidget(0, Delete, remove);
}

// Applies one event to the camera's row. Offline and saved events are finished early; any other
// type may carry temperature and storage, marks the camera online and then moves a running upgrade
// forward.
void stateWidget::setClientState(const QVariantMap& event)
{
    const QString sn = event.value(key::sn).toString();
    const QList<int> rows = rowsOf(sn);
    const int type = event.value(key::eventType).toInt();
    // Remembered before the row lookup, so the expected version is kept even when the event
    // matches no row.
    if (type == event::FIRMWARE_UPLOAD_STARTED)
        m_upgradeVersion = event.value("version").toString();
    // The new row is filled from the main window's record, not from this event; its readings
    // appear with the next report.
    if (rows.isEmpty()) {
        selectClientInfo(event);
        return;
    }
    if (rows.size() > 1)
        return;
    const int r = rows.first();
    if (type == event::CAMERA_OFFLINE) {
        setOnline(r, false);
        return;
    }
    // Returns before setOnline, so editing a camera's data does not turn its dot green.
    if (type == event::CAMERA_SAVED) {
        tableWidget->item(r, Name)->setText(event.value("name").toString());
        tableWidget->item(r, Place)->setText(event.value("position").toString());
        if (present(event, "lon") && present(event, "lat")) {
            const QString p = positionText(event.value("lon"), event.value("lat"));
            qDebug() << "setClientState" << p;
            tableWidget->item(r, Position)->setText(p);
        }
        return;
    }
    if (present(event, "tem"))
        tableWidget->item(r, Temperature)->setText(temperatureText(event.value("tem")));
    // Both values are needed for the text and the ratio; with one missing the cell keeps its last
    // content.
    if (present(event, "leftCapicity") && present(event, "totalCapicity")) {
        bool low = false;
        const QString text = storageText(event.value("leftCapicity").toDouble(),
                                         event.value("totalCapicity").toDouble(), &low);
        if (QLabel* l = cellLabel(tableWidget, r, Storage)) {
            l->setText(text);
            const QLatin1String style(low ? kStorageLow : kStorageNormal);
            if (l->styleSheet() != style)
                l->setStyleSheet(style);
        }
        if (low)
            qDebug() << "setClientState:red";
    }
    setOnline(r, true);

    // Replaces both lists, so one upgrade is followed at a time. The lists run in parallel: index
    // i in one belongs to index i in the other. Returning here leaves the version query to the
    // camera's next event.
    if (type == event::FIRMWARE_DELIVERED) {
        m_upgradeSnList = QStringList{sn};
        m_upgradeDescriptorList = QList<int>{event.value(key::descriptor).toInt()};
        return;
    }
    const int i = m_upgradeSnList.indexOf(sn);
    if (i < 0)
        return;
    if (present(event, "version")
        && event.value("version").toString().compare(m_upgradeVersion, Qt::CaseInsensitive) == 0) {
        // All upgrade state is cleared before the box opens. exec() runs an event loop, and a
        // further report of the same version arriving meanwhile then finds no serial in the list
        // and opens no second box.
        m_upgradeDescriptorList.removeAt(i);
        m_upgradeSnList.removeAll(sn);
        m_upgradeVersion.clear();
        if (MainWindow* w = shell())
            w->setMaintainCameraInfo(sn, QString());
        MyMessageBox box(QStringLiteral("相机维护"), QStringLiteral("相机升级成功!"), 1, this);
        box.exec();
        return;
    }
    // A descriptor of -1 means the version has been asked for. With 12 stored at delivery, the
    // next event that does not yet show the expected version sets -1 and queries 12; later ones
    // skip this and wait for the version.
    if (i < m_upgradeDescriptorList.size() && m_upgradeDescriptorList[i] != -1) {
        const int d = m_upgradeDescriptorList[i];
        m_upgradeDescriptorList[i] = -1;
        if (MainWindow* w = shell())
            w->queryCameraSoftwareVersion(d);
    }
}

// Recovers lon and lat from the displayed position. In "120.5°E", a line break and "30.25°N", 'E'
// is at 6, so left(5) gives "120.5"; the second line starts at 8 and 'N' is at 14, so mid(8, 5)
// gives "30.25". For "--" no 'E' is found, and left() with a negative length returns the whole
// "--". The row must be a camera row.
QVariantMap stateWidget::selectionOf(int row, int type) const
{
    QTableWidgetItem* name = tableWidget->item(row, Name);
    const QString p = tableWidget->item(row, Position)->text();
    const QString lon = p.left(p.indexOf('E') - 1);
    const int nl = p.indexOf('\n') + 1;
    const QString lat = p.mid(nl, p.indexOf('N') - 1 - nl);
    return {{"sn", name->data(Qt::UserRole).toString()}, {"name", name->text()},
            {"place", tableWidget->item(row, Place)->text()}, {"lon", lon}, {"lat", lat}, {"type", type}};
}

void stateWidget::onCellClicked(int row, int)
{
    if (!tableWidget->item(row, Name))
        return;
    const QVariantMap m = selectionOf(row, 0);
    qDebug() << "selectClientInfo 333>>>" << m.value("sn").toString() << tableWidget->item(row, Position)->text();
    qDebug() << m.value("lon").toString() << m.value("lat").toString();
    emit signalClientSelected(m);
}

// Selecting from code does not raise cellClicked, so the signal is emitted here, with type 1 where
// a click sends 0.
void stateWidget::setRowSelected(const QString& sn)
{
    const QList<int> rows = rowsOf(sn);
    if (rows.isEmpty())
        return;
    tableWidget->setCurrentItem(tableWidget->item(rows.first(), Name));
    qDebug() << "==setRowSelected====" << rows.first();
    emit signalClientSelected(selectionOf(rows.first(), 1));
}

// Moves the selection without emitting signalClientSelected, unlike setRowSelected.
void stateWidget::selectRowBySn(const QString& sn)
{
    const QList<int> rows = rowsOf(sn);
    if (rows.size() == 1)
        tableWidget->selectRow(rows.first());
}

void stateWidget::updateSelectedClient()
{
    // A selected camera row yields its items in column order, so 0 is the name and 1 the place.
    // The "+" row has no items and stops at the size check.
    const QList<QTableWidgetItem*> items = tableWidget->selectedItems();
    if (items.size() < 2)
        return;
    CMyServer* hub = Public::shared()->m_pServer;
    if (!hub)
        return;
    const QString sn = tableWidget->item(items.first()->row(), Name)->data(Qt::UserRole).toString();
    hub->setCurrentCamera(sn, items.at(0)->text(), items.at(1)->text());
}

// Rebuilds m_deviceNoList from the rows, leaving out the last one, which is "+".
// slotOnAddClientItem calls it just before handing the list to the dialog, so the list matches the
// table.
void stateWidget::getDeviceNoViaAllRowData()
{
    m_deviceNoList.clear();
    for (int r = 0; r < tableWidget->rowCount() - 1; ++r)
        if (QTableWidgetItem* item = tableWidget->item(r, Name))
            m_deviceNoList << item->data(Qt::UserRole).toString();
    qDebug() << "getDeviceNoViaAllRowData" << m_deviceNoList << m_deviceNoList.size();
}

void stateWidget::slotOnAddClientItem()
{
    if (m_userPower != 0) {
        MyMessageBox box(QStringLiteral("添加终端"), QStringLiteral("值班员无权限进行终端添加操作"), 1, this);
        box.exec();
        return;
    }
    getDeviceNoViaAllRowData();
    if (MainWindow* w = shell())
        w->showAddClientDialog(m_deviceNoList);
}

// A double click on the "+" row finds no Name item and edits nothing.
void stateWidget::slotOnClientDoubleClicked(int row, int)
{
    QTableWidgetItem* item = tableWidget->item(row, Name);
    if (!item)
        return;
    if (MainWindow* w = shell())
        w->editClient(item->data(Qt::UserRole).toString());
}

void stateWidget::slotOnRemoveClientItem()
{
    if (m_userPower != 0) {
        MyMessageBox box(QStringLiteral("删除终端"), QStringLiteral("值班员无权限进行终端删除操作"), 1, this);
        box.exec();
        return;
    }
    // Taken before a box opens. The pointer is afterwards compared but not dereferenced, so it
    // does no harm if the button's row disappears while the box is open.
    auto* button = qobject_cast<QWidget*>(sender());
    auto rowOfButton = [&] {
        for (int r = 0; r < tableWidget->rowCount(); ++r)
            if (tableWidget->cellWidget(r, Delete) == button)
                return r;
        return -1;
    };
    int row = rowOfButton();
    // Without a sender the button is null and matches the "+" row, which has no Delete widget; the
    // missing Name item then stops the removal.
    if (row < 0 || !tableWidget->item(row, Name))
        return;
    // Copied now because removeRow deletes the item, while the main window needs the serial after
    // that.
    const QString sn = tableWidget->item(row, Name)->data(Qt::UserRole).toString();
    MyMessageBox box(QStringLiteral("删除终端"),
                     QStringLiteral("是否确定删除此终端？是点击\"确定\"，否点击\"取消\""), 0, this);
    if (box.exec() != 1)
        return;
    row = rowOfButton(); // rows may have been inserted while the box was open
    if (row < 0)
        return;
    tableWidget->removeRow(row);
    if (MainWindow* w = shell()) {
        w->releaseClientItem(sn);
        w->doRemoveClientItem(sn, QString(), true);
    }
}

QStringList stateWidget::clientSns() const
{
    QStringList sns;
    for (int r = 0; r < tableWidget->rowCount(); ++r)
        if (QTableWidgetItem* item = tableWidget->item(r, Name))
            sns << item->data(Qt::UserRole).toString();
    return sns;
}

// Reads the cells back as shown. An unknown serial gives an empty map; the online and storage
// flags come from the style sheets, as nothing else stores them.
QVariantMap stateWidget::clientRow(const QString& sn) const
{
    const QList<int> rows = rowsOf(sn);
    if (rows.isEmpty())
        return {};
    const int r = rows.first();
    QLabel* storage = cellLabel(tableWidget, r, Storage);
    QLabel* dot = cellLabel(tableWidget, r, State);
    return {{"name", tableWidget->item(r, Name)->text()},
            {"place", tableWidget->item(r, Place)->text()},
            {"position", tableWidget->item(r, Position)->text()},
            {"temperature", tableWidget->item(r, Temperature)->text()},
            {"storage", storage ? storage->text() : QString()},
            {"storageLow", storage && storage->styleSheet() == QLatin1String(kStorageLow)},
            {"online", dot && dot->styleSheet() == QLatin1String(kOnline)}};
}
