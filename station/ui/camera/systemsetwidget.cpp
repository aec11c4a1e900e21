/*
 * Builds a tool box of three settings pages and moves their values between widgets, the local
 * SQLite database and the hub object held by Public. Loading runs from the database (for some
 * advanced values, from the hub) into the widgets. Saving writes the database first and touches
 * the hub after that write succeeded, so the hub does not run ahead of what is stored. The user
 * table's last row holds the add button, so user rows go in before it and row checks stop at
 * rowCount() - 1. The pointer m_userWindow is shared by adding and editing and keeps them to one
 * open window at a time.
 */
#include "systemsetwidget.h"

#include "adduserwidget.h"
#include "mymessagebox.h"
#include "public.h"
#include "skylookhub/cmyserver.h"
#include "skylookhub/stationdb.h"
#include "syshightset.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* kLocalTitle = "本地配置";
const char* kUsersTitle = "用户配置";
const char* kDeleteTitle = "用户删除";
const char* kAdvancedTitle = "高级配置";
// Handed to QCoreApplication::exit(), so it becomes the return value of the main event loop and
// can be told apart from a normal end with 0.
constexpr int kExitForRestart = 999;
const char* kLabelStyle = "font-family:'微软雅黑';font-size:16px;color:#000000;";
const char* kFieldStyle = "border:1px solid #399D2B;border-radius:2px;min-height:30px;";

// The handle is fetched anew at each use and is not closed here; it belongs to the object behind
// Public.
sqlite3* localDb()
{
    return Public::shared()->getLocalDb();
}

// The returned array is a temporary: utf8(x).constData() holds until the end of the full
// expression, long enough for a call's argument. A pointer kept beyond that would dangle.
QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

// The hub's copy of the local configuration (read at start-up): the local
// address always, the ports when they differ. The running servers keep
// their ports until the next start.
void setHubLocalInfo(const QString& localIp, int port, int filePort, int mediaPort)
{
    CMyServer* hub = Public::shared()->m_pServer;
    if (!hub)
        return;
    copyText(hub->m_LocalIP, sizeof hub->m_LocalIP, localIp.toUtf8());
    if (hub->m_Port != port || hub->m_FilePort != filePort) {
        hub->m_Port = port;
        hub->m_FilePort = filePort;
    }
    if (hub->m_MediaPort != mediaPort)
        hub->m_MediaPort = mediaPort;
}

// The item has no owner until setItem() gives it to a table, which then deletes it together with
// its row.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}
} // namespace

