// One accepted camera connection.
//
// A command socket (kind 0) finds, checks and decodes the camera's status and
// reply frames, turns CameraCommandMaps addressed to its descriptor into
// command frames (cameraprotocol.h names the codes and keys), and watches the
// camera's heartbeat. A media socket (kind 1) pulls the camera's pictures
// slice by slice and confirms one only on camproto::PICTURE_STORED. The
// socket lives on a thread of the socket thread pool and talks to its server
// unit through queued signals. The bytes are read by a CommandStreamReader
// and a PictureAssembler; the socket wraps them with its connection, timers
// and signals.
#pragma once

#include "skylooklink/framecodec.h"

#include "commandstreamreader.h"
#include "pictureassembler.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QTcpSocket>
#include <QVariantMap>

class QThread;
class QTimer;

class CTcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    enum Kind { CommandKind = 0, MediaKind = 1 };

    // Seconds of silence after which a camera is reported and dropped.
    static constexpr int kHeartbeatSeconds = 12;
    // Most bytes kept for frames not yet complete; a flooding peer loses its oldest bytes.
    static constexpr int kMaxReceiveBuffer = CommandStreamReader::kMaxReceiveBuffer;
    // Most bytes kept by a media socket: a picture is at most this large.
    static constexpr int kMaxMediaBuffer = PictureAssembler::kMaxBuffer;
    // At most one line per socket in this time about frames dropped for a bad check.
    static constexpr int kBadCheckReportMs = 60000;

    CTcpSocket(int kind, qintptr descriptor, QObject* parent = nullptr);
    ~CTcpSocket() override;

    int kind() const { return m_kind; }
    // The descriptor the connection was accepted with; commands find the socket by it.
    qintptr descriptor() const { return m_descriptor; }
    quint8 sequence() const { return m_sequence; }
    int statusFrameCount() const { return m_statusCount; }
    QString cameraSn() const { return m_cameraSn; }

    // Builds one command frame and writes it; advances the sequence counter.
    void packagingCmdFrame(quint8 code, QByteArray payload);
    int checkFrameCrc(quint16 totalLength, const QByteArray& frame) const;
    static QString toHexText(const QByteArray& bytes) { return FrameCodec::toHexText(bytes); }

    void correctTerminalTime();
    void requestSoftwareVersion();

    // The six numbers of the time-correction payload for a local time.
    static QByteArray timeCorrectionPayload(const QDateTime& local);
    // Four address bytes of a dotted IPv4 text; false when it is not one.
    static bool dottedQuad(const QString& text, QByteArray* bytes);

    // Media channel. An announcement that can be taken (at least one slice,
    // a size within bounds) gives signalCameraFrameStatus(sn, 1); the
    // earlier 174-byte one has no serial number and no status signal.
    bool isTransferActive() const { return m_assembler.isActive(); }

    // Milliseconds a transfer may go without a new slice before it is abandoned
    // (30 s); process-wide, tests shorten it.
    static void setTransferTimeoutMs(int ms);
    static int transferTimeoutMs();

signals:
    void signalGetDataFromClient(QVariantMap map);
    void signalClientDisConnected(qintptr descriptor);
    void signalSockDisConnect(int descriptor, QString address, ushort port, QThread* thread);
    void sgReturnHandledDataToClient(QVariantMap map);
    void sgUpdateHashDeviceLt(QString sn);
    void signalSendImageData(int descriptor, QString sn, QString name, QByteArray picture);
    void signalNewCamera(QString sn, int descriptor, int kind, QString address);
    void signalCameraFrameStatus(QString sn, int state);

public slots:
    void slotOnSendTcpCmd(QVariantMap map);
    void slotOnDisConTcp(int descriptor, int flag);
    void slotOnCmdReceiveData();
    void slotOnMediaReceiveDataForNew();
    // The earlier receive path; connected to nothing.
    void slotOnMediaReceiveData();
    void dataFrameTransmissionCmd(int value);
    void slotOnDataFrameRequest(int sequence, int index);
    void slotHeartCheck();

private:
    void onDisconnected();
    void heardStatus(const QVariantMap& status);
    void reportBadCheck(const QByteArray& frame);
    void networkSetup(const QVariantMap& map);
    void clearSocket();
    qint64 send(const QByteArray& frame);
    void writeFrame(const QByteArray& frame);
    void abandonTransfer(const char* why);
    void mediaReceive(bool earlierForm);
    void mediaPass(bool earlierForm);
    QVariantMap baseMap(int flag) const;
    QString peerText() const;

    FrameCodec m_codec;
    int m_kind;
    qintptr m_descriptor;
    quint8 m_sequence = 1;

    // command channel
    CommandStreamReader m_reader;
    int m_statusCount = 0;
    int m_newCameraState = 0;
    QString m_cameraSn;
    QElapsedTimer m_lastHeard;
    QTimer* m_heartTimer = nullptr;
    QMetaObject::Connection m_disconnectBinding;
    int m_badChecks = 0;
    QElapsedTimer m_badCheckClock;

    // media channel
    PictureAssembler m_assembler;
    bool m_idle = true;
    int m_picturesCompleted = 0;
    bool m_statusReported = false; // the unit was told this camera is sending
};
