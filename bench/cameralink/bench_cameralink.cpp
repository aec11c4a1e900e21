// Status-to-answer latency and server CPU for many cameras.
//
//   bench_cameralink [cameras=300] [seconds=20]
//
// Runs each server in a child process (so its CPU time is its own): first the
// station's command unit with its socket thread pool, then the floor, a
// single-threaded poll() server that parses the same frames and writes the
// same two answer frames. The parent drives the simulated cameras, each
// sending one status frame a second, and times each answer.
#include "skylooklink/ctcpserverunit.h"
#include "skylooklink/framecodec.h"
#include "skylooklink/linkconfig.h"
#include "simcamera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Puts two servers under the same load, one after the other. spawn forks a server and keeps the
// read end of a pipe, on which the child sends its port once it listens and its CPU seconds when
// its time is up. drive reads the two in that order, runs the simulated cameras on the parent's
// event loop in between, and turns the samples into a Result. The station must be forked before
// the parent creates its application object; the floor is forked only after the station has ended,
// so the two do not compete for the processor.
constexpr quint16 kSeed = LinkConfig::kDefaultCrcSeed;

// RUSAGE_SELF adds up user and system time over all threads of the process, so the station's
// socket threads are counted with its main thread. 1 s and 250000 us give 1.25.
double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Sends the port as raw bytes, which works because both ends are the same program on one machine.
// The parent blocks until they arrive, so call this only once the server is listening.
void report(int fd, quint16 port) { (void)!write(fd, &port, sizeof port); }

// The station side: the command unit on its own thread, as the camera server runs it.
int runStation(int fd, int seconds, int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QThread thread;
    auto* unit = new cTcpServerUnit(nullptr, 10000);
    unit->setObjectName("TcpCmdUnit");
    unit->moveToThread(&thread);
    thread.start();
    // The blocking call runs the slot on the unit's thread and returns when it is done, so
    // serverPort() can be read next. It needs that thread already running, and would deadlock if
    // called from it. Port 0 lets the system choose a free one.
    QMetaObject::invokeMethod(unit, "slotOnTcpServerConnect", Qt::BlockingQueuedConnection,
                              Q_ARG(QVariantMap, QVariantMap({{"ipAddr", "127.0.0.1"}, {"port", 0}, {"type", 0}, {"maxConnections", 1024}})));
    report(fd, unit->serverPort());
    // Taken after start-up, so only the serving time is charged to the station.
    const double cpu0 = cpuSeconds();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    double cpu = cpuSeconds() - cpu0;
    (void)!write(fd, &cpu, sizeof cpu);
    // Leaves at once, without destructors: the unit's thread is still running, and destroying a
    // running QThread is fatal. It also keeps the child from returning into the parent's code in
    // spawn.
    _exit(0);
}

// The floor: one thread, poll(), parse 35-byte status frames, answer each
// with the same two frames the station writes.
int runFloor(int fd, int seconds)
{
    const int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(ls, 1024);
    // The address was bound with port 0, so the port the system picked has to be read back.
    socklen_t len = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    report(fd, ntohs(a.sin_port));

    FrameCodec codec(kSeed);
    std::vector<pollfd> fds{{ls, POLLIN, 0}};
    std::vector<QByteArray> bufs(1);
    std::vector<quint8> seqs(1, 1);
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    char chunk[65536];
    while (t.elapsed() < seconds * 1000) {
        // The 100 ms limit lets the loop notice the end of its time even when no camera sends.
        if (poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            if (fds[i].fd == ls) {
                // Takes one connection a pass; poll reports the listener again while more are
                // waiting. The new entry has revents 0, so the running loop, which sees the longer
                // list, skips it until the next poll.
                const int c = accept(ls, nullptr, nullptr);
                if (c >= 0) {
                    fds.push_back({c, POLLIN, 0});
                    bufs.emplace_back();
                    seqs.push_back(1);
                }
                continue;
            }
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            QByteArray& b = bufs[i];
            b.append(chunk, int(n));
            int p;
            // TCP may split or join frames, so bytes collect here until a whole frame is present.
            // The length 3 is given explicitly because the marker ends in a zero byte. With 50
            // bytes and the marker at 0, one frame is taken and 15 bytes wait for more.
            while ((p = b.indexOf(QByteArray::fromRawData("\xAA\x23\x00", 3))) >= 0 && b.size() >= p + 35) {
                if (codec.check(35, b.mid(p, 35)) == 0) {
                    // Each answer frame takes its own sequence number, and both go out in a single
                    // write.
                    QByteArray out = codec.build(seqs[i], 0x00, QByteArray(1, char(0xFF)));
                    seqs[i] = FrameCodec::nextSequence(seqs[i]);
                    out += codec.build(seqs[i], 0x03, QByteArray(1, char(0xFF)));
                    seqs[i] = FrameCodec::nextSequence(seqs[i]);
                    (void)!write(fds[i].fd, out.constData(), size_t(out.size()));
                }
                // Removes the frame whether or not it passed the check, together with any bytes
                // before it, so the next search always moves forward.
                b.remove(0, p + 35);
            }
        }
        fds.erase(std::remove_if(fds.begin(), fds.end(), [](const pollfd& f) { return f.fd < 0; }), fds.end());
    }
    double cpu = cpuSeconds() - cpu0;
    (void)!write(fd, &cpu, sizeof cpu);
    _exit(0);
}