// Each load call comes after the widgets it fills: loadLocalInfo() after the address fields and
// spin boxes, loadUsers() after the add button's row, loadHightInfo() after m_advanced. Most
// pointer members have no initial value, so calling a loader earlier would use an unset pointer.
SystemSetWidget::SystemSetWidget(int userPower, QWidget* parent) : QWidget(parent), m_userPower(userPower)
{
    setObjectName("SystemSetWidget");
    resize(396, 397);
    auto* h = new QHBoxLayout(this);
    m_toolBox = new QToolBox(this);
    m_toolBox->setObjectName("toolBox");
    m_toolBox->setStyleSheet("QToolBox::tab{min-height:35px;font-size:16px;font-weight:bold;color:#399D2B;"
                             "background:rgb(245,245,245);border:2px solid #399D2B;border-radius:5px;}"
                             "QToolBox::tab:selected{color:#FFFFFF;background:rgb(57,157,43);}");
    h->addWidget(m_toolBox);

    // Local configuration.
    auto* page = new QWidget;
    page->setObjectName("page");
    auto* pv = new QVBoxLayout(page);
    auto* group = new QGroupBox(page);
    group->setStyleSheet("QGroupBox{border:0px;}");
    pv->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->setObjectName("gridLayout_2");
    grid->setVerticalSpacing(9);
    // The label is returned for the internet address row, which keeps it so that onLanToggled()
    // can hide it; the other rows ignore the result.
    auto label = [&](int row, const QString& text, const char* name = "") {
        auto* l = new QLabel(text, group);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setStyleSheet(kLabelStyle);
        grid->addWidget(l, row, 0);
        return l;
    };
    auto pad = [&](int row) {
        auto* l = new QLabel(group);
        l->setMinimumWidth(80);
        grid->addWidget(l, row, 3);
        return l;
    };
    // Each of the four numbers may be 0 to 255, with leading zeros allowed: "010" matches through
    // [01]?\d\d?, while "256" fails because 25[0-5] ends at 255 and the other branches cannot take
    // all three digits. Both address fields share this validator. It judges typing; setText() from
    // a loaded row does not pass through it.
    auto* ipValidator = new QRegExpValidator(
        QRegExp("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"), this);
    label(0, QStringLiteral("本地IP："));
    m_localIp = new QLineEdit(QStringLiteral("192.168.1.100"), group);
    m_localIp->setObjectName("lineEdit");
    m_localIp->setStyleSheet(kFieldStyle);
    m_localIp->setValidator(ipValidator);
    grid->addWidget(m_localIp, 0, 1, 1, 2);
    pad(0);
    label(1, QStringLiteral("使用场景："));
    m_lan = new QRadioButton(QStringLiteral("局域网"), group);
    m_lan->setObjectName("radioButton");
    m_internet = new QRadioButton(QStringLiteral("互联网"), group);
    m_internet->setObjectName("radioButton_2");
    grid->addWidget(m_lan, 1, 1);
    grid->addWidget(m_internet, 1, 2);
    m_netIpLabel = label(2, QStringLiteral("互联网IP："), "label_2");
    m_netIp = new QLineEdit(QStringLiteral("116.62.1.100"), group);
    m_netIp->setObjectName("lineEdit_2");
    m_netIp->setStyleSheet(kFieldStyle);
    m_netIp->setValidator(ipValidator);
    grid->addWidget(m_netIp, 2, 1, 1, 2);
    m_netIpPad = pad(2);
    m_netIpPad->setObjectName("label_6");
    const char* portNames[3] = {"spinBox", "spinBox_2", "spinBox_3"};
    const QString portLabels[3] = {QStringLiteral("信令端口："), QStringLiteral("文件端口："),
                                   QStringLiteral("视频起始端口：")};
    for (int i = 0; i < 3; ++i) {
        label(3 + i, portLabels[i]);
        m_ports[i] = new QSpinBox(group);
        m_ports[i]->setObjectName(portNames[i]);
        m_ports[i]->setRange(1, 999999);
        m_ports[i]->setStyleSheet(kFieldStyle);
        grid->addWidget(m_ports[i], 3 + i, 1, 1, 2);
        if (i < 2)
            pad(3 + i);
    }
    m_localConfirm = new QPushButton(QStringLiteral("确认"), group);
    m_localConfirm->setObjectName("pushButton");
    m_localConfirm->setStyleSheet("color:#FFFFFF;background:#399D2B;border-radius:4px;");
    grid->addWidget(m_localConfirm, 7, 1, 1, 2);
    // Until it is added the page has no parent. addItem() brings it into this widget's tree, and
    // the findChildren() search below relies on that. At this point the three port boxes are the
    // only spin boxes in the tree; run after the advanced page is added, the search would cover
    // that page too.
    m_toolBox->addItem(page, QString::fromUtf8(kLocalTitle));

    // Port spin boxes ignore the wheel.
    for (QSpinBox* box : findChildren<QSpinBox*>())
        box->installEventFilter(this);
    connect(m_lan, &QRadioButton::toggled, this, &SystemSetWidget::onLanToggled);
    connect(m_localConfirm, &QPushButton::clicked, this, &SystemSetWidget::saveLocalInfo);
    loadLocalInfo();

    // Users.
    m_usersPage = new QGroupBox;
    m_usersPage->setStyleSheet("border:0px ;");
    auto* uv = new QVBoxLayout(m_usersPage);
    uv->setContentsMargins(0, 0, 0, 0);
    uv->setAlignment(Qt::AlignLeft);
    m_toolBox->addItem(m_usersPage, QString::fromUtf8(kUsersTitle));
    m_table = new QTableWidget(0, 6, m_usersPage);
    m_table->setHorizontalHeaderLabels({"ID", QStringLiteral("用户名"), QStringLiteral("密码"),
                                        QStringLiteral("权限"), QStringLiteral("备注"), QStringLiteral("操作")});
    m_table->verticalHeader()->hide();
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setShowGrid(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setDefaultSectionSize(47);
    m_table->verticalHeader()->setMinimumSectionSize(30);
    m_table->horizontalHeader()->setMinimumSectionSize(24);
    m_table->setColumnWidth(2, 65);
    m_table->setColumnWidth(3, 65);
    m_table->setFixedHeight(40);
    m_table->setStyleSheet("QHeaderView::section{background:#F5F5F5;border:none;font-size:16px;font-weight:bold;"
                           "color:#399D2B;height:40px;}"
                           "QTableWidget{background:#F5F5F5;border:none;font-size:16px;color:#399D2B;}"
                           "QTableWidget::item{background:#FFFFFF;border-bottom:2px solid #399D2B;}"
                           "QTableWidget::item:selected{color:#399D2B;background:#f1f6e5;}"
                           "QScrollBar:vertical{width:20px;}"
                           "QScrollBar::handle:vertical{width:8px;background:#283345;}"
                           "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:#399D2B;}");
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &SystemSetWidget::slotUserDoubleClicked);
    uv->addWidget(m_table);
    m_addButton = new QPushButton("+");
    m_addButton->setStyleSheet("font-size:26px;font-weight:bold;color: #399D2B;background-color: transparent;");
    connect(m_addButton, &QPushButton::clicked, this, &SystemSetWidget::showAddUser);
    // This row must exist before loadUsers(): addUserRow() inserts at rowCount() - 1, which would
    // be -1 in an empty table. The row gets a cell widget but no items, so item() returns null for
    // it.
    m_table->insertRow(0);
    m_table->setCellWidget(0, 0, m_addButton);
    uv->addStretch();
    loadUsers();

    // Advanced settings.
    m_advanced = new SysHightSet(m_userPower, nullptr);
    m_toolBox->addItem(m_advanced, QString::fromUtf8(kAdvancedTitle));
    loadHightInfo();
    connect(m_advanced, &SysHightSet::signalOKClicked, this, &SystemSetWidget::applyAdvancedSettings);
    connect(m_advanced, &SysHightSet::signalUpdatePath, this, &SystemSetWidget::onUpdatePath);
    // Connected last because QToolBox emits currentChanged when its first page is added. The slot
    // calls loadHightInfo(), which needs m_advanced to exist.
    connect(m_toolBox, &QToolBox::currentChanged, this, &SystemSetWidget::slotToolBoChanged);
    // setRange() also clamps the value already in the box: a port stored as 70000 fits the range
    // set at creation and becomes 65535 here. Later loads are clamped by setValue().
    for (QSpinBox* box : m_ports)
        box->setRange(1, 65535);
}

