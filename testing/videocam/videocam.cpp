/*
 * Makes video clips, decodes them for reference and sends them to the code under test, all through
 * external programs. run() blocks until a program ends and serves the encoding and decoding; Peer
 * keeps a sender running beside the test and kills it at destruction if needed. A test typically
 * makes a clip, takes its reference hashes or frames, then starts a sender with the same clip.
 * Error output of the programs goes straight to the test's own.
 */
#include "videocam.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUdpSocket>

#include <cstdlib>

namespace videocam {

namespace {

QString python()
{
    const char* p = getenv("SUITE_PYTHON");
    return p && *p ? QString::fromLocal8Bit(p) : QStringLiteral("/usr/bin/python3");
}

} // namespace

bool run(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Starting has its own limit of 10 seconds, on top of timeoutMs.
    if (!process.waitForStarted(10000))
        return false;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    // Output is handed over even when the exit code is not 0, but stays untouched after a failed
    // start or a timeout.
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool makeClip(const QString& path, int width, int height, int frames, int fps, int gop, int bFrames,
              const QString& preset)
{
    // scenecut=0 stops x264 from adding key frames at picture changes, so only -g places them:
    // with gop 10, frames 0, 10, 20 and so on. repeat-headers=1 lets a receiver begin at any of
    // them.
    return run("ffmpeg",
               {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QString("testsrc2=size=%1x%2:rate=%3").arg(width).arg(height).arg(fps),
                "-frames:v", QString::number(frames), "-c:v", "libx264", "-preset", preset, "-bf",
                QString::number(bFrames), "-g", QString::number(gop), "-pix_fmt", "yuv420p",
                "-x264-params", "repeat-headers=1:scenecut=0", path});
}

QStringList referenceHashes(const QString& path, const QString& pixelFormat)
{
    QByteArray out;
    if (!run("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-i", path, "-f",
                        "framemd5", "-pix_fmt", pixelFormat, "-"},
             60000, &out))
        return {};
    QStringList hashes;
    for (const QByteArray& line : out.split('\n')) {
        // framemd5 prints header lines starting with '#', then one comma-separated line per frame
        // with the hash as its last field.
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        hashes << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return hashes;
}

QList<QByteArray> referenceFrames(const QString& path)
{
    QByteArray out;
    QByteArray probe;
    if (!run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=width,height", "-of", "csv=p=0", path},
             60000, &probe))
        return {};
    const QList<QByteArray> size = probe.trimmed().split(',');
    if (size.size() != 2)
        return {};
    // BGRA takes 4 bytes a pixel: "64,48" from ffprobe gives 12288 bytes a frame.
    const int frameBytes = size[0].toInt() * size[1].toInt() * 4;
    // Text that is no number converts to 0 and stops here; a frame size of 0 would also keep the
    // loop below from advancing.
    if (frameBytes <= 0
        || !run("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-i", path, "-f",
                           "rawvideo", "-pix_fmt", "bgra", "-"},
                60000, &out))
        return {};
    QList<QByteArray> frames;
    // An incomplete frame at the end is dropped: 30000 bytes at 12288 a frame give 2 frames.
    for (int pos = 0; pos + frameBytes <= out.size(); pos += frameBytes)
        frames << out.mid(pos, frameBytes);
    return frames;
}

int freeUdpPort()
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return -1;
    return socket.localPort();
}

Peer::Peer(const QString& program, const QStringList& arguments) : m_process(new QProcess)
{
    // Standard output stays in a pipe for output() to read.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(program, arguments);
    m_process->waitForStarted(10000);
}

Peer::~Peer()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool Peer::started() const { return m_process->state() != QProcess::NotRunning
                                    || m_process->exitStatus() == QProcess::NormalExit; }

bool Peer::finish(int timeoutMs)
{
    // waitForFinished returns false for a process that has already ended, hence the state check
    // first. After a timeout the peer keeps running, so finish() may be called again.
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(timeoutMs))
        return false;
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

// Reading empties the buffer, so a second call returns only what arrived since.
QByteArray Peer::output() { return m_process->readAllStandardOutput(); }

std::unique_ptr<Peer> startRtpSender(const QString& clip, int port, int loops)
{
    // -re paces the sending at the clip's frame rate, and -c copy sends the encoded frames without
    // encoding them again. loops = 2 plays the clip three times.
    return std::make_unique<Peer>(
        "ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-re",
                              "-stream_loop", QString::number(loops), "-i", clip, "-c", "copy",
                              "-f", "rtp", QString("rtp://127.0.0.1:%1?pkt_size=1400").arg(port)});
}

std::unique_ptr<Peer> startCamera(const QString& clip, int tcpPort, const QStringList& options)
{
    // VIDEOCAM_SCRIPT has to be a string literal, as QStringLiteral accepts nothing else.
    const QString script = QStringLiteral(VIDEOCAM_SCRIPT);
    QStringList arguments{script, "--connect", QString("127.0.0.1:%1").arg(tcpPort), "--clip", clip};
    arguments << options;
    return std::make_unique<Peer>(python(), arguments);
}

} // namespace videocam
