// Picture intake: simulated cameras push pictures through the media unit,
// which hands them to a writer (temp file + rename); cp of the same files is
// the floor.
#include "skylooklink/cameraprotocol.h"
#include "skylookcommon/checkedwrite.h"
#include "skylooklink/ctcpserverunit.h"
#include "simmedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>

namespace {

// Writes each picture handed up as the picture saver would: whole or not at all.
class Writer : public QObject
{
public:
    explicit Writer(QString dir) : m_dir(std::move(dir)) {}
    bool save(int, QString sn, QString name, QByteArray picture)
    {
        QDir().mkpath(m_dir + "/" + sn);
        if (!CheckedWrite::writeWhole(m_dir + "/" + sn + "/" + name, picture))
            return false;
        saved.fetchAndAddRelaxed(1);
        return true;
    }
    QAtomicInt saved;

private:
    QString m_dir;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pictures = argc > 1 ? atoi(argv[1]) : 300;
    const int cameras = argc > 2 ? atoi(argv[2]) : 4;
    QTemporaryDir tmp((argc > 3 ? QString(argv[3]) : QDir::tempPath()) + "/pictureintake-XXXXXX");
    const QString src = tmp.path() + "/src", viaCp = tmp.path() + "/cp", viaLink = tmp.path() + "/link";
    QDir().mkpath(src);
    QDir().mkpath(viaCp);

    QList<QByteArray> jpegs;
    for (int i = 0; i < 8; ++i) {
        const QString path = tmp.path() + QString("/base%1.jpg").arg(i);
        QString error;
        if (!sim::makeJpeg(path, 1280, 1080, quint32(i + 1), "2026:05:23 10:29:38", &error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        jpegs << f.readAll();
    }
    qint64 bytes = 0;
    QStringList files;
    for (int i = 0; i < pictures; ++i) {
        const QString name = QString("IMG_%1_555nm.jpg").arg(i, 4, 10, QChar('0'));
        QFile f(src + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(jpegs[i % jpegs.size()]);
        bytes += jpegs[i % jpegs.size()].size();
        files << src + "/" + name;
    }
    const double mb = bytes / 1e6;

    QElapsedTimer t;
    t.start();
    QProcess cp;
    cp.start("cp", files + QStringList{viaCp});
    cp.waitForFinished(-1);
    const double cpSeconds = t.nsecsElapsed() / 1e9;

    // The media unit on its own thread, its pictures handed straight to the writer.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtWarningMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    Writer writer(viaLink);
    auto* unit = new cTcpServerUnit(nullptr, 10000);
    unit->setObjectName("TcpMediaUnit");
    // As the station does: the camera is told only once the picture is stored.
    QObject::connect(unit, &cTcpServerUnit::signalSendImageData, &writer, [&writer, unit](int d, QString sn, QString n, QByteArray p) {
        if (writer.save(d, sn, n, p))
            unit->slotOnSendTcpCmd({{camproto::key::descriptor, d}, {camproto::key::flag, camproto::PICTURE_STORED},
                                    {camproto::key::sn, sn}});
    }, Qt::DirectConnection);
    unit->slotOnTcpServerConnect({{"ipAddr", "127.0.0.1"}, {"port", 0}, {"type", 1}, {"maxConnections", 1024}});
    const quint16 port = unit->serverPort();
    QThread unitThread;
    unit->moveToThread(&unitThread);
    unitThread.start();

    std::vector<std::unique_ptr<SimMediaCamera>> cams;
    for (int c = 0; c < cameras; ++c) {
        cams.push_back(std::make_unique<SimMediaCamera>(QByteArray("SNBENCH") + QByteArray::number(c).rightJustified(4, '0')));
        cams.back()->sliceSize = 64 * 1024;
        cams.back()->connectTo(QHostAddress::LocalHost, port);
    }
    for (auto& cam : cams)
        while (!cam->isConnected())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    int next = 0;
    auto announceNext = [&](SimMediaCamera* cam) {
        if (next >= pictures)
            return;
        const int i = next++;
        cam->announce(QString("IMG_%1_555nm.jpg").arg(i, 4, 10, QChar('0')).toUtf8(), jpegs[i % jpegs.size()],
                      quint8(i));
    };
    t.restart();
    for (auto& cam : cams) {
        SimMediaCamera* c = cam.get();
        QObject::connect(c, &SimMediaCamera::completed, c, [&, c](quint32) { announceNext(c); });
        announceNext(c);
    }
    while (writer.saved.loadRelaxed() < pictures && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double linkSeconds = t.nsecsElapsed() / 1e9;

    QMetaObject::invokeMethod(unit, "slotOnClearConnections", Qt::BlockingQueuedConnection);
    unitThread.quit();
    unitThread.wait();
    delete unit;

    printf("pictures %d (%.1f MB), cameras %d, saved %d\n", pictures, mb, cameras, writer.saved.loadRelaxed());
    printf("cp            %8.1f MB/s  (%.2f s)\n", mb / cpSeconds, cpSeconds);
    printf("station link  %8.1f MB/s  (%.2f s)\n", mb / linkSeconds, linkSeconds);
    printf("ratio station / cp: %.2f\n", cpSeconds / linkSeconds);
    return writer.saved.loadRelaxed() == pictures ? 0 : 1;
}