// Deleting null does nothing, and a QObject that is deleted leaves its parent's child list, so the
// base destructor does not delete the window a second time.
SystemSetWidget::~SystemSetWidget()
{
    delete m_userWindow;
}

// exec() runs its own event loop, so the caller goes on after the user has closed the box.
void SystemSetWidget::tell(const QString& title, const QString& text)
{
    MyMessageBox box(title, text, 1, this);
    box.exec();
}

// True means the action was refused and the user has been told, so callers simply return. Power 0
// passes; any other value is refused.
bool SystemSetWidget::refuseDutyUser(const QString& title, const QString& text)
{
    if (m_userPower == 0)
        return false;
    tell(title, text);
    return true;
}

// Returning true ends the event here, before the spin box sees it, so scrolling over the page
// cannot change a port unnoticed. Other events take the normal way.
bool SystemSetWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && qobject_cast<QSpinBox*>(watched))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Re-reading on a page change replaces edits that were not confirmed with the stored values. The
// user table is left out because adding, editing and deleting update it themselves.
void SystemSetWidget::slotToolBoChanged()
{
    loadLocalInfo();
    loadHightInfo();
}

// ---------------------------------------------------------------- local configuration

void SystemSetWidget::loadLocalInfo()
{
    // Columns are read by position: 1 and 2 are the addresses, 3 to 5 the ports. Reordering the
    // table's columns would therefore shift the fields. If the query fails or gives no row, the
    // fields keep what they show; with several rows the first one counts.
    QList<QVariantList> rows;
    if (!rawExec(localDb(), "SELECT * FROM  LOCAL_INFO_T ; ", {}, &rows) || rows.isEmpty())
        return;
    const QVariantList& r = rows.first();
    m_localIp->setText(r.value(1).toString());
    m_netIp->setText(r.value(2).toString());
    (m_netIp->text().isEmpty() ? m_lan : m_internet)->setChecked(true);
    // The toggled signal fires on a change of state alone. On a first load with an internet
    // address m_lan stays unchecked and sends nothing, so the visibility of the address row is set
    // by this direct call.
    onLanToggled(m_lan->isChecked());
    for (int i = 0; i < 3; ++i)
        m_ports[i]->setValue(r.value(3 + i).toInt());
}

