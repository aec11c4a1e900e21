// CMyServer: what the cameras send up, turned into catalogue changes,
// follow-up commands, events and page data; the periodic watches.
#include "cmyserver.h"

#include "catalogtext.h"
#include "cmyfilesave.h"

#include "ctcpsocket.h"
#include "linklog.h"
#include "stationdb.h"

#include <QDebug>
#include <QTimer>

using namespace catalogtext;

// ---------------------------------------------------------------- inbound events

void CMyServer::slotConnectClient(int isocket, QString strIP, ushort iport, QString sn)
{
    qDebug() << "slotConnectClient:" << isocket << strIP << iport << sn;
    if (sn.isEmpty()) {
        int old = -1;
        bool found = false;
        {
            QMutexLocker l(&m_lock);
            if (iport == 1) {
                for (auto& e : m_CatalogMap) {
                    if (qstrcmp(e.second->CamIP, strIP.toUtf8().constData()) == 0) {
                        old = e.second->mediaSocket;
                        e.second->mediaSocket = isocket;
                        found = true;
                        break;
                    }
                }
            }
        }
        if (found) {
            if (old > 0 && old != isocket)
                emit signalMainSendTcpMedia({{"flag", 3}, {"isocket", old}});
            return;
        }
        qDebug() << "slotConnectClient find err!!!";
        // The stray connection belongs to the media unit; only it can drop it.
        emit signalMainSendTcpMedia({{"flag", 3}, {"isocket", isocket}});
        return;
    }

    int old = -1;
    bool known = false;
    {
        QMutexLocker l(&m_lock);
        CameraCatalogRecord* r = findLocked(sn);
        if (r && iport == 0) {
            known = true;
            old = r->CamDescriptor;
            r->CamDescriptor = isocket;
            r->onLine = 1;
        } else if (!r) {
            qDebug() << "slotConnectClient nullptr>>>";
            auto rec = std::make_unique<CameraCatalogRecord>();
            setText(rec->CamIP, strIP);
            rec->CamDescriptor = isocket;
            rec->unlisted = true;
            m_CatalogMap[sn.toUtf8()] = std::move(rec);
        }
    }
    if (!known)
        return;
    if (old >= 1 && old != isocket)
        emit signalMainSendTcpCmd({{"flag", 3}, {"isocket", old}});
    emit signalEventMessages({{"EventType", 1001}, {"socket", isocket}, {"ip", strIP}, {"port", 0}});
    emit signalMainSendTcpCmd({{"descriptor", isocket}, {"flag", 0x43}});
    // A camera that registers while the station shuts down is not switched on.
    if (!m_destroyed)
        emit signalMainSendTcpCmd({{"descriptor", isocket}, {"flag", 0x50}, {"data", 1}});
}

void CMyServer::onClientDisConnect(int descriptor, QString address, ushort)
{
    qDebug() << "CMyServer DisConnect:" << descriptor << address;
    QStringList gone, dropped;
    {
        QMutexLocker l(&m_lock);
        for (auto it = m_CatalogMap.begin(); it != m_CatalogMap.end();) {
            CameraCatalogRecord* r = it->second.get();
            if (qstrcmp(r->CamIP, address.toUtf8().constData()) != 0 || r->CamDescriptor != descriptor) {
                ++it;
                continue;
            }
            const QString sn = QString::fromUtf8(it->first);
            if (r->unlisted) {
                // Made only because a peer sent this serial: it goes with its
                // connection, or the catalogue grows with every serial sent.
                dropped << sn;
                it = m_CatalogMap.erase(it);
                continue;
            }
            r->onLine = -1;
            r->CamDescriptor = -1;
            r->channelCount = -1;
            gone << sn;
            ++it;
        }
    }
    for (const QString& sn : gone) {
        emit signalEventMessages({{"sn", sn}, {"EventType", 1009}});
        emit signalMainSendTcpCmd({{"flag", 2}, {"key", sn}});
    }
    for (const QString& sn : dropped)
        emit signalMainSendTcpCmd({{"flag", 2}, {"key", sn}});
}

