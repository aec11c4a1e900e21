// Rasterdemo: tries the C entry points of Tilestitch and Terrastage from a
// menu, one action per test.
#include "mainwindow.h"
#include "notice.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    rasterdemo::installLibraryMessageBoxes();
    rasterdemo::MainWindow window;
    window.m_strAppDir = QCoreApplication::applicationDirPath();
    window.show();
    return app.exec();
}
