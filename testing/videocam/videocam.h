// Test peers for live video: clips and reference decodes made with ffmpeg,
// RTP senders (ffmpeg, GStreamer) and the simulated camera video link.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace videocam {

// Encodes a test clip (H.264, parameter sets before every key frame, an IDR
// frame every `gop` frames and no other, `bFrames` B-frames at most in a row)
// into `path`; the container follows the extension (".mkv" keeps timestamps
// for senders, ".264" is raw). `preset` is x264's speed preset: a faster
// one encodes large clips sooner, with the same tools for the decoder.
bool makeClip(const QString& path, int width, int height, int frames, int fps = 25, int gop = 10,
              int bFrames = 0, const QString& preset = "medium");

// ffmpeg's own decode of `path` to BGRA (or another pixel format): one MD5
// text per frame.
QStringList referenceHashes(const QString& path, const QString& pixelFormat = "bgra");

// ffmpeg's own decode of `path` to packed BGRA frames.
QList<QByteArray> referenceFrames(const QString& path);

// Runs a program to its end (at most timeoutMs); true when it exited with 0.
bool run(const QString& program, const QStringList& arguments, int timeoutMs = 60000,
         QByteArray* output = nullptr);

// A free loopback UDP port (bound and released at once).
int freeUdpPort();

// A peer process that ends by itself; killed at destruction if it did not.
class Peer {
public:
    Peer(const QString& program, const QStringList& arguments);
    ~Peer();
    bool started() const;
    // Waits for the end; true when it exited with 0.
    bool finish(int timeoutMs = 30000);
    QByteArray output();

private:
    std::unique_ptr<QProcess> m_process;
};

// ffmpeg sending the clip in real time as RTP (payload type 96) to
// 127.0.0.1:port, `loops` extra times over.
std::unique_ptr<Peer> startRtpSender(const QString& clip, int port, int loops = 0);

// The simulated camera: connects to 127.0.0.1:tcpPort and sends the clip as
// framed RTP; `options` are extra videocam.py options such as
// {"--garbage-every", "5"} or {"--close-after", "40"}.
std::unique_ptr<Peer> startCamera(const QString& clip, int tcpPort,
                                  const QStringList& options = {});

} // namespace videocam