void CMyServer::slotRecvData(QVariantMap map)
{
    const int flag = map.value("flag").toInt();
    const int descriptor = map.value("descriptor").toInt();
    if (flag == -1) {
        emit signalEventMessages({{"EventType", 1019}});
        return;
    }
    ServerEventMap event = map;
    event["EventType"] = 1002;
    emit signalEventMessages(event);

    const int data = map.value("data").toInt();
    QString sn;
    QString camName;
    int emitType = 0; // follow-up event, 0 for none
    bool greyDone = false;
    {
        QMutexLocker l(&m_lock);
        CameraCatalogRecord* r = nullptr;
        for (auto& e : m_CatalogMap) {
            if (e.second->CamDescriptor == descriptor) {
                r = e.second.get();
                sn = QString::fromUtf8(e.first);
                break;
            }
        }
        if (!r)
            return;
        camName = text(r->CamName);
        switch (flag) {
        case 0:
            emitType = 1002;
            break;
        case 4:
            qCDebug(lcLinkFrames) << "GET_CAMERA_CHANNEL_INFO:" << map.value("count") << map.value("channel1");
            r->channelCount = map.value("count").toInt();
            r->channel1 = map.value("channel1").toInt();
            r->channel2 = map.value("channel2").toInt();
            r->channel3 = map.value("channel3").toInt();
            r->channel4 = map.value("channel4").toInt();
            r->channel5 = map.value("channel5").toInt();
            r->channel6 = map.value("channel6").toInt();
            break;
        case 0x20:
            qCDebug(lcLinkFrames) << "TRIGGER_CAMERA_SHOT:" << data;
            emitType = 1020;
            break;
        case 0x23:
            qCDebug(lcLinkFrames) << "CAMERA_EXPOSURE_CONFIG:" << data;
            if (data != r->exposureConfig) {
                r->exposureConfig = data;
                emitType = 1023;
            }
            break;
        case 0x24:
            qCDebug(lcLinkFrames) << "ADJUST_CAMERA_EXPOSURE:" << data;
            if (data != 1)
                emitType = 1024;
            break;
        case 0x50:
            r->picPassSwitch = data;
            ++r->picPassReplies;
            if (data != 1) {
                qCDebug(lcLinkFrames) << "Recv CAMERA_PIC_PASS_TO_LINK_SWITCH>>>" << data;
                emitType = 1050;
            }
            break;
        case 0x51:
            qCDebug(lcLinkFrames) << "CAMERA_NETWORK_PORT_ENABLE_SWITCH:" << data;
            r->netPortReplied = 1;
            if (data == r->netPortSwitch) {
                emitType = 2053;
            } else {
                r->netPortSwitch = data;
                qCDebug(lcLinkFrames) << " emit CAMERA_NETWORK_PORT_ENABLE_SWITCH_ERR!";
                emitType = 1053;
            }
            break;
        case 0x53:
            qCDebug(lcLinkFrames) << "SET_FTP_FILE_NO:" << data;
            break;
        case 0x54:
            qCDebug(lcLinkFrames) << "slotRecvData,GET_FTP_FILE_NO:" << map.value("data1") << map.value("data2")
                     << map.value("data3") << map.value("data4");
            break;
        case 0x95:
            qCDebug(lcLinkFrames) << "slotRecvData,0x95:" << map;
            emitType = 149;
            if (data == 6 || data == 0) {
                m_GreyStateMap.erase(sn);
                greyDone = true;
            }
            break;
        default:
            break;
        }
    }
    if (greyDone) {
        QMutexLocker l(&m_lock);
        qCDebug(lcLinkFrames) << "slotRecvData,0x95 6 or 0:" << m_GreyStateMap.size();
    }
    if (emitType == 0)
        return;
    event = map;
    event["EventType"] = emitType;
    if (emitType == 149)
        event["camera"] = QStringLiteral("%1(%2)").arg(sn, camName);
    emit signalEventMessages(event);
}

