// Stands where the station's camera server stands: creates both server
// units on their own threads, wires them as the camera server does (direct
// connections upward, queued downward) and records everything they report.
#pragma once

#include <QMutex>
#include <QObject>
#include <QThread>
#include <QVariantMap>
#include <atomic>

class cTcpServerUnit;

struct ConnectEvent { int descriptor; QString address; ushort kind; QString sn; };
struct PictureEvent { int descriptor; QString sn; QString name; QByteArray picture; };

class LinkHost : public QObject
{
    Q_OBJECT
public:
    LinkHost();
    ~LinkHost() override;

    // Starts both units on 127.0.0.1 with ephemeral ports.
    bool start(int maxConnections = 1024, QVariantMap schedule = {});
    void stop();
    quint16 cmdPort() const;
    quint16 mediaPort() const;
    cTcpServerUnit* cmdUnit() const { return m_cmd; }
    cTcpServerUnit* mediaUnit() const { return m_media; }

    void send(const QVariantMap& cmd) { emit signalMainSendTcpCmd(cmd); }
    void sendMedia(const QVariantMap& cmd) { emit signalMainSendTcpMedia(cmd); }
    int getDescription(const QString& sn);

    QList<QVariantMap> recv() const;
    QList<QVariantMap> typed() const;
    QList<QVariantMap> typedWithFlag(int flag) const;
    QList<QVariantMap> recvWithFlag(int flag) const;
    QList<ConnectEvent> connects() const;
    QList<int> disconnects() const;
    QList<PictureEvent> pictures() const;
    void clear();
    // Whether pictures handed up are confirmed as stored (on by default).
    void setConfirmPictures(bool confirm) { m_confirmPictures = confirm; }

signals:
    void signalMainSendTcpCmd(QVariantMap map);
    void signalMainSendTcpMedia(QVariantMap map);
    void signalTcpServerConnect(QVariantMap map);

private:
    void slotRecvData(QVariantMap map);
    void slotReturnValueToWidget(QVariantMap map);
    void slotConnectClient(int descriptor, QString address, ushort kind, QString sn);
    void handleClientDisconnect(int descriptor, QString address, ushort port);
    void slotSavePic(int descriptor, QString sn, QString name, QByteArray picture);

    cTcpServerUnit* m_cmd = nullptr;
    cTcpServerUnit* m_media = nullptr;
    QThread m_cmdThread;
    QThread m_mediaThread;
    mutable QMutex m_mutex;
    QList<QVariantMap> m_recv, m_typed;
    QList<ConnectEvent> m_connects;
    QList<int> m_disconnects;
    QList<PictureEvent> m_pictures;
    std::atomic<bool> m_confirmPictures{true};
};
