// Atlasdemo: the web map widget with buttons for its drawing, positioning and
// tile functions, and a monthly log file of every Qt message.
#include "loghandler.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // QtWebEngine wants shared GL contexts before the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    LogHandler log;
    log.installMessageHandler(QString());
    MainWindow window;
    window.show();
    return app.exec();
}
