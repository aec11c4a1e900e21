// globehost: the globe platform's host program. See globehost.h for what it
// does at start-up and shut-down, hostconfig.h for its settings.
#include "globehost.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostConfig config;
    QString why;
    if (!loadHostConfig(QApplication::arguments(), config, &why)) {
        std::fprintf(stderr, "globehost: %s\nusage: globehost [--settings FILE] [--data DIR] [--models DIR] "
                             "[--plugins DIR]\n",
                     qPrintable(why));
        return 2;
    }
    GlobeHost host(config);
    host.show();
    host.start();
    return app.exec();
}
