#include "skylookmain.h"

#include "basefolder.h"
#include "logging.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "mymessagebox.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QIcon>

int runSkylook()
{
    Q_INIT_RESOURCE(shell);
    QApplication::setWindowIcon(QIcon(":/img/public/logo.png"));
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
    StationLog::setLogFilePath(QDir(BaseFolder::file("Log")).filePath(
        StationLog::fileNameFor(QDateTime::currentDateTime())));
    StationLog::install();
    MessageBoxService::installFromEnvironment();

    int exitCode = 0;
    MainWindow* window = nullptr;
    {
        LoginDialog login;
        login.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        login.setFixedSize(login.width(), login.height());
        if (login.exec() == QDialog::Accepted) {
            window = new MainWindow;
            window->showMaximized();
            exitCode = QApplication::exec();
        }
        delete window;
    }
    return exitCode;
}
