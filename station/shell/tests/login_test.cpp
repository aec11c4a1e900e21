// The login dialog's remembered password: stored protected, or, when no key
// can be made, not at all and with a word to the operator.
#include "logindialog.h"
#include "screenboxes.h"
#include "skylookhub/secretbox.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QTcpServer>
#include <gtest/gtest.h>

// The program's start-up does this (outside any namespace, as Qt needs).
static void initShellResources() { Q_INIT_RESOURCE(shell); }

namespace {

const char* kPassword = "Tr1al-pass";

QString pageText(LoginDialog& dialog, const char* field)
{
    dialog.show();
    suitetest::waitUntil([&] { return dialog.quickWidget()->rootObject() != nullptr; }, 5000);
    QQuickItem* root = dialog.quickWidget()->rootObject();
    QQuickItem* item = root ? root->findChild<QQuickItem*>(field) : nullptr;
    return item ? item->property("text").toString() : QStringLiteral("<no field>");
}

class LoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initShellResources();
        base = suitetest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        qputenv("SKYLOOK_ADMIN_PASSWORD", kPassword);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", "--port", QString::number(suitetest::freePort()),
                         "--file-port", QString::number(suitetest::freePort()), "--media-port", QString::number(suitetest::freePort()),
                         base, "admin"});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
        qunsetenv("SKYLOOK_ADMIN_PASSWORD");
        qputenv("SKYLOOK_HOME", base.toUtf8());
    }

    void TearDown() override
    {
        SecretBox::setKeyFile(QString());
        qunsetenv("SKYLOOK_HOME");
    }

    // The boxes shown, answered "确定" on the screen, as "title|text".
    QStringList boxes() const { return screen.titledTexts(); }

    QString base;
    screenboxes::Clicker screen;
};

} // namespace

TEST_F(LoginTest, RememberedPasswordIsStoredProtected)
{
    SecretBox::setKeyFile(base + "/keys/secret.key");
    {
        LoginDialog dialog;
        dialog.slotDoLogin(QStringLiteral("admin %1 1").arg(kPassword));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    QSettings s(base + "/config.dll", QSettings::IniFormat);
    EXPECT_EQ(s.value("LOCAL_CONFIG/bSave").toString(), "1");
    EXPECT_TRUE(SecretBox::isProtected(s.value("LOCAL_CONFIG/userPw").toString()));
    LoginDialog again;
    EXPECT_EQ(pageText(again, "pwdText"), kPassword);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();
}

TEST_F(LoginTest, NoKeyFileMeansNothingRememberedAndTheOperatorIsTold)
{
    // The key's folder cannot be made: a plain file stands where it would be.
    QFile blocker(base + "/notafolder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SecretBox::setKeyFile(base + "/notafolder/skylook/secret.key");
    {
        LoginDialog dialog;
        dialog.slotDoLogin(QStringLiteral("admin %1 1").arg(kPassword));
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the login itself goes on";
    }
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first().contains(QStringLiteral("密码未被记住"))) << boxes().first().toStdString();
    QSettings s(base + "/config.dll", QSettings::IniFormat);
    EXPECT_EQ(s.value("LOCAL_CONFIG/bSave").toString(), "0");
    EXPECT_FALSE(s.contains("LOCAL_CONFIG/userPw"));

    // The next start offers no password at all, not the default one.
    LoginDialog again;
    EXPECT_EQ(pageText(again, "pwdText"), QString());
}

// A refused login says so on a line of its own: whole, and clear of the
// remember box and the login button.
TEST_F(LoginTest, TheRefusalTextStandsClearOfTheRememberBox)
{
    LoginDialog dialog;
    dialog.show();
    ASSERT_TRUE(suitetest::waitUntil([&] { return dialog.quickWidget()->rootObject() != nullptr; }, 5000));
    dialog.slotDoLogin(QStringLiteral("admin not-the-password 0"));
    QQuickItem* root = dialog.quickWidget()->rootObject();
    auto rect = [&](const char* name) {
        QQuickItem* item = root->findChild<QQuickItem*>(name);
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    };
    QQuickItem* alarm = root->findChild<QQuickItem*>("alarmText");
    ASSERT_NE(alarm, nullptr);
    ASSERT_TRUE(suitetest::waitUntil([&] { return !alarm->property("text").toString().isEmpty(); }, 5000));
    EXPECT_EQ(alarm->property("text").toString(), QStringLiteral("用户名或密码错误，请重新输入！"));
    EXPECT_LE(alarm->property("contentWidth").toReal(), alarm->width());
    const QRectF text = rect("alarmText");
    EXPECT_FALSE(text.intersects(rect("pwdRemeber"))) << text.y() << " " << rect("pwdRemeber").y();
    EXPECT_FALSE(text.intersects(rect("loginbtn")));
    EXPECT_TRUE(QRectF(0, 0, root->width(), root->height()).contains(text));
}