void CMyServer::slotReturnValueToWidget(QVariantMap map)
{
    const int descriptor = map.value("descriptor").toInt();
    const int flag = map.value("flag").toInt();
    struct Match { QString sn; QString name; };
    QList<Match> matches;
    int page = 0;
    QString currentName;
    {
        QMutexLocker l(&m_lock);
        page = m_pageState.page;
        currentName = m_pageState.name;
        for (auto& e : m_CatalogMap) {
            if (e.second->CamDescriptor != descriptor)
                continue;
            matches << Match{QString::fromUtf8(e.first), text(e.second->CamName)};
            if (flag == 0x92)
                e.second->powerMode = map.value("powerMode").toInt();
        }
        if (flag == 8 && !matches.isEmpty()) {
            m_dLastLon = map.value("lon").toDouble();
            m_dLastLat = map.value("lat").toDouble();
        }
    }
    for (const Match& m : matches) {
        switch (flag) {
        case 0:
            emit sgReturnCameraTemperatureDataToWidget(map);
            break;
        case 2: {
            ServerEventMap e = map;
            e["EventType"] = 1008;
            emit signalEventMessages(e);
            slotUpdateCameraAppVer(e);
            qCDebug(lcLinkFrames) << "slotUpdateCameraAppVer";
            break;
        }
        case 3: {
            ServerEventMap e = map;
            e["EventType"] = 1004;
            emit signalEventMessages(e);
            emit sgReturnCardLeftDataToWidget(map);
            break;
        }
        case 8: {
            qCDebug(lcLinkFrames) << "GET_CAMERA_LONLAT" << map.value("lon") << map.value("lat");
            ServerEventMap e = map;
            e["EventType"] = 1005;
            emit signalEventMessages(e);
            break;
        }
        case 0x11:
            emit sgReturnCameraClearDataToConfigWidget(map);
            break;
        case 0x21:
            if (page == 0) {
                qCDebug(lcLinkFrames) << "camera time trigger,,,,,,";
                map["cameraName"] = currentName;
                emit sgReturnCameraConfigurationDataToConfigWidget(map);
            } else if (page == 1) {
                emit sgReturnCameraConfigurationDataToWidget(map);
            }
            map["EventType"] = 33;
            map["cameraName"] = m.name;
            emit signalEventMessages(map);
            break;
        case 0x92:
            emit sgReturnCameraPowerToWidget(map);
            if (page == 0) {
                qCDebug(lcLinkFrames) << "camera power trigger,,,,,,";
                emit sgReturnCameraPowerDataToConfigWidget(map);
            }
            break;
        case 0x93:
            emit sgReturnCameraRenwuToWidget(map);
            if (page == 0)
                emit sgReturnCameraRenwuToConfigWidget(map);
            map["EventType"] = 147;
            map["CamName"] = m.name;
            emit signalEventMessages(map);
            break;
        case 1009:
            emit signalEventMessages({{"sn", m.sn}, {"EventType", 1009}});
            break;
        default:
            break;
        }
    }
}

void CMyServer::slot_update()
{
    if (m_destroyed)
        return;
    QList<QPair<int, bool>> work; // descriptor, picture pass wanted
    QList<int> channelQueries;
    {
        QMutexLocker l(&m_lock);
        for (auto& e : m_CatalogMap) {
            const CameraCatalogRecord* r = e.second.get();
            if (r->onLine != 1)
                continue;
            if (r->CamDescriptor >= 0 && r->picPassSwitch == 0) {
                qCDebug(lcLinkFrames) << "-------------------------checkAndOpenPicPass1" << r->CamIP;
                work << qMakePair(r->CamDescriptor, true);
            }
            if (r->channelCount < 0)
                channelQueries << r->CamDescriptor;
        }
    }
    CameraCommandMap c{{"flag", 0x50}};
    for (const auto& w : work) {
        c["descriptor"] = w.first;
        c["data"] = 1;
        emit signalMainSendTcpCmd(c);
    }
    for (int d : channelQueries)
        queryCameraChannelInfo(d);
}

void CMyServer::slot_greyState()
{
    if (m_destroyed)
        return;
    QList<QPair<QString, int>> repeat;
    QList<QVariantMap> timedOut;
    {
        QMutexLocker l(&m_lock);
        qCDebug(lcLinkFrames) << "slot_greyState_0x95>>>" << m_GreyStateMap.size();
        const QTime now = QTime::currentTime();
        for (auto it = m_GreyStateMap.begin(); it != m_GreyStateMap.end();) {
            const CameraCatalogRecord* r = findLocked(it->first);
            if (!r || r->greyTime.secsTo(now) < 121) {
                repeat << qMakePair(it->first, it->second);
                ++it;
            } else {
                timedOut << QVariantMap{{"EventType", 149}, {"data", 10},
                                        {"camera", QStringLiteral("%1(%2)").arg(it->first, text(r->CamName))}};
                it = m_GreyStateMap.erase(it);
            }
        }
    }
    for (const auto& p : repeat) {
        const CameraCommandMap c{{"descriptor", p.second}, {"flag", 0x95}, {"data", 255}};
        emit signalMainSendTcpCmd(c);
        qCDebug(lcLinkFrames) << "--slot_greyState slotOnSendTcpCmd 0x95" << c;
    }
    for (const QVariantMap& e : timedOut) {
        emit signalEventMessages(e);
        qDebug() << "--slot_greyState slotOnSendTcpCmd out time 0x95" << e;
    }
}

void CMyServer::onCheckReplyTimeout()
{
    if (m_destroyed)
        return;
    qDebug() << "-------m_pCheckReplyTimer------" << m_strCheckReplySn;
    bool failed = false;
    {
        QMutexLocker l(&m_lock);
        CameraCatalogRecord* r = findLocked(m_strCheckReplySn);
        if (!r)
            return;
        qDebug() << "-------m_pCheckReplyTimer------" << r->netPortReplied;
        failed = r->netPortReplied == 0;
        r->netPortReplied = -1;
    }
    m_strCheckReplySn.clear();
    if (failed)
        emit signalEventMessages({{"EventType", 1053}, {"data", -1}});
}