struct Result
{
    double medianMs = 0, p99Ms = 0, cpuPerThousand = 0;
    long answered = 0;
};

struct Server
{
    pid_t pid = -1;
    int fd = -1;
};

// Starts a server in a child process; it reports its port, then its CPU time.
template <typename Serve>
Server spawn(Serve serve)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipefd[0]);
        // Both servers end with _exit, so the child never goes on to the lines below.
        serve(pipefd[1]);
    }
    // With the parent's write end closed, a child that dies gives end of file on the pipe instead
    // of a read that never returns.
    close(pipefd[1]);
    return {child, pipefd[0]};
}

// Drives the cameras against a running server (needs the parent's application).
Result drive(int cameras, int seconds, Server server)
{
    const pid_t child = server.pid;
    int pipefd[2] = {server.fd, -1};
    quint16 port = 0;
    (void)!read(pipefd[0], &port, sizeof port);

    std::vector<SimCamera*> cams;
    std::vector<qint64> sentAt(cameras, -1);
    std::vector<double> latencies;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < cameras; ++i) {
        auto* cam = new SimCamera(QStringLiteral("BENCH%1").arg(i, 6, 10, QLatin1Char('0')).toLatin1(), kSeed);
        cam->autoReply = false;
        // Only the answer with code 0x00 is timed. Resetting sentAt to -1 lets a status frame
        // count once, and the other answer is ignored.
        QObject::connect(cam, &SimCamera::commandReceived, [&, i](quint8 code) {
            if (code == 0x00 && sentAt[i] >= 0) {
                latencies.push_back((clock.nsecsElapsed() - sentAt[i]) / 1e6);
                sentAt[i] = -1;
            }
        });
        cam->connectTo(QHostAddress::LocalHost, port);
        cams.push_back(cam);
    }
    // Spread the cameras' status frames evenly over each second.
    QTimer tick;
    int next = 0;
    const int warmup = 2;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        SimCamera* cam = cams[next];
        if (cam->isConnected()) {
            sentAt[next] = clock.nsecsElapsed();
            cam->sendStatus();
            cam->clearReceived();
        }
        next = (next + 1) % cameras;
    });
    // One tick serves one camera, so 100 cameras are served every 10 ms and each comes round once
    // a second. The interval cannot drop below 1 ms.
    tick.start(std::max(1, 1000 / cameras));
    // Discards the samples of the first two seconds, while connections are still being made.
    QTimer::singleShot(warmup * 1000, [&] { latencies.clear(); });
    QEventLoop loop;
    // Stops a second before the server's time is up, so the cameras do not measure a server that
    // is closing.
    QTimer::singleShot((seconds - 1) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();

    // Blocks until the child has finished its time and written its figure; only then is it reaped.
    double cpu = 0;
    (void)!read(pipefd[0], &cpu, sizeof cpu);
    waitpid(child, nullptr, 0);
    close(pipefd[0]);
    // The cameras' callbacks refer to local variables here, so they are deleted before the
    // function returns.
    for (SimCamera* c : cams)
        delete c;

    Result r;
    r.answered = long(latencies.size());
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        r.medianMs = latencies[latencies.size() / 2];
        r.p99Ms = latencies[size_t(latencies.size() * 0.99)];
        // The CPU time covers all the server's seconds but the samples only those between warm-up
        // and stop, so the count is scaled up. With 20 s the window is 17 s: 5100 answers become
        // 6000, and 3 s of CPU gives 0.5 s per thousand.
        r.cpuPerThousand = cpu / (double(r.answered) * seconds / (seconds - 1 - warmup)) * 1000.0;
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const int cameras = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    // At least 5 s, so that the window left after warm-up and early stop is 2 s or more and the
    // division in drive stays positive.
    const int seconds = argc > 2 ? std::max(5, atoi(argv[2])) : 20;

    // The station's child needs its own application, so it is forked first.
    const Server stationServer = spawn([&](int fd) { return runStation(fd, seconds, argc, argv); });
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const Result station = drive(cameras, seconds, stationServer);
    const Result floor = drive(cameras, seconds, spawn([&](int fd) { return runFloor(fd, seconds); }));

    std::printf("cameras %d, one status frame a second each, %d s per server\n", cameras, seconds);
    std::printf("%-28s %10s %10s %12s %16s\n", "server", "answered", "median ms", "p99 ms", "CPU s / 1000");
    std::printf("%-28s %10ld %10.3f %12.3f %16.4f\n", "station command unit", station.answered,
                station.medianMs, station.p99Ms, station.cpuPerThousand);
    std::printf("%-28s %10ld %10.3f %12.3f %16.4f\n", "floor (poll loop, 1 thread)", floor.answered,
                floor.medianMs, floor.p99Ms, floor.cpuPerThousand);
    if (floor.cpuPerThousand > 0)
        std::printf("CPU ratio station/floor: %.1f\n", station.cpuPerThousand / floor.cpuPerThousand);
    return 0;
}
