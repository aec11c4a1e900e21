// Test peers for the RTSP sessions, the push sender and the HTTP-FLV player.
// Each is a Python script on 127.0.0.1 that picks its own port, prints
// "PORT <n>" and ends by itself (or is killed when the wrapper goes away).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace rtsppeers {

class ScriptPeer {
public:
    // script is a file name in this folder; arguments follow it.
    ScriptPeer(const QString& script, const QStringList& arguments);
    ~ScriptPeer();
    ScriptPeer(const ScriptPeer&) = delete;
    ScriptPeer& operator=(const ScriptPeer&) = delete;

    // Waits for "PORT <n>"; the port, or 0 when the script failed to start.
    int waitPort(int timeoutMs = 15000);
    int port() const { return m_port; }
    // Output lines so far (the PORT line included).
    QStringList lines();
    // Waits for the script's end; true when it exited with 0.
    bool finish(int timeoutMs = 30000);

private:
    void pump(int waitMs);
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    int m_port = 0;
};

// gst-rtsp-server serving `clip` (Matroska, H.264) at rtsp://127.0.0.1:<port>/live.
// options: {"--auth", "digest", "--timeout", "3", "--protocols", "tcp", ...}.
std::unique_ptr<ScriptPeer> startRtspServer(const QString& clip, const QStringList& options = {});

// The push-framing sink: accepts one sender, checks the hello and stores the
// RTP packets it receives, then puts their H.264 together for ffmpeg and
// writes the decoded frames' MD5 texts to <workDir>/hashes.txt. With
// {"--udp"} it receives PS over RTP datagrams instead and probes the PS.
std::unique_ptr<ScriptPeer> startPushSink(const QString& workDir, const QStringList& options = {});

// The HTTP-FLV server: answers one GET with `ffmpeg -f flv -` of `clip`
// (options: {"--variant", "content-length" | "http10" | "chunked" | "bad-first-tag"}).
std::unique_ptr<ScriptPeer> startFlvServer(const QString& clip, const QStringList& options = {});

} // namespace rtsppeers