// Hiding keeps the typed address, so switching back shows it again. All three widgets of the row
// go together, the spacer included.
void SystemSetWidget::onLanToggled(bool lan)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_netIpLabel, m_netIp, m_netIpPad})
        w->setVisible(!lan);
}

void SystemSetWidget::saveLocalInfo()
{
    if (refuseDutyUser(kLocalTitle, QStringLiteral("值班员无权限进行本地配置修改操作")))
        return;
    // An empty internet address is how LAN use is stored: loadLocalInfo() selects m_lan when it
    // finds none. The field must be cleared before its text is read below.
    if (m_lan->isChecked())
        m_netIp->clear();
    const QString localIp = m_localIp->text(), netIp = m_netIp->text();
    const int port = m_ports[0]->value(), filePort = m_ports[1]->value(), mediaPort = m_ports[2]->value();
    const bool stored = updateLocalInfo(localDb(), utf8(localIp).constData(), utf8(netIp).constData(), port,
                                        filePort, mediaPort) == 0;
    if (!stored) {
        // Nothing changed: no restart is offered and the hub keeps its values.
        qWarning() << "saveLocalInfo: the local configuration was not stored:" << lastDbError(localDb());
        tell(kLocalTitle, QStringLiteral("本地配置更新失败！"));
        return;
    }
    setHubLocalInfo(localIp, port, filePort, mediaPort);
    MyMessageBox box(kLocalTitle, QStringLiteral("本地配置更新成功,请手动重启软件加载应用！"), 0, this);
    // Any answer other than 1 leaves the station running, with the new values already stored and
    // copied to the hub. exit() itself returns at once; the event loop ends when control gets back
    // to it.
    if (box.exec() == 1) {
        qInfo() << "saveLocalInfo: the station ends for the new local configuration";
        QCoreApplication::exit(kExitForRestart);
    }
}

// ---------------------------------------------------------------- users

void SystemSetWidget::loadUsers()
{
    // Rows are taken from the top until one is left, which is the add button's row. The table is
    // emptied before the query, so a failed read leaves no user rows.
    while (m_table->rowCount() > 1)
        m_table->removeRow(0);
    QList<QVariantList> rows;
    if (rawExec(localDb(), "SELECT * FROM  USER_INFO_T ; ", {}, &rows)) {
        for (const QVariantList& r : rows) {
            // Power 0 is an administrator and every other number a duty operator.
            // slotActionDelRow() compares the table cell with this same text, so the two places
            // must change together.
            const QString rights = r.value(3).toInt() == 0 ? QStringLiteral("管理员") : QStringLiteral("值班员");
            addUserRow(r.value(0).toString(), r.value(1).toString(), rights, r.value(4).toString());
        }
    }
    // With no current item currentRow() is -1, and the slots that work on the current row do
    // nothing until a row is chosen.
    m_table->setCurrentItem(nullptr);
}

