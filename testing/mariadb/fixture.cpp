// suite_mariadb_fixture start|stop DIR: the setup and cleanup of the CTest
// fixture "suite_mariadb", one MariaDB server for a whole test run. `start`
// stops a server an earlier run left in DIR, makes DIR afresh, starts the
// server and writes DIR/server.ini; `stop` stops it and removes DIR.
#include "localmariadb.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != "start" && args[1] != "stop")) {
        std::fprintf(stderr, "usage: suite_mariadb_fixture start|stop DIR\n");
        return 2;
    }
    const QString dir = QDir(args[2]).absolutePath();
    if (args[1] == "stop") {
        LocalMariaDb::stopIn(dir);
        QDir(dir).removeRecursively();
        std::printf("suite_mariadb_fixture: stopped %s\n", qPrintable(dir));
        return 0;
    }
    LocalMariaDb db;
    if (!db.start(dir)) {
        std::fprintf(stderr, "suite_mariadb_fixture: %s\n", qPrintable(db.why()));
        return 1;
    }
    if (!db.writeServerFile()) {
        std::fprintf(stderr, "suite_mariadb_fixture: cannot write %s/server.ini\n", qPrintable(dir));
        LocalMariaDb::stopIn(dir);
        return 1;
    }
    std::printf("suite_mariadb_fixture: running on 127.0.0.1:%d, %s/server.ini\n", db.port(), qPrintable(dir));
    return 0;
}
