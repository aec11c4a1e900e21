/*
 * Collects a user's ID, name, password, rights and remark, and emits them once they pass the
 * checks; storing is left to whoever is connected. The ID is checked while it is typed, again when
 * editing ends, and once more on OK, where the remaining fields are checked too. Whether an ID is
 * taken is asked through the return value of signalCheckID. The window does not close itself: the
 * close button just emits signalCloseOverall, and a successful OK leaves the window open for the
 * receiver to deal with.
 */
#include "adduserwidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegExp>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* kEditStyle = "background:#FFFFFF;border:1px solid #399D2B;";
const char* kErrorStyle = "color:red;background:transparent;";
// These three texts are shared by the live check and the check on OK, so both word the same fault
// alike.
const QString kIllegalId = QStringLiteral("用户ID禁止输入除a-z，A-Z，0-9以外的非法字符!");
const QString kEmptyId = QStringLiteral("用户ID禁止为空!");
const QString kTakenId = QStringLiteral("用户ID已存在,请重新输入!");
} // namespace

// Qt::Window makes this a window of its own although it has a parent, which still owns and deletes
// it.
addUserWidget::addUserWidget(int mode, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowMaximizeButtonHint),
      m_mode(mode)
{
    setObjectName("addUserWidget");
    resize(418, 525);
    // Closing this window does not count as closing the application's last one, so it cannot end
    // the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The selector matches the object name set above; renaming the object would lose the
    // background that paintEvent draws.
    setStyleSheet("#addUserWidget{background: rgb(240, 240, 240);}");
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(15);
    outer->setContentsMargins(9, 0, 9, 30);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(this);
    title->setObjectName("label_3");
    title->setStyleSheet("font-size:16px;font-weight:bold;color:#000000;");
    auto* close = new QToolButton(this);
    close->setObjectName("toolButton_2");
    close->setFixedSize(25, 25);
    close->setIcon(QIcon(":/img/public/close.png"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setText(QStringLiteral("×"));
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(close);
    outer->addLayout(titleRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(20);
    auto edit = [&](int row, const QString& caption, const char* name) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setFixedSize(306, 30);
        e->setStyleSheet(kEditStyle);
        grid->addWidget(e, row, 1);
        return e;
    };
    // An error label takes the grid row directly below its field and stays hidden until showError
    // fills it.
    auto error = [&](int row, const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setStyleSheet(kErrorStyle);
        l->hide();
        grid->addWidget(l, row, 1);
        return l;
    };
    m_id = edit(0, QStringLiteral("用户ID:"), "lineEdit");
    m_idError = error(1, "label_12");
    m_name = edit(2, QStringLiteral("用户名:"), "lineEdit_2");
    m_nameError = error(3, "label_14");
    m_password = edit(4, QStringLiteral("密码:"), "lineEdit_3");
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordError = error(5, "label_13");
    grid->addWidget(new QLabel(QStringLiteral("用户权限:"), this), 6, 0);
    m_rights = new QComboBox(this);
    m_rights->setObjectName("comboBox");
    m_rights->setView(new QListView(m_rights));
    // The item data goes out beside the visible text: slotOkCkecked emits both, so the text and
    // its number must stay paired.
    m_rights->addItem(QStringLiteral("管理员"), 0);
    m_rights->addItem(QStringLiteral("值班员"), 1);
    // The duty officer is preselected, so administrator rights have to be chosen deliberately.
    // slotReset returns to the same entry.
    m_rights->setCurrentIndex(1);
    grid->addWidget(m_rights, 6, 1);
    m_remark = edit(7, QStringLiteral("备注:"), "lineEdit_5");
    outer->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(50);
    auto* reset = new QToolButton(this);
    reset->setObjectName("toolButton");
    reset->setText(QStringLiteral("重置"));
    reset->setFixedSize(95, 36);
    reset->setStyleSheet("background:#F5A623;color:#FFFFFF;");
    m_ok = new QToolButton(this);
    m_ok->setObjectName("toolButton_3");
    m_ok->setText(QStringLiteral("确认"));
    m_ok->setFixedSize(95, 36);
    m_ok->setStyleSheet("background:#399D2B;color:#FFFFFF;");
    buttons->addStretch();
    buttons->addWidget(reset);
    buttons->addWidget(m_ok);
    buttons->addStretch();
    outer->addLayout(buttons);

    const QString text = mode == 1 ? QStringLiteral("编辑用户") : QStringLiteral("添加新用户");
    // The ID identifies the user being edited, so it is locked in mode 1; slotReset leaves it
    // alone for the same mode.
    m_id->setEnabled(mode != 1);
    title->setText(text);
    setWindowTitle(text);

    connect(close, &QToolButton::clicked, this, &addUserWidget::slotClose);
    connect(m_ok, &QToolButton::clicked, this, &addUserWidget::slotOkCkecked);
    connect(reset, &QToolButton::clicked, this, &addUserWidget::slotReset);
    connectIdField(true);
}

addUserWidget::~addUserWidget() = default;

bool addUserWidget::isValidUserId(const QString& id)
{
    // exactMatch tests the whole string, and the plus sign demands at least one character: user01
    // passes, while user_01 and an empty string fail.
    return QRegExp("[a-zA-Z0-9]+$").exactMatch(id);
}

// Calls must alternate between on and off. Connecting twice would run both slots twice for one
// change.
void addUserWidget::connectIdField(bool on)
{
    if (on) {
        connect(m_id, &QLineEdit::editingFinished, this, &addUserWidget::slotCheckUserID);
        connect(m_id, &QLineEdit::textChanged, this, &addUserWidget::slotUserIDEdit);
    } else {
        disconnect(m_id, &QLineEdit::editingFinished, this, &addUserWidget::slotCheckUserID);
        disconnect(m_id, &QLineEdit::textChanged, this, &addUserWidget::slotUserIDEdit);
    }
}

void addUserWidget::showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->show();
}

void addUserWidget::slotUserIDEdit(QString strTxt)
{
    // An empty field fails this test as well, so deleting the last character shows the
    // illegal-character text until slotCheckUserID replaces it with the empty-ID text.
    if (isValidUserId(strTxt)) {
        m_idError->clear();
        m_idError->hide();
    } else {
        showError(m_idError, kIllegalId);
    }
}

// Runs when the field loses the focus or Return is pressed, so the question whether the ID is
// taken is not asked at each keystroke.
void addUserWidget::slotCheckUserID()
{
    const QString id = m_id->text();
    if (id.isEmpty()) {
        showError(m_idError, kEmptyId);
    } else if (!isValidUserId(id)) {
        showError(m_idError, kIllegalId);
    } else {
        m_idError->clear();
        m_idError->hide();
        // The answer is the return value of the connected slot, so the connection must be direct;
        // a queued one would give 0, which reads as a free ID.
        if (emit signalCheckID(id) != 0)
            showError(m_idError, kTakenId);
    }
}

void addUserWidget::slotOkCkecked()
{
    // Old messages go first and the checks stop at the first failure, so at most one error shows
    // after OK.
    for (QLabel* l : {m_idError, m_nameError, m_passwordError})
        l->hide();
    const QString id = m_id->text();
    if (id.isEmpty())
        return showError(m_idError, kEmptyId);
    if (!isValidUserId(id))
        return showError(m_idError, kIllegalId);
    // Asked again here because OK does not depend on the outcome of the earlier check, which
    // merely set a label.
    if (emit signalCheckID(id) != 0)
        return showError(m_idError, kTakenId);
    if (m_name->text().isEmpty())
        return showError(m_nameError, QStringLiteral("用户名禁止为空!"));
    // Five characters are refused, six pass. setUserInfo fills in no password, so an edit also
    // needs one entered before OK goes through.
    if (m_password->text().length() < 6)
        return showError(m_passwordError, QStringLiteral("用户密码长度小于6!"));
    // Rights travel twice, as the visible text and then as the item data turned into a string: 管理员
    // goes with "0", 值班员 with "1".
    emit signalOkClecked(m_mode, id, m_name->text(), m_password->text(), m_rights->currentText(),
                         m_rights->currentData().toString(), m_remark->text());
}

void addUserWidget::slotReset()
{
    // Clearing the ID would emit textChanged with an empty string, and slotUserIDEdit would greet
    // the operator with an error. The slots are therefore off until the fields are done.
    connectIdField(false);
    if (m_mode == 0)
        m_id->clear();
    // The fields are emptied in both modes; an edit does not get back the values given to
    // setUserInfo.
    m_name->clear();
    m_password->clear();
    m_rights->setCurrentIndex(1);
    m_remark->clear();
    connectIdField(true);
}

void addUserWidget::slotClose()
{
    emit signalCloseOverall();
}

void addUserWidget::setUserInfo(QString UserID, QString UserName, QString rights, QString remark)
{
    // The ID slots are already connected here, so a changed text passes through slotUserIDEdit
    // like typed input.
    m_id->setText(UserID);
    m_name->setText(UserName);
    m_remark->setText(remark);
    const int index = m_rights->findText(rights);
    // findText gives -1 for an unknown rights text, and the current selection then stays.
    if (index >= 0)
        m_rights->setCurrentIndex(index);
    // The built-in account name admin, compared with case, keeps its rights; for other users the
    // box is open.
    m_rights->setEnabled(UserID != QLatin1String("admin"));
}

void addUserWidget::mousePressEvent(QMouseEvent* e)
{
    // m_drag carries the drag from press to release, so the three handlers must keep feeding it
    // together. The base class still gets the event.
    m_drag.press(e);
    QWidget::mousePressEvent(e);
}

void addUserWidget::mouseMoveEvent(QMouseEvent* e)
{
    m_drag.move(this, e);
    QWidget::mouseMoveEvent(e);
}

void addUserWidget::mouseReleaseEvent(QMouseEvent* e)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(e);
}

void addUserWidget::paintEvent(QPaintEvent*)
{
    // A QWidget subclass does not draw its style sheet background by itself; without this call the
    // colour set in the constructor would not appear.
    paintStyleSheet(this);
}