void SystemSetWidget::addUserRow(QString UserID, QString UserName, QString rights, QString remark)
{
    // n is the number of users before the insertion, and also the new row's index. With two users
    // and the button row, rowCount() is 3 and n is 2: the user goes into row 2 and the button
    // moves to row 3.
    const int n = m_table->rowCount() - 1;
    m_table->insertRow(n);
    m_table->setItem(n, 0, cell(UserID));
    m_table->setItem(n, 1, cell(UserName));
    // A fixed text stands in for the password; no stored value is passed to this method.
    m_table->setItem(n, 2, cell("......"));
    m_table->setItem(n, 3, cell(rights));
    m_table->setItem(n, 4, cell(remark));
    auto* remove = new QToolButton;
    remove->setText(QStringLiteral("删除"));
    remove->setStyleSheet("background:transparent;color:#399D2B;");
    m_table->setCellWidget(n, 5, remove);
    // The row a button stands in is looked up when pressed: rows above it
    // may have gone since.
    connect(remove, &QToolButton::clicked, this, [this, remove] {
        for (int row = 0; row < m_table->rowCount(); ++row)
            if (m_table->cellWidget(row, 5) == remove)
                m_table->setCurrentCell(row, 5);
        // The deletion works on the table's current row, so the loop above must make the button's
        // row current first.
        slotActionDelRow();
    });
    // The height grows by one 47 pixel row per user: 134 for the first (n = 0), 228 for the third
    // (n = 2). The 134 equals the 40 pixel header plus two rows, the first user's and the
    // button's.
    m_table->setFixedHeight(134 + 47 * n);
}

// With administrators A and B the answer for A is 1, so A may be deleted or demoted; with A alone
// it is 0 and the callers refuse. The ID is bound as a parameter and so cannot alter the SQL.
int SystemSetWidget::otherAdministrators(const QString& userId)
{
    QList<QVariantList> rows;
    if (!rawExec(localDb(), "SELECT count(*) FROM USER_INFO_T WHERE UserPower = 0 AND UserID <> ?;", {userId},
                 &rows)
        || rows.isEmpty())
        return 0; // unknown counts as none: nothing is removed on a guess
    return rows.first().value(0).toInt();
}

void SystemSetWidget::showAddUser()
{
    if (refuseDutyUser(kUsersTitle, QStringLiteral("值班员无权限进行用户添加操作")))
        return;
    if (m_userWindow)
        return;
    openUserWindow(0);
}

// Mode 0 adds a user and mode 1 edits one. The ID check is connected for adding alone, since an
// edited user's ID is expected to exist already. Callers make sure that no window is open, or its
// pointer would be overwritten.
void SystemSetWidget::openUserWindow(int mode)
{
    m_userWindow = new addUserWidget(mode, this);
    connect(m_userWindow, &addUserWidget::signalCloseOverall, this, &SystemSetWidget::slotCloseAddUser);
    connect(m_userWindow, &addUserWidget::signalOkClecked, this, &SystemSetWidget::slotUserOkClecked);
    if (mode == 0)
        connect(m_userWindow, &addUserWidget::signalCheckID, this, &SystemSetWidget::slotUserIdCheck);
    m_userWindow->show();
}

// Resetting the pointer is what allows the next window: showAddUser() and slotUserDoubleClicked()
// both return while it is set.
void SystemSetWidget::slotCloseAddUser()
{
    delete m_userWindow;
    m_userWindow = nullptr;
}

// Returns 1 when the ID is already taken and 0 when it is free.
int SystemSetWidget::slotUserIdCheck(QString UserID)
{
    return isUserIdExist(localDb(), utf8(UserID).constData()) ? 1 : 0;
}

