// One listening port of the station: the command unit ("TcpCmdUnit") or the
// media unit ("TcpMediaUnit").
//
// Downward, every CameraCommandMap goes to the camera socket accepted under
// its descriptor (and is also emitted as signalSentData for observers); a few
// flags also act on the unit itself. Upward, the unit keeps a device hash from socket
// descriptor to camera serial number, answers each status report, fills the
// serial number into typed replies and passes everything to the camera
// server. The command unit also runs the daily card-clear and reboot schedule.
#pragma once

#include <QAbstractSocket>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QVariantMap>
#include <functional>

class CTcpSocket;
class QThread;
class QTimer;

class cTcpServerUnit : public QTcpServer
{
    Q_OBJECT
public:
    cTcpServerUnit(QObject* parent, int maxPendingConnections);
    ~cTcpServerUnit() override;

    // Descriptor of a camera by serial number, or -1. Safe from any thread.
    Q_INVOKABLE int getDescription(QString sn);

    void removeDeviceHash(QString sn, int vorn);

    // Clock of the daily schedule; tests replace it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Snapshots for tests and diagnostics (unit thread or after it stopped).
    int socketCount() const { return m_sockets.size(); }
    QHash<int, QString> deviceHash() const;
    QHash<QString, int> frameStatus() const { return m_frameStatus; }

signals:
    void signalTcpCmd(QVariantMap map);
    void signalConnectClient(int descriptor, QString address, ushort kind, QString sn);
    void signalReadData(int descriptor, QString address, ushort port, QByteArray data);
    void signalSockDisConnect(int descriptor, QString address, ushort port);
    void signalSentData(QVariantMap map);
    void signalSentDisConnect(int descriptor, int flag);
    void signalRecvData(QVariantMap map);
    void sgReturnHandledValue(QVariantMap map);
    void signalSendImageData(int descriptor, QString sn, QString name, QByteArray picture);
    void signalForwardCameraFormat(QString sn);
    void signalForwardCameraReboot(QString sn);
    void signalCameraUnitFrameStatus(QString sn, int state);

public slots:
    void slotOnClearConnections();
    void slotOnTcpServerConnect(QVariantMap map);
    void slotOnSendTcpCmd(QVariantMap map);
    void slotOnSetCameraFormatRebootTime(QVariantMap map);
    void slotOnReturnHandledDataToClient(QVariantMap map);
    void slotOnUpdateHashDeviceLt(QString sn);
    void slotOnCameraFrameStatus(QString sn, int state);
    void slotOnCheckFormatTime();
    void slotOnSendImageData(int descriptor, QString sn, QString name, QByteArray data);
    void slotOnScoketDataProcessing(QVariantMap map);
    void slotOnSockDisConnect(int descriptor, QString address, ushort port, QThread* thread);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Entry
    {
        QPointer<CTcpSocket> socket;
        QObject* port = nullptr; // relays commands to this socket alone
        quint64 serial = 0;      // tells a reused descriptor's connections apart
    };

    bool isCommandUnit() const;
    // Deliver to the socket accepted under the map's descriptor.
    void relay(const QVariantMap& map);
    void requestDisconnect(int descriptor, int flag);
    void dropEntry(int descriptor);

    int m_clearDone = 0;
    int m_rebootDone = 0;
    int m_limit = 0;
    int m_isClear = 0;
    int m_isReboot = 0;
    // Descriptor at accept time to socket; the sockets delete themselves.
    QHash<int, Entry> m_sockets;
    quint64 m_acceptSerial = 0;
    quint64 m_closingSerial = 0; // accept serial of the socket whose close is being handled
    QHash<int, QString> m_deviceHash;
    mutable QMutex m_deviceLock;
    QHash<QString, int> m_frameStatus;
    QString m_clearTime;
    QString m_rebootTime;
    QDateTime m_lastCheck;
    QTimer* m_checkTimer = nullptr;
    QVariantMap m_startParams;
    QMutex m_scheduleLock;
    std::function<QDateTime()> m_clock;
};
