// CMyServer: what the cameras send up, turned into catalogue changes,
// follow-up commands, events and page data; the periodic watches.
#include "skylookhub/cmyserver.h"

#include "catalogtext.h"
#include "skylooklink/cameraprotocol.h"
#include "skylookhub/cmyfilesave.h"

#include "skylooklink/linklog.h"
#include "skylookhub/stationdb.h"

#include <QDebug>
#include <QTimer>

using namespace camproto;
using namespace catalogtext;

// ---------------------------------------------------------------- inbound events

void CMyServer::slotConnectClient(int isocket, QString strIP, ushort iport, QString sn)
{
    // Here iport tells kinds of connection apart and is not used as a port number. An empty serial
    // with iport 1 is matched by address and sets mediaSocket; a serial with iport 0 sets
    // CamDescriptor, the command link.
    qDebug() << "slotConnectClient:" << isocket << strIP << iport << sn;
    if (sn.isEmpty()) {
        int old = -1;
        bool found = false;
        {
            // The lock ends before any signal goes out, here and in the other slots: a directly
            // connected slot runs inside the emit and would otherwise find m_lock still held.
            QMutexLocker l(&m_lock);
            if (iport == 1) {
                for (auto& e : m_CatalogMap) {
                    // The address is the only clue without a serial, and the search stops at the
                    // first record that has it, so of two records sharing an address just one gets
                    // the socket.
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
            // If the record held socket 14 and 17 arrives, 14 is dropped. If it already held 17,
            // nothing may be dropped, because that is the connection just stored. Values of 0 and
            // below count as no earlier socket.
            if (old > 0 && old != isocket)
                emit signalMainSendTcpMedia({{key::flag, unit::DROP_SOCKET}, {key::isocket, old}});
            return;
        }
        qDebug() << "slotConnectClient find err!!!";
        // The stray connection belongs to the media unit; only it can drop it.
        emit signalMainSendTcpMedia({{key::flag, unit::DROP_SOCKET}, {key::isocket, isocket}});
        return;
    }

    int old = -1;
    bool known = false;
    {
        QMutexLocker l(&m_lock);
        // The pointer leads into m_CatalogMap and is good only while m_lock is held, since
        // onClientDisConnect may erase the record on another thread. Whatever is needed later is
        // copied out first.
        CameraCatalogRecord* r = findLocked(sn);
        // A serial already in the catalogue that arrives with another iport takes neither branch:
        // the record stays as it is, known stays false and the method ends without a signal.
        if (r && iport == 0) {
            known = true;
            old = r->CamDescriptor;
            r->CamDescriptor = isocket;
            r->onLine = 1;
        } else if (!r) {
            qDebug() << "slotConnectClient nullptr>>>";
            // An unknown serial gets a bare record that holds just address and descriptor. The
            // unlisted mark lets onClientDisConnect erase it again, and as known stays false, no
            // clock or picture command is sent for it.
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
        emit signalMainSendTcpCmd({{key::flag, unit::DROP_SOCKET}, {key::isocket, old}});
    announceRegistered(isocket, strIP);
}

void CMyServer::announceRegistered(int isocket, const QString& strIP)
{
    // Must run after slotConnectClient has stored the descriptor, because slotRecvData finds the
    // camera of a reply by CamDescriptor and returns early when no record holds it.
    emit signalEventMessages({{key::eventType, event::CAMERA_CONNECTED}, {key::socket, isocket}, {key::ip, strIP},
                              {key::port, 0}});
    emit signalMainSendTcpCmd({{key::descriptor, isocket}, {key::flag, CORRECT_CAMERA_TIME}});
    // A camera that registers while the station shuts down is not switched on.
    if (!m_destroyed)
        emit signalMainSendTcpCmd({{key::descriptor, isocket}, {key::flag, CAMERA_PIC_PASS_TO_LINK_SWITCH},
                                   {key::data, 1}});
}

void CMyServer::onClientDisConnect(int descriptor, QString address, ushort)
{
    qDebug() << "CMyServer DisConnect:" << descriptor << address;
    // Serials are gathered under the lock and reported after it, in two lists because a listed
    // camera stays in the catalogue as offline while an unlisted one leaves it.
    QStringList gone, dropped;
    {
        QMutexLocker l(&m_lock);
        for (auto it = m_CatalogMap.begin(); it != m_CatalogMap.end();) {
            CameraCatalogRecord* r = it->second.get();
            // Both address and descriptor must match. When a camera has come back on 25 before the
            // loss of its old socket 21 is reported, the record holds 25, the late notice finds
            // nothing and the camera stays online.
            if (qstrcmp(r->CamIP, address.toUtf8().constData()) != 0 || r->CamDescriptor != descriptor) {
                ++it;
                continue;
            }
            // Copied before the erase below, which destroys the key together with the record.
            const QString sn = QString::fromUtf8(it->first);
            if (r->unlisted) {
                // Made only because a peer sent this serial: it goes with its
                // connection, or the catalogue grows with every serial sent.
                dropped << sn;
                it = m_CatalogMap.erase(it);
                continue;
            }
            // Anything but 1 in onLine makes slot_update pass the camera by, and a channelCount of
            // -1 makes it ask for the channels again once the camera is back.
            r->onLine = -1;
            r->CamDescriptor = -1;
            r->channelCount = -1;
            gone << sn;
            ++it;
        }
    }
    for (const QString& sn : gone) {
        emit signalEventMessages({{key::sn, sn}, {key::eventType, event::CAMERA_OFFLINE}});
        emit signalMainSendTcpCmd({{key::flag, unit::FORGET_CAMERA}, {key::forgetKey, sn}});
    }
    // An unlisted serial raises no CAMERA_OFFLINE event, yet FORGET_CAMERA still goes out for it.
    for (const QString& sn : dropped)
        emit signalMainSendTcpCmd({{key::flag, unit::FORGET_CAMERA}, {key::forgetKey, sn}});
}

void CMyServer::slotRecvData(QVariantMap map)
{
    // A reply can raise two events: first a general CAMERA_REPLY with the whole map, sent even if
    // no record holds the descriptor, then one chosen by the switch through emitType. A FAILED
    // reply ends at once with a bare REPLY_FAILED.
    const int flag = map.value(key::flag).toInt();
    const int descriptor = map.value(key::descriptor).toInt();
    if (flag == reply::FAILED) {
        emit signalEventMessages({{key::eventType, event::REPLY_FAILED}});
        return;
    }
    ServerEventMap event = map;
    event[key::eventType] = event::CAMERA_REPLY;
    emit signalEventMessages(event);

    // A map without this key yields 0, because an invalid QVariant converts to 0. The cases below
    // then treat it like a 0 sent by the camera.
    const int data = map.value(key::data).toInt();
    QString sn;
    QString camName;
    int emitType = 0; // follow-up event, 0 for none
    bool greyDone = false;
    {
        // Held from the lookup to the end of the switch, since r is written to all the way
        // through; the follow-up event waits until the lock is gone.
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
        case reply::STATUS:
            emitType = event::CAMERA_REPLY;
            break;
        case GET_CAMERA_CHANNEL_INFO:
            qCDebug(lcLinkFrames) << "GET_CAMERA_CHANNEL_INFO:" << map.value(key::count) << map.value(key::channel(1));
            // Any count from 0 up stops slot_update from querying the channels again; a negative
            // one keeps the query going.
            r->channelCount = map.value(key::count).toInt();
            r->channel1 = map.value(key::channel(1)).toInt();
            r->channel2 = map.value(key::channel(2)).toInt();
            r->channel3 = map.value(key::channel(3)).toInt();
            r->channel4 = map.value(key::channel(4)).toInt();
            r->channel5 = map.value(key::channel(5)).toInt();
            r->channel6 = map.value(key::channel(6)).toInt();
            break;
        case TRIGGER_CAMERA_SHOT:
            qCDebug(lcLinkFrames) << "TRIGGER_CAMERA_SHOT:" << data;
            emitType = event::SHOT;
            break;
        case CAMERA_EXPOSURE_CONFIG:
            qCDebug(lcLinkFrames) << "CAMERA_EXPOSURE_CONFIG:" << data;
            // Only a change is announced. With 2 stored, a reply of 2 stays silent, while a reply
            // of 3 is stored and raises EXPOSURE_MODE_CHANGED.
            if (data != r->exposureConfig) {
                r->exposureConfig = data;
                emitType = event::EXPOSURE_MODE_CHANGED;
            }
            break;
        case ADJUST_CAMERA_EXPOSURE:
            qCDebug(lcLinkFrames) << "ADJUST_CAMERA_EXPOSURE:" << data;
            if (data != 1)
                emitType = event::EXPOSURE_REFUSED;
            break;
        case CAMERA_PIC_PASS_TO_LINK_SWITCH:
            // slot_update reads this value: 0 makes it send the switch-on command again at its
            // next pass, any other value stops that. A reply of 0 is therefore both reported as
            // PICTURE_PASS_FAILED and retried.
            r->picPassSwitch = data;
            ++r->picPassReplies;
            if (data != 1) {
                qCDebug(lcLinkFrames) << "Recv CAMERA_PIC_PASS_TO_LINK_SWITCH>>>" << data;
                emitType = event::PICTURE_PASS_FAILED;
            }
            break;
        case CAMERA_NETWORK_PORT_ENABLE_SWITCH:
            qCDebug(lcLinkFrames) << "CAMERA_NETWORK_PORT_ENABLE_SWITCH:" << data;
            // Tells onCheckReplyTimeout that the camera has answered, whatever the answer was;
            // that check reports a failure only when it finds 0 here.
            r->netPortReplied = 1;
            // The reply is measured against the state held in the record. With 1 held, a reply of
            // 1 means done; a reply of 0 is taken over as the camera's real state and reported as
            // VIDEO_SWITCH_FAILED.
            if (data == r->netPortSwitch) {
                emitType = event::VIDEO_SWITCH_DONE;
            } else {
                r->netPortSwitch = data;
                qCDebug(lcLinkFrames) << " emit CAMERA_NETWORK_PORT_ENABLE_SWITCH_ERR!";
                emitType = event::VIDEO_SWITCH_FAILED;
            }
            break;
        case SET_FTP_FILE_NO:
            qCDebug(lcLinkFrames) << "SET_FTP_FILE_NO:" << data;
            break;
        case GET_FTP_FILE_NO:
            qCDebug(lcLinkFrames) << "slotRecvData,GET_FTP_FILE_NO:" << map.value(key::data1) << map.value(key::data2)
                     << map.value(key::data3) << map.value(key::data4);
            break;
        case GREY_BOARD_SHOT:
            qCDebug(lcLinkFrames) << "slotRecvData,0x95:" << map;
            emitType = event::GREY_BOARD;
            // Both values end the sequence: without its entry in m_GreyStateMap the camera gets no
            // more GREY_BOARD_SHOT commands from slot_greyState. After any other value the entry
            // stays and the command is repeated.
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
    event[key::eventType] = emitType;
    // The label has the form serial(name), such as A17(North), the same as slot_greyState builds
    // for its timeouts. The two-argument arg fills both places in one go, so a percent sign in the
    // serial is not expanded again.
    if (emitType == event::GREY_BOARD)
        event[key::camera] = QStringLiteral("%1(%2)").arg(sn, camName);
    emit signalEventMessages(event);
}

void CMyServer::slotReturnValueToWidget(QVariantMap map)
{
    const int descriptor = map.value(key::descriptor).toInt();
    const int flag = map.value(key::flag).toInt();
    struct Match { QString sn; QString name; };
    QList<Match> matches;
    int page = 0;
    QString currentName;
    {
        QMutexLocker l(&m_lock);
        // Page and name are copied together, so one reply is handled for one page even if the user
        // moves on meanwhile.
        page = m_pageState.page;
        currentName = m_pageState.name;
        // There is no break: each record with this descriptor becomes a match and gets its own
        // round of signals below. Without a match the reply is discarded.
        for (auto& e : m_CatalogMap) {
            if (e.second->CamDescriptor != descriptor)
                continue;
            matches << Match{QString::fromUtf8(e.first), text(e.second->CamName)};
            if (flag == SET_POWER_MODE)
                e.second->powerMode = map.value(key::powerMode).toInt();
        }
        if (flag == GET_CAMERA_LONLAT && !matches.isEmpty()) {
            m_dLastLon = map.value(key::lon).toDouble();
            m_dLastLat = map.value(key::lat).toDouble();
        }
    }
    for (const Match& m : matches) {
        switch (flag) {
        case reply::STATUS:
            emit sgReturnCameraTemperatureDataToWidget(map);
            break;
        case GET_CAMERA_SOFTWARE_VER: {
            ServerEventMap e = map;
            e[key::eventType] = event::SOFTWARE_VERSION;
            emit signalEventMessages(e);
            // This call takes m_lock itself, so the loop has to run with the lock released. It
            // picks serial and version out of the map, not out of the match.
            slotUpdateCameraAppVer(e);
            qCDebug(lcLinkFrames) << "slotUpdateCameraAppVer";
            break;
        }
        case GET_STORAGE_CAPACITY: {
            ServerEventMap e = map;
            e[key::eventType] = event::STORAGE;
            emit signalEventMessages(e);
            emit sgReturnCardLeftDataToWidget(map);
            break;
        }
        case GET_CAMERA_LONLAT: {
            qCDebug(lcLinkFrames) << "GET_CAMERA_LONLAT" << map.value(key::lon) << map.value(key::lat);
            ServerEventMap e = map;
            e[key::eventType] = event::POSITION;
            emit signalEventMessages(e);
            break;
        }
        case DEV_STORAGE_CLEAR:
            emit sgReturnCameraClearDataToConfigWidget(map);
            break;
        case CONFIG_CAMERA_WORK_MODE:
            // Page 0 and page 1 each have their own signal, and on other pages only the event
            // below goes out.
            if (page == 0) {
                qCDebug(lcLinkFrames) << "camera time trigger,,,,,,";
                map[key::cameraName] = currentName;
                emit sgReturnCameraConfigurationDataToConfigWidget(map);
            } else if (page == 1) {
                emit sgReturnCameraConfigurationDataToWidget(map);
            }
            // Changed only after the page signals were sent. On page 0 the map went out with the
            // page's camera name, whereas the event carries the name from the catalogue record.
            map[key::eventType] = event::WORK_MODE;
            map[key::cameraName] = m.name;
            emit signalEventMessages(map);
            break;
        case SET_POWER_MODE:
            emit sgReturnCameraPowerToWidget(map);
            if (page == 0) {
                qCDebug(lcLinkFrames) << "camera power trigger,,,,,,";
                emit sgReturnCameraPowerDataToConfigWidget(map);
            }
            break;
        case CAMERA_CONFIG_RUN_RENWU:
            emit sgReturnCameraRenwuToWidget(map);
            if (page == 0)
                emit sgReturnCameraRenwuToConfigWidget(map);
            map[key::eventType] = event::TIMED_TASK;
            map[key::camName] = m.name;
            emit signalEventMessages(map);
            break;
        case reply::CAMERA_SILENT:
            emit signalEventMessages({{key::sn, m.sn}, {key::eventType, event::CAMERA_OFFLINE}});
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
    // Commands are collected under the lock and sent after it. There is no memory of earlier
    // passes: a camera is asked again each time until its reply, stored by slotRecvData, changes
    // the record.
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
    CameraCommandMap c{{key::flag, CAMERA_PIC_PASS_TO_LINK_SWITCH}};
    for (const auto& w : work) {
        c[key::descriptor] = w.first;
        c[key::data] = 1;
        emit signalMainSendTcpCmd(c);
    }
    for (int d : channelQueries)
        queryCameraChannelInfo(d);
}

void CMyServer::slot_greyState()
{
    if (m_destroyed)
        return;
    // Entries in m_GreyStateMap are served until slotRecvData removes them or time runs out. Each
    // pass either repeats the command or gives up, camera by camera.
    QList<QPair<QString, int>> repeat;
    QList<QVariantMap> timedOut;
    {
        QMutexLocker l(&m_lock);
        qCDebug(lcLinkFrames) << "slot_greyState_0x95>>>" << m_GreyStateMap.size();
        const QTime now = QTime::currentTime();
        for (auto it = m_GreyStateMap.begin(); it != m_GreyStateMap.end();) {
            const CameraCatalogRecord* r = findLocked(it->first);
            // The limit is counted in whole seconds from greyTime. Started at 10:00:00, a camera
            // is still asked at 10:02:00, which is 120, and given up at 10:02:01, which is 121. An
            // entry without a record has no start time and is repeated.
            if (!r || r->greyTime.secsTo(now) < 121) {
                repeat << qMakePair(it->first, it->second);
                ++it;
            } else {
                // Built before the erase, which destroys the key used in the label. The 10 is set
                // here by the station, in the field where a GREY_BOARD event otherwise carries the
                // camera's own value.
                timedOut << QVariantMap{{key::eventType, event::GREY_BOARD}, {key::data, 10},
                                        {key::camera, QStringLiteral("%1(%2)").arg(it->first, text(r->CamName))}};
                it = m_GreyStateMap.erase(it);
            }
        }
    }
    for (const auto& p : repeat) {
        const CameraCommandMap c{{key::descriptor, p.second}, {key::flag, GREY_BOARD_SHOT}, {key::data, 255}};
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
        // When the serial is no longer in the catalogue there is nothing to judge, and the method
        // ends without an event.
        if (!r)
            return;
        qDebug() << "-------m_pCheckReplyTimer------" << r->netPortReplied;
        // Read before the reset: 0 means no answer came and leads to VIDEO_SWITCH_FAILED with data
        // -1, while 1 was set by slotRecvData and stays silent. The -1 written next keeps a later
        // check from failing on this round.
        failed = r->netPortReplied == 0;
        r->netPortReplied = -1;
    }
    m_strCheckReplySn.clear();
    if (failed)
        emit signalEventMessages({{key::eventType, event::VIDEO_SWITCH_FAILED}, {key::data, -1}});
}

void CMyServer::slotOnForwardCameraFormat(QString sn)
{
    // A reply with this flag reaches the configuration page through slotReturnValueToWidget.
    emit signalMainSendTcpCmd({{key::clearCardTag, true}, {key::descriptor, unitDescriptor(sn)},
                               {key::flag, DEV_STORAGE_CLEAR}});
}

void CMyServer::slotOnForwardCameraReboot(QString sn)
{
    emit signalMainSendTcpCmd({{key::rebootTag, true}, {key::descriptor, unitDescriptor(sn)},
                               {key::flag, REBOOT_CAMERA}});
}

void CMyServer::setPictureSaver(PictureSaver saver)
{
    // slotSavePic copies the saver under the same lock and calls its copy later, so a picture
    // already in hand may still go to the previous saver after this returns. An empty saver brings
    // back savePicture.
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
        // A serial finds the record directly and also refreshes mediaSocket, so later pictures
        // that come without a serial on this socket can still be matched.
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
    // A picture that fits no camera is neither stored nor confirmed.
    if (!found)
        return;
    bool stored = true;
    // A saver replaces savePicture entirely: the PICTURE_SAVED event is then not sent from here,
    // and stored stays true.
    if (saver)
        saver(camName, strSN, strName, picByte);
    else
        stored = savePicture(camName, strSN, strName, picByte);
    // Only a stored picture is confirmed to the camera; one that was not
    // stays unconfirmed, so the camera keeps it.
    if (stored)
        emit signalMainSendTcpMedia({{key::descriptor, iSocket}, {key::flag, PICTURE_STORED}, {key::sn, strSN}});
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
    emit signalEventMessages({{key::eventType, event::PICTURE_SAVED}, {key::url, url}, {key::cameraNO, sn}});
    return true;
}

void CMyServer::slotUpdateCameraAppVer(QVariantMap dataMap)
{
    const QString sn = dataMap.value(key::sn).toString();
    const QString version = dataMap.value(key::version).toString();
    // An empty version must not overwrite one already known, and without a serial the UPDATE would
    // have no camera to name.
    if (sn.isEmpty() || version.isEmpty() || !getLocalDb())
        return;
    // The database comes first and the catalogue follows only on success, so the two do not drift
    // apart. The values are bound in the order of the question marks, version before serial.
    if (!rawExec(getLocalDb(), "UPDATE CAMERA_INFO_T SET AppVer = ? WHERE CamSN = ?;", {version, sn})) {
        // The catalogue keeps the version the database has.
        qWarning() << "load_camera_info error! the version" << version << "of" << sn
                   << "was not stored:" << lastDbError(getLocalDb());
        return;
    }
    // Taken only now, so that a slow database write does not hold up the other slots. The record
    // may have gone meanwhile, hence the test on the lookup.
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
            // An offline record has descriptor -1 and is skipped whole, so its stored numbers stay
            // as they were.
            if (text(r->CamIP) != strIP || r->CamDescriptor == -1)
                continue;
            descriptors << r->CamDescriptor;
            // The order differs from the parameter list: path before file, the Set pair before the
            // Ret pair. A call with 3, 5, 40, 60 after the address is stored as 5, 60, 3, 40, and
            // data1 to data4 below must keep that same order.
            r->ftpFileNo1 = iSetPathStart;
            r->ftpFileNo2 = iSetFileStart;
            r->ftpFileNo3 = iRetPathStart;
            r->ftpFileNo4 = iRetFileStart;
        }
    }
    for (int d : descriptors)
        emit signalMainSendTcpCmd({{key::descriptor, d}, {key::flag, SET_FTP_FILE_NO}, {key::data1, iSetPathStart},
                                   {key::data2, iSetFileStart}, {key::data3, iRetPathStart},
                                   {key::data4, iRetFileStart}});
}
