// A simulated multispectral camera for tests and benchmarks.
//
// It connects to the station's command port, sends status frames, records
// every command frame it receives and answers them as a camera does. It can
// also misbehave on request: raw bytes, split or merged frames, broken
// checksums, unlisted codes and silence.
#pragma once

#include "simframe.h"

#include <QHostAddress>
#include <QSet>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

class SimCamera : public QObject
{
    Q_OBJECT
public:
    SimCamera(const QByteArray& sn, quint16 crcSeed, QObject* parent = nullptr);

    // Camera state reported in status frames and replies.
    quint8 cameraType = 4;
    quint16 status = 1;
    qint16 temperature = 36;
    quint32 quality = 0x030201;
    QByteArray version = "V2.1.7";
    quint32 totalCapacity = 32000, leftCapacity = 12345;
    QList<quint16> channels = {555, 660, 720, 840, 0, 0};
    qint32 lon = 1163000000, lat = 399000000; // degrees * 10^7
    quint8 powerMode = 1;
    QByteArray workMode = QByteArray(20, '\0');
    QByteArray timedTask = QByteArray(36, '\0');
    quint32 fileNumbers[4] = {1, 2, 3, 4};
    bool autoReply = true;
    // Commands it takes without an answer (a camera that never acknowledges them).
    QSet<quint8> unanswered;

    void connectTo(const QHostAddress& host, quint16 port);
    bool isConnected() const;
    void disconnectFromStation();

    // Status frames every intervalMs; 0 stops them (a silent camera).
    void startHeartbeat(int intervalMs);
    void stopHeartbeat();
    void sendStatus();

    // Frames as the camera would build them, and raw misbehaviour.
    QByteArray statusFrame();
    QByteArray frame(quint8 code, const QByteArray& payload);
    void sendRaw(const QByteArray& bytes);

    const QList<sim::Frame>& received() const { return m_received; }
    QList<sim::Frame> receivedWithCode(quint8 code) const;
    void clearReceived() { m_received.clear(); }
    int skippedBytes() const { return m_parser.skippedBytes(); }
    int statusFramesSent() const { return m_statusSent; }
    QTcpSocket* socket() { return &m_socket; }

signals:
    void commandReceived(quint8 code);
    void closedByStation();

private:
    void onReadyRead();
    void answer(const sim::Frame& f);

    QByteArray m_sn;
    quint16 m_seed;
    quint8 m_seq = 0;
    QTcpSocket m_socket;
    QTimer m_heartbeat;
    sim::FrameParser m_parser;
    QList<sim::Frame> m_received;
    int m_statusSent = 0;
};