void SystemSetWidget::slotUserDoubleClicked(int, int)
{
    // Unlike the buttons, a double click by a duty operator is ignored without a message.
    if (m_userWindow || m_userPower != 0)
        return;
    const int row = m_table->currentRow();
    // Rules out an empty selection (-1) and the add button's row, which has no items to read.
    if (row < 0 || row >= m_table->rowCount() - 1 || !m_table->item(row, 0))
        return;
    // The window must exist before setUserInfo() can fill it. Column 2 is not passed on, as it
    // holds dots and not a password.
    openUserWindow(1);
    m_userWindow->setUserInfo(m_table->item(row, 0)->text(), m_table->item(row, 1)->text(),
                              m_table->item(row, 3)->text(), m_table->item(row, 4)->text());
}

// Adding and editing share this path because insertUserInfo and updateUserInfo have the same
// signature and return 0 on success. An edit thus writes a hash of the given password as well, not
// just the changed fields. On false the user has been told, and the caller returns with the window
// still open.
bool SystemSetWidget::writeUser(UserWrite write, const QString& id, const QString& name, const QString& password,
                                int power, const QString& remark, const QString& failure)
{
    sqlite3* db = localDb();
    // A fresh salted hash each time: the typed password is never stored.
    if (write(db, utf8(id).constData(), utf8(name).constData(), utf8(hashPassword(password)).constData(), power,
              utf8(remark).constData())
        == 0)
        return true;
    qWarning() << "writeUser: not stored:" << id << lastDbError(db);
    tell(kUsersTitle, failure);
    return false;
}

void SystemSetWidget::slotUserOkClecked(int itype, QString UserID, QString UserName, QString UserPW,
                                        QString UserPower, QString UserNUM, QString strOhter)
{
    sqlite3* db = localDb();
    // UserNUM carries the number that goes into the database, UserPower the text shown in the
    // table.
    const int power = UserNUM.toInt();
    if (itype == 0) {
        if (isUserIdExist(db, utf8(UserID).constData()))
            return; // the window stays open
        if (!writeUser(insertUserInfo, UserID, UserName, UserPW, power, strOhter,
                       QStringLiteral("用户添加失败！")))
            return;
        // The new row is added directly, without reading the whole table again.
        addUserRow(UserID, UserName, UserPower, strOhter);
    } else {
        // The station always keeps an administrator.
        if (power != 0 && otherAdministrators(UserID) == 0) {
            // Reached when the new power is not 0 and nobody else has power 0, for example when
            // the sole administrator is set to 1. Keeping power 0 skips the count, so that
            // administrator's name or password can still be changed.
            tell(kUsersTitle, QStringLiteral("系统中至少需要保留一个管理员，禁止修改该用户的权限！"));
            return;
        }
        if (!writeUser(updateUserInfo, UserID, UserName, UserPW, power, strOhter,
                       QStringLiteral("用户修改失败！")))
            return;
        // The row is found by its ID, which an edit does not change, and its cells are updated in
        // place. The loop stops before the add button's row.
        for (int row = 0; row < m_table->rowCount() - 1; ++row) {
            if (m_table->item(row, 0) && m_table->item(row, 0)->text() == UserID) {
                m_table->item(row, 1)->setText(UserName);
                m_table->item(row, 3)->setText(UserPower);
                m_table->item(row, 4)->setText(strOhter);
            }
        }
    }
    // Reached after a successful write; the early returns above keep the window and its input for
    // another try.
    slotCloseAddUser();
}

