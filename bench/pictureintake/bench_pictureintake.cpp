// Picture intake: simulated cameras push pictures through the media unit,
// which hands them to a writer (temp file + rename). Beside it, on the same
// cameras and pictures, a minimal receiver of the same protocol (one thread,
// poll(), fixed buffers) with the same writer; cp of the same files is the
// disk's floor.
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
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Writes each picture handed up as the picture saver would: whole or not at all.
class Writer : public QObject
{
public:
    explicit Writer(QString dir) : m_dir(std::move(dir)) {}
    // Runs on whichever thread hands the picture up: the emitter of the unit's signal or the
    // minimal receiver's writer thread. The descriptor is not used. False tells the caller to send
    // no confirmation.
    bool save(int, QString sn, QString name, QByteArray picture)
    {
        QDir().mkpath(m_dir + "/" + sn);
        if (!CheckedWrite::writeWhole(m_dir + "/" + sn + "/" + name, picture))
            return false;
        // Relaxed is enough: the waiting loop in `main` only compares the number and reads no
        // other data on the strength of it.
        saved.fetchAndAddRelaxed(1);
        return true;
    }
    QAtomicInt saved;

private:
    QString m_dir;
};

quint32 u32At(const char* p)
{
    // Little-endian, from any alignment. Each byte passes through quint8 first, since a signed
    // char of 0xFF would otherwise spread ones over the upper bits. BA 00 00 00 gives 186.
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
           | quint32(quint8(p[3])) << 24;
}

// The least a station can do with the media protocol: read the 186-byte
// announcement, fetch slice after slice (12-byte request), copy each into the
// picture, write the picture whole and confirm it (8-byte frame, 82). One
// receiving thread, poll(), no checks beyond the frame lengths; the pictures
// are written on a second thread, as the station writes them off its socket
// threads (the writer waits for the disk).
class MinimalReceiver
{
public:
    explicit MinimalReceiver(Writer& writer) : m_writer(writer)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at zero, so the system picks a free one; `getsockname` reads it back
        // for `port()`.
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 64);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Started last, when the socket listens and every member both threads use has been
        // constructed.
        m_thread = std::thread([this] { run(); });
        m_writerThread = std::thread([this] { write(); });
    }
    // The order matters. The receiving thread ends first, so nothing more is queued; the writer
    // then empties the queue and ends; the sockets close last because the writer still confirms
    // pictures on them.
    ~MinimalReceiver()
    {
        m_stop = true;
        m_thread.join();
        m_ready.notify_all();
        m_writerThread.join();
        for (const Peer& p : m_peers)
            close(p.fd);
        close(m_listen);
    }
    quint16 port() const { return m_port; }

