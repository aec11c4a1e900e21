// Finds, checks and decodes the frames a camera sends on its command channel.
//
// Bytes go in as they arrive (feed); out come CameraReplyMaps, in the order
// the camera socket hands them up. A frame is found by its head (0xAA, total
// length below 256, 0x00) and its code field (code, 0, 0), and the blocks
// run in a fixed order, each taking at most one frame per pass: status (35
// bytes, code 0), 16-byte typed replies (0x43, 0x92, 0x93, 0x11), work mode
// (35, 0x21), capacity and channels (27), position and version (23), the
// long timed task (51), four values (31) and plain acknowledgements (16).
// Passes repeat while they consume bytes.
//
// Refused: a frame whose CRC-32 fails (BadCheck, dropped); a checked frame of
// an unlisted code and bytes before a known head (dropped, so that later
// frames flow); bytes beyond kMaxReceiveBuffer (the oldest dropped). No
// socket, no timers: CTcpSocket feeds it and emits what comes out.
#pragma once

#include "skylooklink/framecodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

class CommandStreamReader
{
public:
    struct Output
    {
        enum Kind {
            Status,   // a status report (flag 0): signalGetDataFromClient; the camera is heard
            Typed,    // a typed reply or a temperature: sgReturnHandledDataToClient
            Passed,   // a reply passed on as it is: signalGetDataFromClient
            BadCheck, // a frame dropped for its check (no map)
        };
        Kind kind;
        QVariantMap map;
        QByteArray frame;
    };

    // Most bytes kept for frames not yet complete; a flooding peer loses its oldest bytes.
    static constexpr int kMaxReceiveBuffer = 64 * 1024;

    explicit CommandStreamReader(quint16 seed);

    // The connection the maps name: their "descriptor", and the peer address
    // (without "::ffff:") and port that status and work-mode maps carry.
    void setPeer(qint64 descriptor, const QString& ip, int port);

    // Appends bytes and decodes every frame they complete.
    QList<Output> feed(const QByteArray& bytes);
    // Bytes kept for frames not yet complete.
    const QByteArray& pending() const { return m_recvBuffer; }

    // The map of one typed reply (flag: its code, "sn" empty), or an empty
    // map for a code, or a timed-task length, that it does not decode.
    QVariantMap analyzeReceivedCameraData(const QByteArray& frame) const;
    // The fields of a 35-byte status frame; nothing is filled for another size.
    static void parseStatusFrame(const QByteArray& frame, int& status, int& temperature, QString& sn,
                                 uint& quality);
    // For a dropped status frame, the printable characters of the serial
    // number it claims, marked " (unchecked)"; empty for any other frame.
    static QString claimedSerial(const QByteArray& frame);

private:
    bool receivePass();
    bool dropUnusableHead();
    void dropLeadingJunk();
    void emitStatus(const QByteArray& frame);
    void emitTyped(const QByteArray& frame);
    void emitChannelInfo(const QByteArray& frame);
    void emitAck(const QByteArray& frame);
    void emitFourValues(const QByteArray& frame);
    void reportBadCheck(const QByteArray& frame);
    int checkFrameCrc(quint16 totalLength, const QByteArray& frame) const;
    QVariantMap baseMap(int flag) const;

    FrameCodec m_codec;
    QByteArray m_recvBuffer;
    qint64 m_descriptor = -1;
    QString m_ip;
    int m_port = 0;
    QList<Output> m_out;
};