void CMyServer::slotOnForwardCameraFormat(QString sn)
{
    emit signalMainSendTcpCmd({{"clearCardTag", true}, {"descriptor", unitDescriptor(sn)}, {"flag", 0x11}});
}

void CMyServer::slotOnForwardCameraReboot(QString sn)
{
    emit signalMainSendTcpCmd({{"rebootTag", true}, {"descriptor", unitDescriptor(sn)}, {"flag", 0x90}});
}

void CMyServer::setPictureSaver(PictureSaver saver)
{
    QMutexLocker l(&m_lock);
    m_pictureSaver = std::move(saver);
}

void CMyServer::slotSavePic(int iSocket, QString strSN, QString strName, QByteArray picByte)
{
    qDebug() << "slotSavePic>>>" << iSocket << strName << ",sn:" << strSN;
    QString camName;
    bool found = false;
    PictureSaver saver;
    {
        QMutexLocker l(&m_lock);
        saver = m_pictureSaver;
        if (!strSN.isEmpty()) {
            if (CameraCatalogRecord* r = findLocked(strSN)) {
                r->mediaSocket = iSocket;
                camName = text(r->CamName);
                found = true;
            }
        } else {
            for (auto& e : m_CatalogMap) {
                if (e.second->mediaSocket == iSocket) {
                    camName = text(e.second->CamName);
                    found = true;
                    break;
                }
            }
        }
    }
    if (!found)
        return;
    bool stored = true;
    if (saver)
        saver(camName, strSN, strName, picByte);
    else
        stored = savePicture(camName, strSN, strName, picByte);
    // Only a stored picture is confirmed to the camera; one that was not
    // stays unconfirmed, so the camera keeps it.
    if (stored)
        emit signalMainSendTcpMedia({{"descriptor", iSocket}, {"flag", CTcpSocket::kPictureStoredFlag}, {"sn", strSN}});
}

bool CMyServer::savePicture(const QString& camName, const QString& sn, const QString& name,
                            const QByteArray& bytes)
{
    if (!m_pFileSave) {
        qDebug() << "slotSavePic>>> no picture store yet, dropped" << name;
        return false;
    }
    // Announced only once the picture is whole on disk.
    QString url;
    if (!m_pFileSave->savePicture(camName, name, bytes, &url))
        return false;
    emit signalEventMessages({{"EventType", 1006}, {"url", url}, {"cameraNO", sn}});
    return true;
}

void CMyServer::slotUpdateCameraAppVer(QVariantMap dataMap)
{
    const QString sn = dataMap.value("sn").toString();
    const QString version = dataMap.value("version").toString();
    if (sn.isEmpty() || version.isEmpty() || !getLocalDb())
        return;
    if (!rawExec(getLocalDb(), "UPDATE CAMERA_INFO_T SET AppVer = ? WHERE CamSN = ?;", {version, sn})) {
        // The catalogue keeps the version the database has.
        qWarning() << "load_camera_info error! the version" << version << "of" << sn
                   << "was not stored:" << lastDbError(getLocalDb());
        return;
    }
    QMutexLocker l(&m_lock);
    if (CameraCatalogRecord* r = findLocked(sn))
        setText(r->AppVer, version);
}

void CMyServer::slotFtpUPdateNo(QString strIP, int iRetPathStart, int iSetPathStart, int iRetFileStart,
                                int iSetFileStart)
{
    qDebug() << "FtpUPdateNo>>" << strIP << "Ref:" << iRetPathStart << iRetFileStart << "Set:"
             << iSetPathStart << iSetFileStart;
    QList<int> descriptors;
    {
        QMutexLocker l(&m_lock);
        for (auto& e : m_CatalogMap) {
            CameraCatalogRecord* r = e.second.get();
            if (text(r->CamIP) != strIP || r->CamDescriptor == -1)
                continue;
            descriptors << r->CamDescriptor;
            r->ftpFileNo1 = iSetPathStart;
            r->ftpFileNo2 = iSetFileStart;
            r->ftpFileNo3 = iRetPathStart;
            r->ftpFileNo4 = iRetFileStart;
        }
    }
    for (int d : descriptors)
        emit signalMainSendTcpCmd({{"descriptor", d}, {"flag", 0x53}, {"data1", iSetPathStart},
                                   {"data2", iSetFileStart}, {"data3", iRetPathStart}, {"data4", iRetFileStart}});
}