void SystemSetWidget::slotActionDelRow()
{
    if (refuseDutyUser(kUsersTitle, QStringLiteral("值班员无权限进行用户删除操作")))
        return;
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_table->rowCount() - 1 || !m_table->item(row, 0))
        return;
    const QString id = m_table->item(row, 0)->text();
    // The comparison is exact and case-sensitive, and it comes before the count: "admin" stays
    // even when other administrators exist.
    if (id == QLatin1String("admin")) {
        tell(kDeleteTitle, QStringLiteral("admin用户禁止删除"));
        return;
    }
    // Duty operators skip the count, since removing one cannot leave the station without an
    // administrator.
    if (m_table->item(row, 3)->text() == QStringLiteral("管理员") && otherAdministrators(id) == 0) {
        tell(kDeleteTitle, QStringLiteral("系统中至少需要保留一个管理员，禁止删除该用户！"));
        return;
    }
    MyMessageBox box(kDeleteTitle, QStringLiteral("确定删除用户:") + id + " ?", 0, this);
    if (box.exec() != 1)
        return;
    if (deleteUserInfo(localDb(), {id}) != 0) {
        qWarning() << "slotActionDelRow: user not deleted:" << id << lastDbError(localDb());
        tell(kDeleteTitle, QStringLiteral("用户删除失败！"));
    }
    // Runs after a failed deletion too, so the table shows what the database really holds. It also
    // clears the current row, which after a removal would point at a different user.
    loadUsers();
}

// ---------------------------------------------------------------- advanced settings

void SystemSetWidget::loadHightInfo()
{
    // The page is filled from two sources: clear and reboot times and their switches come from the
    // hub's memory, the rest from columns 1 to 6 of the row with LocalID 1, by position. If the
    // hub or the row is missing, the page keeps its values.
    QList<QVariantList> rows;
    if (!rawExec(localDb(), "SELECT * FROM  HIGHT_INFO_T WHERE LocalID = 1; ", {}, &rows))
        return;
    CMyServer* hub = Public::shared()->m_pServer;
    if (!hub || rows.isEmpty())
        return;
    const QVariantList& r = rows.first();
    m_advanced->setValues(hub->getClearTimeInDB(), hub->getRebootTimeInDB(), hub->getIsClearInDB(),
                          hub->getIsRebootInDB(), r.value(1).toString(), r.value(2).toInt(), r.value(3).toInt(),
                          r.value(4).toString(), r.value(5).toInt(), r.value(6).toInt());
}

// Runs when the advanced page reports a new path, apart from its OK button, and stores the path
// alone. applyAdvancedSettings() writes it again with all other values.
void SystemSetWidget::onUpdatePath(QString path)
{
    if (updateSavePath(localDb(), utf8(path).constData()) != 0)
        qWarning() << "onUpdatePath: save path not stored:" << path << lastDbError(localDb());
    emit signalUpdateSavePath(path);
}

void SystemSetWidget::applyAdvancedSettings(QVariantMap map)
{
    // The keys must match those the advanced page puts into the map: value() gives an empty string
    // or 0 for a missing key, and that would be stored.
    const QString clearTime = map.value("clearTime").toString(), rebootTime = map.value("rebootTime").toString();
    const int isClear = map.value("isClear").toInt(), isReboot = map.value("isReboot").toInt();
    const QString savePath = map.value("savePath").toString();
    sqlite3* db = localDb();
    bool stored = updateHightInfo(db, utf8(clearTime).constData(), utf8(rebootTime).constData(), isClear, isReboot,
                                  utf8(savePath).constData(), map.value("day").toInt(), map.value("name").toInt(),
                                  utf8(map.value("customName").toString()).constData(), map.value("AnStatus").toInt(),
                                  map.value("UpStatus").toInt())
                  == 0;
    if (!stored)
        qWarning() << "applyAdvancedSettings: not stored:" << lastDbError(db);
    CMyServer* hub = Public::shared()->m_pServer;
    // The hub takes the new times after the database has accepted them. Without a hub, the
    // database result alone decides which message is shown.
    if (stored && hub) {
        hub->setFormatRebootTime(clearTime, rebootTime, isClear, isReboot);
        // A path the hub cannot hold is refused there: then it is not shown as saved.
        stored = hub->setSavePath(savePath);
    }
    emit signalUpdateSavePath(savePath);
    tell(kAdvancedTitle, stored ? QStringLiteral("高级配置更新成功！") : QStringLiteral("高级配置更新失败！"));
}