private:
    struct Peer
    {
        // Stays open until the receiver is destroyed, so a queued picture's descriptor cannot come
        // to mean another connection.
        int fd;
        std::vector<char> in;  // bytes not yet used
        bool active = false;   // a picture is announced
        QString sn, name;
        QByteArray picture;
        // `next` is the slice being fetched, counted from 1. `size` only reserves memory; `count`
        // decides when the picture is complete.
        quint32 size = 0, count = 0, next = 1;
        // `sequence` is the announcement's own byte, repeated in each request. `counter` goes up
        // with every frame sent to this peer, wraps after 255 and numbers the confirmation.
        quint8 sequence = 0, counter = 1;
    };

    static void request(Peer& p, quint8 sequence, quint8 length, quint32 value)
    {
        char f[12] = {char(0xAB), char(sequence), char(length), 0, 0x53, 0, 0, 0};
        // The value fills the frame's last four bytes: for the 12-byte request, bytes 8 to 11.
        // `length` must not exceed the 12 bytes of `f`.
        std::memcpy(f + length - 4, &value, 4); // little-endian host
        (void)!::send(p.fd, f, length, MSG_NOSIGNAL);
        ++p.counter;
    }

    // TCP keeps no frame borders, so one read may bring part of a frame or several. This uses up
    // every whole frame in `p.in` and leaves the rest for the next read.
    void take(Peer& p)
    {
        size_t used = 0;
        for (;;) {
            const char* b = p.in.data() + used;
            const size_t n = p.in.size() - used;
            if (!p.active) {
                if (n < 186)
                    break;
                // Not the start of an announcement: move on one byte at a time until the marker
                // and the length field both fit.
                if (quint8(b[0]) != 0xAB || u32At(b + 18) != 186) {
                    ++used;
                    continue;
                }
                // The field may fill all 12 bytes without a terminating zero, hence `strnlen`; the
                // name below is bounded the same way.
                p.sn = QString::fromUtf8(b + 1, int(strnlen(b + 1, 12)));
                p.sequence = quint8(b[13]);
                p.size = u32At(b + 26);
                p.count = u32At(b + 30);
                p.name = QString::fromUtf8(b + 34, int(strnlen(b + 34, 150)));
                p.picture.clear();
                p.picture.reserve(int(p.size));
                p.active = true;
                p.next = 1;
                used += 186;
                // Slices are asked for one by one, so a camera has at most one request open.
                request(p, p.sequence, 12, 1);
                continue;
            }
            if (n < 10)
                break;
            // The length includes the 10 header bytes: a slice of 65,536 bytes arrives as a frame
            // of 65,546.
            const quint32 len = u32At(b + 6);
            if (n < len)
                break;
            p.picture.append(b + 10, int(len) - 10);
            used += len;
            // With a count of 3, slices 1 and 2 are requested and the picture is then complete.
            if (++p.next < p.count) {
                request(p, p.sequence, 12, p.next);
                continue;
            }
            p.active = false;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // The confirmation's number is taken here, on the receiving thread, so the writer
                // thread never touches a Peer. The byte array is shared, not copied; clearing
                // `p.picture` for the next announcement leaves the queued one intact.
                m_done.push_back({p.fd, p.counter++, p.sn, p.name, p.picture});
            }
            m_ready.notify_one();
        }
        // Erased once per call, not per frame, so the unused tail is moved only once.
        p.in.erase(p.in.begin(), p.in.begin() + long(used));
    }

    struct Picture
    {
        int fd;
        quint8 counter;
        QString sn, name;
        QByteArray bytes;
    };

    void write()
    {
        for (;;) {
            Picture pic;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_ready.wait(lock, [this] { return m_stop || !m_done.empty(); });
                // Empty after the wait means stopping. Pictures still queued at that moment are
                // written first.
                if (m_done.empty())
                    return;
                // Moved out under the lock, then saved without it, so a slow disk does not hold up
                // the receiving thread.
                pic = std::move(m_done.front());
                m_done.pop_front();
            }
            // Confirmed only after the file is stored; the camera's next announcement waits for
            // that.
            if (m_writer.save(0, pic.sn, pic.name, pic.bytes)) {
                char f[8] = {char(0xAB), char(pic.counter), 8, 0, 82, 0, 0, 0};
                (void)!::send(pic.fd, f, 8, MSG_NOSIGNAL);
            }
        }
    }

    void run()
    {
        std::vector<char> chunk(1 << 20);
        while (!m_stop) {
            // Rebuilt on every pass: entry 0 is the listening socket and entry i belongs to
            // `m_peers[i - 1]`.
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Peer& p : m_peers)
                fds.push_back({p.fd, POLLIN, 0});
            // The 50 ms limit bounds how long the destructor waits for this thread to notice
            // `m_stop`.
            if (poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int c = accept(m_listen, nullptr, nullptr);
                if (c >= 0) {
                    int one = 1;
                    // Sends the small request frames at once instead of letting the system hold
                    // them back to be joined.
                    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    // The new peer has no entry in `fds` yet, so it is first read on the next
                    // pass. Appending may move the vector, which is why the loop below takes its
                    // references afterwards.
                    m_peers.push_back(Peer{c, {}});
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                Peer& p = m_peers[i - 1];
                const ssize_t n = read(p.fd, chunk.data(), chunk.size());
                if (n <= 0)
                    continue;
                p.in.insert(p.in.end(), chunk.data(), chunk.data() + n);
                take(p);
            }
        }
    }

    Writer& m_writer;
    int m_listen = -1;
    quint16 m_port = 0;
    // Used by the receiving thread alone until the destructor has joined it, hence no lock.
    std::vector<Peer> m_peers;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards `m_done`, the only picture data the two threads share.
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<Picture> m_done;
    std::thread m_writerThread;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pictures = argc > 1 ? atoi(argv[1]) : 300;
    const int cameras = argc > 2 ? atoi(argv[2]) : 4;
    // Removed with everything in it at the end. The third argument chooses the parent folder and
    // with it the disk being measured.
    QTemporaryDir tmp((argc > 3 ? QString(argv[3]) : QDir::tempPath()) + "/pictureintake-XXXXXX");
    const QString src = tmp.path() + "/src", viaCp = tmp.path() + "/cp", viaLink = tmp.path() + "/link",
                  viaMinimal = tmp.path() + "/minimal";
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
        // Picture 7 becomes IMG_0007_555nm.jpg. The cameras announce the same names and bytes
        // later, so all three ways store the same files.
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
    // One process copies all files, so its start-up is counted once.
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
        // The direct connection runs this on the emitting thread, so the disk write is part of the
        // link's measured time and the confirmation cannot overtake it.
        if (writer.save(d, sn, n, p))
            unit->slotOnSendTcpCmd({{camproto::key::descriptor, d}, {camproto::key::flag, camproto::PICTURE_STORED},
                                    {camproto::key::sn, sn}});
    }, Qt::DirectConnection);
    // Port 0 lets the system choose; the number is read before the unit moves to its own thread.
    unit->slotOnTcpServerConnect({{"ipAddr", "127.0.0.1"}, {"port", 0}, {"type", 1}, {"maxConnections", 1024}});
    const quint16 port = unit->serverPort();
    QThread unitThread;
    unit->moveToThread(&unitThread);
    unitThread.start();

    // Drives the cameras against a receiver until the writer has every picture; seconds taken.
    auto drive = [&](quint16 port, Writer& writer) {
        std::vector<std::unique_ptr<SimMediaCamera>> cams;
        for (int c = 0; c < cameras; ++c) {
            cams.push_back(std::make_unique<SimMediaCamera>(QByteArray("SNBENCH") + QByteArray::number(c).rightJustified(4, '0')));
            cams.back()->sliceSize = 64 * 1024;
            cams.back()->connectTo(QHostAddress::LocalHost, port);
        }
        // Connecting is kept out of the measured time. The cameras live on this thread, so they
        // only progress while events are processed here.
        for (auto& cam : cams)
            while (!cam->isConnected())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        // Shared by all cameras, so a faster one takes more pictures. No lock is needed, as the
        // announcements all run on this thread.
        int next = 0;
        auto announceNext = [&](SimMediaCamera* cam) {
            if (next >= pictures)
                return;
            const int i = next++;
            cam->announce(QString("IMG_%1_555nm.jpg").arg(i, 4, 10, QChar('0')).toUtf8(), jpegs[i % jpegs.size()],
                          quint8(i));
        };
        QElapsedTimer clock;
        clock.start();
        for (auto& cam : cams) {
            SimMediaCamera* c = cam.get();
            // Each completed picture triggers the camera's next one, so four cameras keep at most
            // four pictures under way.
            QObject::connect(c, &SimMediaCamera::completed, c, [&, c](quint32) { announceNext(c); });
            announceNext(c);
        }
        // A picture that fails to save is never counted, so the ten-minute limit ends the wait and
        // the exit code reports the shortfall.
        while (writer.saved.loadRelaxed() < pictures && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return clock.nsecsElapsed() / 1e9;
    };
    const double linkSeconds = drive(port, writer);

    // Runs on the unit's thread while this one waits, so it must come before `quit` ends the event
    // loop that carries it out.
    QMetaObject::invokeMethod(unit, "slotOnClearConnections", Qt::BlockingQueuedConnection);
    unitThread.quit();
    unitThread.wait();
    // Its thread has finished, so no event can still be running in the unit.
    delete unit;

    Writer minimalWriter(viaMinimal);
    double minimalSeconds = 0;
    {
        // The block ends the receiver, joining its threads, before the results are printed and the
        // writer's count is checked.
        MinimalReceiver receiver(minimalWriter);
        minimalSeconds = drive(receiver.port(), minimalWriter);
    }

    printf("pictures %d (%.1f MB), cameras %d, saved %d\n", pictures, mb, cameras, writer.saved.loadRelaxed());
    printf("cp            %8.1f MB/s  (%.2f s)\n", mb / cpSeconds, cpSeconds);
    printf("station link  %8.1f MB/s  (%.2f s)\n", mb / linkSeconds, linkSeconds);
    printf("minimal recv  %8.1f MB/s  (%.2f s)\n", mb / minimalSeconds, minimalSeconds);
    // A ratio of speeds: cp in 2 s and the link in 4 s give 0.50. The next line is a ratio of
    // times, where above 1 means the station took longer.
    printf("ratio station / cp: %.2f\n", cpSeconds / linkSeconds);
    printf("ratio time station / minimal receiver: %.2f\n", linkSeconds / minimalSeconds);
    return writer.saved.loadRelaxed() == pictures && minimalWriter.saved.loadRelaxed() == pictures ? 0 : 1;
}
