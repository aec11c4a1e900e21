#include "skylookmain.h"

#include "basefolder.h"
#include "skylookhub/cmyserver.h"
#include "skylooklink/linkconfig.h"
#include "logging.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "mymessagebox.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM end the station as its exit button does: the handler
// only writes to a socket pair, and the event loop does the rest.
int g_signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const char byte = char(number);
    const ssize_t ignored = ::write(g_signalPipe[0], &byte, 1);
    (void)ignored;
}

bool g_quitRequested = false;

void watchShutdownSignals()
{
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char number = 0;
        if (::read(g_signalPipe[1], &number, 1) != 1)
            return;
        qInfo() << "signal" << int(number) << "received: the station shuts down";
        g_quitRequested = true;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<MainWindow*>(w))
                window->requestExit();
            else if (auto* login = qobject_cast<LoginDialog*>(w))
                login->reject();
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The link settings are protocol constants shared with the cameras; they
// are read before any socket exists, and a wrong one stops the start.
bool loadLinkSettings()
{
    const QString file = BaseFolder::file(QStringLiteral("config.dll"));
    if (QFileInfo::exists(file)) {
        QSettings settings(file, QSettings::IniFormat);
        if (!LinkConfig::load(settings)) {
            const QString value = settings.value(QStringLiteral("LINK_CONFIG/crcSeed")).toString();
            const QString text =
                QStringLiteral("%1: LINK_CONFIG/crcSeed \"%2\" is not a 16-bit number (decimal or 0x hex); "
                               "the station does not start")
                    .arg(file, value);
            qCritical().noquote() << text;
            fprintf(stderr, "Skylook: %s\n", qPrintable(text));
            MyMessageBox box(QStringLiteral("提示"),
                             QStringLiteral("配置文件 config.dll 中的 LINK_CONFIG/crcSeed（%1）不是有效的 16 位数值，"
                                            "程序无法启动。")
                                 .arg(value),
                             1);
            box.exec();
            return false;
        }
    }
    qInfo().noquote() << QStringLiteral("link CRC seed 0x%1").arg(LinkConfig::crcSeed(), 4, 16, QLatin1Char('0'));
    return true;
}

} // namespace

// The hub's information boxes (readiness checks, refusals) reach the
// operator through the station's message box, on the GUI thread.
void installHubMessageBoxes()
{
    CMyServer::setMessageBoxHook([](const QString& title, const QString& text) {
        QMetaObject::invokeMethod(qApp, [title, text] {
            MyMessageBox box(title, text, 1, QApplication::activeWindow());
            box.exec();
        }, Qt::AutoConnection);
    });
}

int runSkylook()
{
    Q_INIT_RESOURCE(shell);
    Q_INIT_RESOURCE(pictures);
    QApplication::setWindowIcon(QIcon(":/img/public/logo.png"));
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
    StationLog::setLogFilePath(QDir(BaseFolder::file("Log")).filePath(
        StationLog::fileNameFor(QDateTime::currentDateTime())));
    StationLog::install();
    installHubMessageBoxes();
    if (!loadLinkSettings())
        return 2;
    g_quitRequested = false;
    watchShutdownSignals();

    int exitCode = 0;
    MainWindow* window = nullptr;
    {
        LoginDialog login;
        login.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        login.setFixedSize(login.width(), login.height());
        if (!g_quitRequested && login.exec() == QDialog::Accepted && !g_quitRequested) {
            window = new MainWindow;
            // Maximized also where no window manager does it: at its own
            // size (about 1126 x 726) the data page cut buttons and paths.
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                window->setGeometry(screen->availableGeometry());
            window->showMaximized();
            exitCode = QApplication::exec();
        }
        delete window;
    }
    return exitCode;
}
