/*
 * Runs the login from start-up to acceptance. The constructor loads the page, wires it by signals,
 * fills in the remembered entries and then blocks while MyThread creates the hub and opens the
 * database. A login request from the page comes back as one string to slotDoLogin(), which asks
 * Public to check it, updates the settings file and closes the dialog or shows an error on the
 * page.
 */
#include "logindialog.h"

#include "basefolder.h"
#include "skylookhub/cmyserver.h"
#include "mymessagebox.h"
#include "public.h"
#include "skylookhub/secretbox.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QVBoxLayout>

namespace {
const char* kSection = "LOCAL_CONFIG/";
}

void MyThread::run()
{
    auto* server = new CMyServer;
    // The hub is published before the database is opened, so it can be reached even if opening
    // fails. The thread does not delete it, and it outlives run().
    Public::shared()->m_pServer = server;
    m_result = server->openLocalDb(BaseFolder::path());
}

QString LoginDialog::settingsPath() { return BaseFolder::file(QStringLiteral("config.dll")); }

QString LoginDialog::defaultPassword()
{
    QSettings s(settingsPath(), QSettings::IniFormat);
    return s.value(QStringLiteral("LOCAL_CONFIG/defaultPw"), QStringLiteral("870254")).toString();
}

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName("LoginDialog");
    resize(370, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_quick = new QQuickWidget(this);
    m_quick->setObjectName("quickWidget");
    m_quick->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_quick->setSource(QUrl(QStringLiteral("qrc:/qml/Login.qml")));
    layout->addWidget(m_quick);
    setWindowTitle(QStringLiteral("平台登录"));

    // The mask is cut from the size at this moment, 370 by 400, and does not follow a later
    // resize. Pixels left at color0 are clipped away, which rounds the corners by 8.
    QBitmap mask(size());
    mask.fill(Qt::color0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::color1);
        p.drawRoundedRect(mask.rect(), 8, 8);
    }
    setMask(mask);

    if (QQuickItem* root = m_quick->rootObject()) {
        // The page's signals and functions exist only in its run-time meta-object, so the string
        // form of connect is needed. QML function parameters are QVariant, and the signatures must
        // match that.
        connect(root, SIGNAL(signalCloseLogin()), this, SLOT(slotCloseLogin()));
        connect(root, SIGNAL(signalDoLogin(QVariant)), this, SLOT(slotDoLogin(QVariant)));
        connect(this, SIGNAL(signalSetUserName(QVariant)), root, SLOT(setUserName(QVariant)));
        connect(this, SIGNAL(signalSetPwd(QVariant)), root, SLOT(setPwd(QVariant)));
        connect(this, SIGNAL(signalSetPwdRemeber(QVariant)), root, SLOT(setPwdRemeber(QVariant)));
        connect(this, SIGNAL(signalSetErrTxt(QVariant)), root, SLOT(setErrTxt(QVariant)));
    } else {
        qWarning() << "LoginDialog: login page did not load" << m_quick->errors();
    }
    // Emitted after the connections are made; earlier, the page would miss it. The same goes for
    // the user name and password below.
    emit signalSetErrTxt(QString());

    QSettings s(settingsPath(), QSettings::IniFormat);
    const QString user = s.value(QString(kSection) + "userName", QStringLiteral("admin")).toString();
    const int save = s.value(QString(kSection) + "bSave", 0).toInt();
    emit signalSetUserName(user);
    if (save != 0) {
        const QString stored = s.value(QString(kSection) + "userPw").toString();
        QString pw;
        if (stored.isEmpty()) {
            pw = defaultPassword();
        } else {
            bool ok = false;
            pw = SecretBox::unprotect(stored, &ok);
            if (!ok)
                qWarning() << "LoginDialog: remembered password cannot be read by this user";
        }
        emit signalSetPwd(pw);
        emit signalSetPwdRemeber(true);
    }

    m_thread = new MyThread;
    // Starting and waiting at once makes the constructor block until the database has been tried.
    // The result is read after wait(), so it cannot change underneath.
    m_thread->start(QThread::InheritPriority);
    m_thread->wait();
    m_dbResult = m_thread->result();
    if (m_dbResult != 0) {
        // A failure is reported but does not stop the dialog; callers learn of it through
        // databaseOpen().
        MyMessageBox box(QStringLiteral("提示"), QStringLiteral("初始化失败！"), 1, this);
        box.exec();
    }
}

LoginDialog::~LoginDialog()
{
    if (m_thread) {
        // run() has no event loop and the constructor has already waited for it, so both calls
        // return at once.
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

void LoginDialog::slotCloseLogin()
{
    QCoreApplication::quit();
    reject();
}

void LoginDialog::slotDoLogin(QVariant dataMap)
{
    // "admin abc 1" gives the user name, the password and the remember flag, in that order.
    const QStringList fields = dataMap.toString().split(QLatin1Char(' '));
    QSettings s(settingsPath(), QSettings::IniFormat);
    // Stored before the check, so the name typed last is offered again even after a failed login.
    s.setValue(QString(kSection) + "userName", fields.value(0));
    // The size test comes first: it keeps incomplete input away from checkLogin() and makes the
    // at() calls below valid.
    if (fields.size() >= 3 && Public::shared()->checkLogin(dataMap) == 1) {
        bool isInt = false;
        // toInt() fills isInt before the right side of && reads it. The result stays empty when
        // remembering was not asked for and also when protection failed; the flag test further
        // down tells the two apart.
        const QString protectedPw =
            fields.at(2).toInt(&isInt) == 1 && isInt ? SecretBox::protect(fields.at(1)) : QString();
        if (!protectedPw.isEmpty()) {
            s.setValue(QString(kSection) + "userPw", protectedPw);
            s.setValue(QString(kSection) + "bSave", "1");
        } else {
            s.remove(QString(kSection) + "userPw");
            s.setValue(QString(kSection) + "bSave", "0");
            if (isInt && fields.at(2).toInt() == 1) {
                // No key to protect it with: nothing is remembered, and the
                // next start must not offer another password in its place.
                qWarning() << "LoginDialog: the password is not remembered, no key file:" << SecretBox::keyFile();
                MyMessageBox box(QStringLiteral("提示"),
                                 QStringLiteral("无法创建密钥文件（%1），密码未被记住。").arg(SecretBox::keyFile()),
                                 1, this);
                box.exec();
            }
        }
        s.sync();
        // Set before accept(), so the name is ready when the dialog's caller goes on.
        m_userId = fields.at(0);
        accept();
        return;
    }
    s.setValue(QString(kSection) + "userPw", QString());
    s.sync();
    emit signalSetErrTxt(QStringLiteral("用户名或密码错误，请重新输入！"));
}

void LoginDialog::mousePressEvent(QMouseEvent* e)
{
    m_dragPos = e->globalPos();
    QDialog::mousePressEvent(e);
}

void LoginDialog::mouseMoveEvent(QMouseEvent* e)
{
    move(pos() + e->globalPos() - m_dragPos);
    // Moving the reference point along makes the next step relative to this event, not to the
    // first press.
    m_dragPos = e->globalPos();
    QDialog::mouseMoveEvent(e);
}

void LoginDialog::mouseReleaseEvent(QMouseEvent* e)
{
    move(pos() + e->globalPos() - m_dragPos);
    QDialog::mouseReleaseEvent(e);
}
