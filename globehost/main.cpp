// globehost: the globe platform's host program. See globehost.h for what it
// does at start-up and shut-down, hostconfig.h for its settings.
#include "globehost.h"

#include <osgDB/Registry>

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Qt's own -geometry option places the window; without it the window
    // fills the screen (the tool bars need the room).
    bool placed = false;
    for (int i = 1; i < argc; ++i)
        placed = placed || std::strcmp(argv[i], "-geometry") == 0 || std::strcmp(argv[i], "--geometry") == 0;
    QApplication app(argc, argv);
    // Pictures the tools name by a path relative to the installation
    // ("icon/Placemark_32.png") are found from any working folder.
    osgDB::Registry::instance()->getDataFilePathList().push_back(QCoreApplication::applicationDirPath().toStdString());
    HostConfig config;
    QString why;
    if (!loadHostConfig(QApplication::arguments(), config, &why)) {
        std::fprintf(stderr, "globehost: %s\nusage: globehost [--settings FILE] [--data DIR] [--models DIR] "
                             "[--plugins DIR]\n",
                     qPrintable(why));
        return 2;
    }
    GlobeHost host(config);
    if (placed)
        host.show();
    else
        host.showMaximized();
    host.start();
    return app.exec();
}
