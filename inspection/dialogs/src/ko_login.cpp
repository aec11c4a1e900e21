/*
 * Asks for host, user and password and connects the pipeline dataset to its database. The fields
 * start from process-wide presets, which SetPresets replaces and the constructor copies. userLogin
 * checks the input, connects and hides the dialog on success; on failure it shows a message and
 * leaves the form open for another try. Closing the window instead offers to end the whole
 * process.
 */
#include "patrolcore/ko_login.h"

#include "DialogForm.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/PipelineDataSet.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>

namespace {
// A function-local static is built on first use, so SetPresets works even during static
// initialisation.
ko_login::Presets& presets()
{
    static ko_login::Presets p;
    return p;
}
} // namespace

// Returns the replaced values so that a caller can put them back. A dialog already built keeps the
// ones it copied.
ko_login::Presets ko_login::SetPresets(const Presets& p)
{
    Presets old = presets();
    presets() = p;
    return old;
}

ko_login::Presets ko_login::CurrentPresets()
{
    return presets();
}

ko_login::ko_login(QWidget* parent) : BaseDialog(parent)
{
    dlgform::begin(this, "ko_login", 366, 178);
    QGridLayout* outer = dlgform::grid(this, "gridLayout_2");
    QGridLayout* fields = dlgform::innerGrid("gridLayout");
    le_host = dlgform::named<QLineEdit>(this, "le_host");
    le_host->setPlaceholderText(QStringLiteral("请输入主机"));
    le_username = dlgform::named<QLineEdit>(this, "le_username");
    le_username->setPlaceholderText(QStringLiteral("请输入用户名"));
    le_password = dlgform::named<QLineEdit>(this, "le_password");
    le_password->setPlaceholderText(QStringLiteral("请输入密码"));
    le_password->setEchoMode(QLineEdit::Password);
    le_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    bt_login = dlgform::button(this, "bt_login", QStringLiteral("登    录"));
    int row = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{le_host, le_username, le_password, bt_login}) {
        w->setMinimumHeight(30);
        w->setStyleSheet(QString());
        fields->addWidget(w, row++, 0);
    }
    outer->addLayout(fields, 0, 0);
    initTitleBar();
    updateLayout();  // room for the title bar, which would cover the host field
    bt_login->setFocus();
    const Presets p = presets();
    le_host->setText(p.host);
    le_username->setText(p.user);
    le_password->setText(p.password);
    // The port has no field of its own; userLogin passes on the preset one.
    m_port = p.port;
    connect(bt_login, &QPushButton::clicked, this, &ko_login::userLogin);
    setModal(true);
}

ko_login::~ko_login() = default;

void ko_login::initTitleBar()
{
    dlgform::title(this, QStringLiteral("巡检系统"), TitleCloseOnly);
}

void ko_login::userLogin()
{
    const QString host = le_host->text();
    const QString user = le_username->text();
    const QString password = le_password->text();
    auto say = [this](const char* text) {
        ptrl::ShowMessageBox(this, "提示", text, ptrl::Information, ptrl::OkButton);
    };
    // The checks stop at the first gap, so one message appears at a time; both names missing is
    // tested before either alone.
    if (host.isEmpty())
        return say("请输入主机IP！");
    if (user.isEmpty() && password.isEmpty())
        return say("请输入用户名和密码！");
    if (user.isEmpty())
        return say("请输入用户名！");
    if (password.isEmpty())
        return say("请输入密码！");
    IPTRLContext* ctx = IPTRLContext::Instance();
    IDataManager* data = ctx ? ctx->GetDatasetManager() : nullptr;
    // Null when the context, the data manager or a dataset of this type is missing; the && below
    // then skips connecting and the login counts as failed.
    auto* db = data ? dynamic_cast<PipelineDataSet*>(data->GetDataset(PipelineDataSetType)) : nullptr;
    // The connection gives up after the core's connect timeout.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool connected =
        db && db->conncetMySql(host.toStdString(), user.toStdString(), password.toStdString(), m_port);
    // Restored before the failure message, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!connected)
        return say("用户名或密码错误！");
    // hide and not close, because closeEvent would ask whether to quit.
    hide();
}

void ko_login::closeEvent(QCloseEvent* event)
{
    // A result of 0 is taken as the confirmation.
    if (ptrl::ShowMessageBox(this, "退出程序", "确认退出程序", ptrl::Question, ptrl::OkCancelButtons) == 0) {
        // At once: nothing of the program has started yet, and destroying
        // its statics under an open modal dialog is not safe.
        std::fflush(nullptr);
        // _Exit runs no destructors or atexit handlers and may leave buffered output unwritten,
        // hence the fflush before it.
        std::_Exit(1);
    }
    // Any other answer keeps the dialog open.
    event->ignore();
}
