// Writes Qt's web channel client script, which Qt ships only as a resource,
// to the file named on the command line.
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QWebChannel>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qwebchannel_extract <output file>\n");
        return 2;
    }
    QWebChannel keepLinked; // the resource lives in the web channel library
    QFile in(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qwebchannel_extract: resource :/qtwebchannel/qwebchannel.js not found\n");
        return 1;
    }
    // Written and flushed before the rename: on a full disk a buffered QSaveFile
    // can otherwise commit an empty file.
    const QByteArray script = in.readAll();
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    if (script.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(script) != script.size() || !out.flush()
        || !out.commit()) {
        std::fprintf(stderr, "qwebchannel_extract: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
