// The main window's camera glue: the hub's events, the tool bar's camera
// actions, and the camera list, map, marker pop-up and add/edit dialog.
#include "mainwindow.h"

#include "customcontrols.h"
#include "mymessagebox.h"
#include "pages.h"
#include "public.h"
#include "skylookhub/cameracatalogrecord.h"
#include "skylookhub/cmyserver.h"
#include "skylookhub/sqldriver.h"
#include "skylookhub/stationdb.h"
#include "skylooklink/cameraprotocol.h"

#include <QDateTime>
#include <QLineEdit>
#include <QDebug>
#include <QLabel>
#include <QMutexLocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>

using namespace camproto;

namespace {

// The pointer can be null, which is why callers test it before use or return early.
CMyServer* hub() { return Public::shared()->m_pServer; }

// Database replies carry their outcome as text. A reply without a "result" entry yields an empty
// string here and so counts as failed.
bool succeeded(const QVariantMap& r) { return r.value("result").toString() == QLatin1String("success"); }

// Six significant digits, not six decimals: 116.397128 becomes "116.397" and 39.9042 stays
// "39.9042".
QString g6(double v) { return QString::number(v, 'g', 6); }

// Blocks the caller until the box is dismissed, but exec() runs a nested event loop, so timers and
// further camera events are still handled in the meantime. State that those might touch should be
// settled before calling this.
void infoBox(QWidget* parent, const QString& title, const QString& text)
{
    MyMessageBox box(title, text, 1, parent);
    box.exec();
}

// The video mode code sent with the network port switch: channel state plus
// 2 when the station has a public address.
int videoModeCode(int state)
{
    CMyServer* h = hub();
    const bool publicAddress = h && h->m_NetIP[0] != '\0';
    // The result lies between 1 and 4: state 0 without a public address gives 1, state 1 with one
    // gives 2 + 2 = 4. Zero never comes out, which leaves it free as the code that playStopAction
    // and releaseClientItem send to switch video off.
    return (state == 1 ? 2 : 1) + (publicAddress ? 2 : 0);
}

} // namespace

// ---------------------------------------------------------------- server events

void MainWindow::handleServerEvent(QVariantMap event)
{
    const int type = event.value(key::eventType).toInt();
    // The cast gives null when no pop-up is open, so trigger and task details that arrive after it
    // was closed are dropped by the tests below.
    auto* popup = qobject_cast<CameraMarkerInfoWidget*>(m_pMarkerInfoWidget);
    QLabel* state = m_stateLabel;
    switch (type) {
    case event::WORK_MODE:
        if (popup)
            popup->setTriggerInfo(event);
        break;
    case event::TIMED_TASK:
        qDebug() << "slotOnServerEventMessages>>>" << event;
        if (popup)
            popup->setMarkerInfo(event);
        break;
    case event::GREY_BOARD: {
        const QString text = event.value("camera").toString() + QStringLiteral(" 灰板拍照状态:")
            + event.value(key::data).toString();
        state->setText(text);
        qDebug() << "slotOnServerEventMessages_0x95>>>" << text;
        // A status of 6 gives back the two buttons that greyShotAction switched off. Other values
        // only change the status text, so both buttons stay as they are while the grey shot goes
        // on.
        if (event.value(key::data).toInt() == 6) {
            m_grey->setEnabled(true);
            m_photo->setEnabled(true);
        }
        break;
    }
    case event::CAMERA_REPLY: {
        const QString sn = event.value(key::sn).toString();
        // Starts at 1 so that a reply not marked "new" counts as a known camera without a database
        // query. For a new one the count decides: 1 updates list and map, 0 leads to the add
        // dialog, and -1 (no hub) or any other count does nothing.
        int n = 1;
        if (event.value("new").toBool()) {
            n = hub() ? hub()->countCameraInDB(sn) : -1;
            qDebug() << "slotOnServerEventMessages 1>>>" << n << sn;
        }
        if (n == 1) {
            m_pStateWidget->setClientState(event);
            if (m_pGisWidget)
                m_pGisWidget->setMarkerState(sn, 2, 0);
        } else if (n == 0) {
            const QVariantMap net = localNetwork();
            qDebug() << "slotOnServerEventMessages>>>" << net.value("localIp") << net.value("netIp")
                     << net.value("port") << net.value("filePort");
            // The dialog should offer an address the camera can reach, so the public one wins and
            // the local one is used only if that is empty. addUnregisteredCamera reads it back
            // from the event.
            event[key::localIp] = net.value("netIp").toString().isEmpty() ? net.value("localIp") : net.value("netIp");
            // Users with any other power value are not offered the dialog, and the unknown camera
            // is passed over without a message.
            if (Public::shared()->userPower() == 0)
                slotOnMainAddClient(event);
        }
        break;
    }
    case event::STORAGE:
    case event::SOFTWARE_VERSION:
        m_pStateWidget->setClientState(event);
        break;
    // Edit dialogs are skipped so that a reported position does not replace the coordinates loaded
    // from the database.
    case event::POSITION:
        // Several new cameras can each have their dialog open at once (the
        // later over the earlier): each takes its own camera's position.
        for (addCameraDialog* dialog : findChildren<addCameraDialog*>())
            if (!dialog->isEdit() && dialog->isVisible())
                dialog->updateLonLat(event);
        break;
    case event::PICTURE_SAVED: {
        const QString url = event.value("url").toString();
        state->setText(QStringLiteral("拍照回传:") + url);
        // Pictures whose path lacks "RGB" change the status text but add no output row. The row
        // stores the folder, so "/data/a/RGB_1.jpg" is recorded as "/data/a".
        if (url.contains(QLatin1String("RGB"))) {
            const QString folder = url.left(url.lastIndexOf('/'));
            const QString camera = event.value("cameraNO").toString();
            // Pictures from a camera that is not selected are recorded only while the hub is
            // capturing with all cameras.
            if ((hub() && hub()->m_bAllCameraCapture) || camera == m_strCurrentSn)
                addOutputRetIntoTable(camera, folder);
        }
        break;
    }
    case event::CAMERA_OFFLINE:
        if (m_pGisWidget)
            m_pGisWidget->setMarkerState(event.value(key::sn).toString(), 0, 0);
        m_pStateWidget->setClientState(event);
        break;
    case event::SHOT: {
        // The button and timer are dealt with before the message box opens. The box keeps the
        // event loop running, so a timer still active could expire behind it although the camera
        // has already answered.
        m_photo->setEnabled(true);
        if (m_pCheckShotTimer->isActive())
            m_pCheckShotTimer->stop();
        qDebug() << "slotOnServerEventMessages m_pCheckShotTimer stop>>>" << m_pCheckShotTimer;
        const int data = event.value(key::data).toInt();
        infoBox(this, QStringLiteral("拍照"),
                data == 1 ? QStringLiteral("拍照命令已发送成功！") : QStringLiteral("拍照异常:%1").arg(data));
        break;
    }
    case event::EXPOSURE_MODE_CHANGED:
        infoBox(this, QStringLiteral("曝光模式设置"),
                QStringLiteral("曝光模式设置异常:%1").arg(event.value(key::data).toInt()));
        break;
    case event::EXPOSURE_REFUSED:
        infoBox(this, QStringLiteral("曝光设置"),
                QStringLiteral("手动曝光积分时间和积分增益设置异常:%1").arg(event.value(key::data).toInt()));
        break;
    case event::PICTURE_PASS_FAILED:
        // During exit a modal box would hold up the shutdown until someone dismissed it, so this
        // failure is then left unreported.
        if (!m_bExiting)
            infoBox(this, QStringLiteral("图像回传设置"),
                    QStringLiteral("图像回传设置异常:%1").arg(event.value(key::data).toInt()));
        break;
    // The window had assumed the switch would work, so everything startPlayVideo changed is taken
    // back: stream, icon, caption, play state and both buttons.
    case event::VIDEO_SWITCH_FAILED:
        infoBox(this, QStringLiteral("视频预览"), QStringLiteral("视频预览/关闭异常:%1").arg(event.value(key::data).toInt()));
        m_pVideoWidget->stopVideo();
        resetPlayView();
        m_play->setEnabled(true);
        m_photo->setEnabled(false);
        break;
    case event::UPLOAD_FINISHED_COUNT:
        if (m_pCameraSetWidget)
            m_pCameraSetWidget->maintainWidget()->setUploadFinishedCount(event.value("all").toInt());
        break;
    case event::TRANSFER_PROGRESS:
        showTransferProgress(event);
        break;
    case event::VIDEO_SWITCH_DONE:
        // While the video connection is awaited the button stays off; the
        // wait's end turns it on.
        m_play->setEnabled(!m_bWaitingVideoSocket);
        break;
    default:
        break;
    }
}

// Resets only the icon, caption and play state. It neither stops the stream nor clears
// m_strPlaySn, so callers stop the video themselves, and playStopAction can still tell afterwards
// which camera was playing.
void MainWindow::resetPlayView()
{
    m_play->setIcon(QIcon(":/img/public/run.png"));
    if (auto* l = findChild<QLabel*>("label_4"))
        l->setText(QStringLiteral("当前播放:"));
    m_iPlayState = 0;
}

void MainWindow::addOutputRetIntoTable(const QString& sn, const QString& path)
{
    if (!m_pSqlDriver)
        return;
    QMutexLocker l(&m_outputMutex);
    // The values are bound to placeholders, so quotes in a path cannot break the statement. New
    // rows carry RunTag 0, and deleteOutputRecords removes only those tagged 1, so a folder just
    // recorded survives that clean-up.
    const QVariantMap r = m_pSqlDriver->execSql(
        "insert into CAMERA_OUTPUT_T (CamSN, OutputPath, RunTag) values (?, ?, ?);", {sn, path, "0"});
    if (succeeded(r))
        qDebug() << "addOutputRetIntoTable ok";
    else
        qWarning() << "addOutputRetIntoTable failed" << sn << path;
}

void MainWindow::deleteOutputRecords()
{
    if (!m_pSqlDriver)
        return;
    QMutexLocker l(&m_outputMutex);
    const QVariantMap r = m_pSqlDriver->execSql("delete from CAMERA_OUTPUT_T where RunTag='1';");
    if (succeeded(r))
        qDebug() << "delOutputPathRecord" << r.value("data").toList().size();
}

void MainWindow::getSavePathInDB(QString& path)
{
    if (!m_pSqlDriver)
        return;
    QMutexLocker l(&m_outputMutex);
    const QVariantMap r = m_pSqlDriver->execSql("select SavePath from HIGHT_INFO_T;");
    const QVariantList rows = r.value("data").toList();
    // Only the first row counts. On a failed query or an empty table path keeps what the caller
    // put in.
    if (succeeded(r) && !rows.isEmpty())
        path = rows.first().toMap().value("SavePath").toString();
}

// Type 0 turns output off and leaves the last path in place; any other type turns it on and reads
// the save path afresh, so a path changed in the database takes effect here.
void MainWindow::outputSettings(int outputType)
{
    m_iOutputType = outputType;
    m_bOutputEnabled = outputType != 0;
    if (m_bOutputEnabled)
        getSavePathInDB(m_strOutputPath);
    qDebug() << "slotOnConfigOutputValueAndJudgeCondition" << outputType << m_bOutputEnabled;
}

// ---------------------------------------------------------------- camera actions

void MainWindow::photoAction()
{
    if (m_strCurrentSn.isEmpty()) {
        infoBox(this, QStringLiteral("拍照"), QStringLiteral("请先在\"监控状态\"下的列表单机选择在线相机，再点拍照按钮"));
        return;
    }
    if (batchRunning()) {
        refuseDuringBatch();
        return;
    }
    const int r = hub()->triggerCameraShot(m_strCurrentSn);
    qDebug() << "------getPicture-------" << r << m_pCheckShotTimer;
    // A result of 1 means the command did not reach a camera. Button and timer have not been
    // touched yet, so the user can simply try again.
    if (r == 1) {
        infoBox(this, QStringLiteral("拍照"), QStringLiteral("[%1]拍照失败，相机不在线或者相机SN号异常").arg(m_strCurrentName));
        return;
    }
    // Switched off to prevent a second command while this one is pending. The SHOT event turns it
    // on again and stops the timer, which limits the wait to 6 seconds.
    m_photo->setEnabled(false);
    m_pCheckShotTimer->start(6000);
}

void MainWindow::greyShotAction()
{
    if (batchRunning()) {
        refuseDuringBatch();
        return;
    }
    if (m_strCurrentSn.isEmpty()) {
        infoBox(this, QStringLiteral("灰板拍照"), QStringLiteral("请先在\"监控状态\"下的列表单机选择在线相机，再点灰板拍照按钮"));
        return;
    }
    MyMessageBox ask(QStringLiteral("灰板拍照"), QStringLiteral("请注意当前的天气状况是否适合灰板拍照"), 0, this);
    // Anything but an explicit confirmation ends here, before the time is noted, so a cancelled
    // request does not start the three-minute interval.
    if (ask.exec() != 1)
        return;
    const QString format = QStringLiteral("yyyy-MM-dd-hh-mm-ss");
    const QString now = QDateTime::currentDateTime().toString(format);
    if (!m_strLastGreyShotTime.isEmpty()) {
        // The absolute difference keeps the check working when the clock has been set back. With a
        // last shot at 10:00:00, a try at 10:02:59 (179) or 10:03:00 (180) is refused, and one at
        // 10:03:01 (181) goes through.
        const qint64 d = std::llabs(QDateTime::fromString(now, format).toSecsSinceEpoch()
                                    - QDateTime::fromString(m_strLastGreyShotTime, format).toSecsSinceEpoch());
        if (d <= 180) {
            infoBox(this, QStringLiteral("灰板拍照"), QStringLiteral("两次灰板拍照的时间间隔不能少于3分钟！"));
            return;
        }
    }
    // Noted before the command is sent, so an attempt the camera does not take also starts the
    // interval.
    m_strLastGreyShotTime = now;
    m_grey->setEnabled(false);
    m_photo->setEnabled(false);
    const int r = hub()->getGreyPicture(m_strCurrentSn, 1);
    qDebug() << "------getPicture-------" << r;
    // No status event will follow a command that failed, so the buttons are given back here. After
    // a successful one they wait for the GREY_BOARD event with status 6.
    if (r == 1) {
        infoBox(this, QStringLiteral("灰板拍照"), QStringLiteral("[%1]灰板拍照失败，相机不在线或者相机SN号异常").arg(m_strCurrentName));
        m_grey->setEnabled(true);
        m_photo->setEnabled(true);
    }
}

// One button, three outcomes. With nothing playing it starts the selected camera. If the selected
// camera is playing, it stops. If camera A plays while B is selected, A is stopped and B started
// in the same click, which matches the run icon selectCamera shows for B.
void MainWindow::playStopAction()
{
    if (m_strCurrentSn.isEmpty()) {
        infoBox(this, QStringLiteral("视频播放"), QStringLiteral("请先在\"监控状态\"下的列表单机选择在线相机，再点播放按钮"));
        return;
    }
    if (batchRunning()) {
        refuseDuringBatch();
        return;
    }
    if (m_iPlayState == 0) {
        startPlayVideo(m_pVideoModeButton->state());
        return;
    }
    resetPlayView();
    // The exposure page belongs to the camera being stopped, so it is closed and its button reset
    // before another camera can take over.
    m_pExposureSetWidget->hide();
    m_pAEButton->setState(0);
    m_play->setEnabled(false);
    m_photo->setEnabled(false);
    QString url;
    // Mode 0 switches the camera's video off. The url argument is required by the call, but its
    // content is not used when stopping.
    hub()->play_video(m_strPlaySn, 0, url, 0);
    m_pVideoWidget->stopVideo();
    if (m_strPlaySn == m_strCurrentSn)
        m_strPlaySn.clear();
    else
        startPlayVideo(m_pVideoModeButton->state());
}

void MainWindow::startPlayVideo(int videoMode)
{
    CMyServer* h = hub();
    // A second start during the wait would clear the pending URL and set up another waiter for the
    // same connection, so it is ignored.
    if (!h || m_bWaitingVideoSocket)
        return;
    m_strPendingUrl.clear();
    // Returns 2 for a camera in low-power mode and 1 for a failed start; with other values the
    // start goes on. The URL filled in here is needed later by finishPlayStart if the station has
    // no public address.
    const int r = h->play_video(m_strCurrentSn, videoModeCode(videoMode), m_strPendingUrl, 0);
    m_play->setEnabled(false);
    m_photo->setEnabled(true);
    if (r == 2 || r == 1) {
        m_play->setEnabled(true);
        m_photo->setEnabled(false);
        infoBox(this, QStringLiteral("视频播放"),
                r == 2 ? QStringLiteral("相机'%1'在低功率模式下无法播放视频，请先切换为全功率，再播放").arg(m_strCurrentName)
                       : QStringLiteral("播放失败,请检查相机是否在线"));
        return;
    }
    m_play->setIcon(QIcon(":/img/public/stop.png"));
    if (auto* l = findChild<QLabel*>("label_4"))
        l->setText(QStringLiteral("当前播放:") + m_strCurrentName);
    m_videoSize = m_pVideoWidget->size();
    // Fixing the widget at its present size stops the layout from resizing it once pictures
    // arrive.
    m_pVideoWidget->setFixedSize(m_videoSize);
    qDebug() << "Public::shared()->m_pServer->getVideoSocket ";
    // Without a public address the stream is opened by URL, so there is no incoming connection to
    // wait for.
    if (h->m_NetIP[0] == '\0') {
        finishPlayStart(nullptr);
        return;
    }
    // The camera may have connected before this point, in which case no further ready signal need
    // come, so the stored socket is checked before waiting.
    if (int* socket = h->videoSocketReady()) {
        finishPlayStart(socket);
        return;
    }
    // The camera's video connection is awaited without blocking the window:
    // the hub tells when its accept thread stored one, or 6 s pass.
    m_bWaitingVideoSocket = true;
    // The waiter is the context object of both the signal and the timer, so deleting it cancels
    // whichever has not fired. As a child of the window it also goes when the window does, and the
    // lambda cannot then run on a destroyed window.
    auto* waiter = new QObject(this);
    auto done = [this, waiter, h] {
        // Signal and timer may both arrive, because deleteLater takes effect only once control is
        // back in the event loop. The flag lets the first one through and turns the second away.
        if (!m_bWaitingVideoSocket)
            return;
        m_bWaitingVideoSocket = false;
        waiter->deleteLater();
        // The socket is asked for again instead of being assumed: after a time-out the answer is
        // null, and finishPlayStart then reports the failure.
        finishPlayStart(h->videoSocketReady());
    };
    connect(h, &CMyServer::signalVideoSocketReady, waiter, done);
    QTimer::singleShot(6010, waiter, done);
}

void MainWindow::finishPlayStart(int* socket)
{
    CMyServer* h = hub();
    m_play->setEnabled(true);
    if (socket) {
        qDebug() << "Public::shared()->m_pServer->getVideoSocket " << *socket;
        m_pVideoWidget->playVideo(socket);
    } else if (h && h->m_NetIP[0] != '\0') {
        // A public address but no socket means the camera's connection did not arrive. Returning
        // here leaves m_iPlayState and m_strPlaySn unset, so the next click on play is a fresh
        // start.
        m_play->setIcon(QIcon(":/img/public/run.png"));
        m_photo->setEnabled(false);
        infoBox(this, QStringLiteral("视频播放"), QStringLiteral("相机'%1'视频播放异常").arg(m_strCurrentName));
        return;
    } else {
        qDebug() << "Public::shared()->m_pServer->getVideoSocket null";
        m_pVideoWidget->playVideo(m_strPendingUrl);
    }
    m_iPlayState = 1;
    m_strPlaySn = m_strCurrentSn;
}

// Sends the new mode to the camera that is playing, which need not be the selected one. Before the
// first playback there is no such camera and the choice simply waits in the button, where
// startPlayVideo's callers read it.
void MainWindow::videoModeChanged(int state)
{
    qDebug() << "CustomButton state:" << state;
    if (batchRunning()) {
        refuseDuringBatch();
        return;
    }
    if (m_strPlaySn.isEmpty())
        return;
    QString url;
    hub()->play_video(m_strPlaySn, videoModeCode(state), url, 0);
    // Whether exposure values can be edited depends on the video mode, so a page already open has
    // to follow the change.
    if (m_pExposureSetWidget->isVisible())
        m_pExposureSetWidget->setEditEnabled(state);
}

void MainWindow::aeChanged(int a)
{
    qDebug() << "pAE state:" << a << m_strCurrentSn;
    if (batchRunning()) {
        refuseDuringBatch();
        return;
    }
    if (m_strPlaySn.isEmpty())
        return;
    CMyServer* h = hub();
    CameraCatalogRecord r;
    if (a == 1) {
        // The page is built from the catalogue's channel list, so it stays closed for a camera
        // that is not in the catalogue or has no channels.
        if (h->cameraRecord(m_strPlaySn, &r) && r.channelCount > 0) {
            m_pExposureSetWidget->setFixedWidth(m_widget4->width());
            m_pExposureSetWidget->updateExposureInfo(
                m_strPlaySn, r.channelCount, {r.channel1, r.channel2, r.channel3, r.channel4, r.channel5, r.channel6});
            m_pExposureSetWidget->setEditEnabled(m_pVideoModeButton->state());
            m_pExposureSetWidget->show();
        }
    } else {
        m_pExposureSetWidget->hide();
        m_pExposureSetWidget->resetExposureValues();
    }
    // Sent for both states, and also when the page could not be shown, so the camera follows the
    // button in any case.
    h->setCameraExposureConfig(m_strPlaySn, a);
}

void MainWindow::swapMapAndVideo()
{
    qDebug() << "video widget DoubleClicked!";
    // Without a running stream there is nothing to enlarge, so the double-click is ignored.
    if (m_iPlayState != 1)
        return;
    // The map's size is read before anything moves, because the video is about to take the map's
    // place and changing the parent would alter it.
    m_videoSize = m_pGisWidget->size();
    if (m_iVideoInTab == 1) {
        m_pVideoWidget->setFixedSize(m_videoSize);
        // removeTab takes the page out without deleting it, so both widgets live on and can be
        // placed elsewhere.
        m_tabWidget->removeTab(0);
        m_tabWidget->insertTab(0, m_pGisWidget, QStringLiteral("地图"));
        m_tabWidget->setCurrentIndex(0);
        m_videoLayout->addWidget(m_pVideoWidget);
        // A widget moved to another parent is hidden by Qt, so it has to be shown explicitly; the
        // same goes for the map in the other branch.
        m_pVideoWidget->show();
        m_iVideoInTab = 0;
    } else {
        // The video is made slightly smaller than the map was: a map of 800 by 600 gives a video
        // of 795 by 550.
        m_pVideoWidget->setFixedSize(m_videoSize.width() - 5, m_videoSize.height() - 50);
        m_videoLayout->removeWidget(m_pVideoWidget);
        m_tabWidget->removeTab(0);
        m_videoLayout->addWidget(m_pGisWidget);
        m_pGisWidget->show();
        m_tabWidget->insertTab(0, m_pVideoWidget, QStringLiteral("视频"));
        m_tabWidget->setCurrentIndex(0);
        m_iVideoInTab = 1;
    }
}

// ---------------------------------------------------------------- camera list, map and dialog

void MainWindow::selectCamera(const QVariantMap& info)
{
    const QString sn = info.value("sn").toString();
    m_strCurrentSn = sn;
    m_strCurrentName = info.value("name").toString();
    // Going through text accepts coordinates stored as strings or as numbers; text that is not a
    // number becomes 0.
    const double lon = info.value("lon").toString().toDouble(), lat = info.value("lat").toString().toDouble();
    m_strCurrentLonLat = QStringLiteral("%1°E,%2°N").arg(g6(lon), g6(lat));
    CMyServer* h = hub();
    if (!h)
        return;
    h->setCurrentCamera(sn, m_strCurrentName, info.value("place").toString());
    h->clearCameraDetailPlay();
    h->queryCameraDetailInfo(sn);
    // The stop icon appears only if the newly selected camera is the one playing. For another
    // camera the button shows run, although the old stream continues until it is clicked.
    if (m_iPlayState == 1)
        m_play->setIcon(QIcon(m_strPlaySn == sn ? ":/img/public/stop.png" : ":/img/public/run.png"));
    // An entry without a "type" also reads as 0 and so centres the map. Note the order: longitude
    // comes first here, while addCameraMarker takes latitude first.
    if (info.value("type").toInt() == 0 && m_pGisWidget) {
        m_pGisWidget->setMarkerCenter(QStringLiteral("%1,%2").arg(g6(lon), g6(lat)));
        updateGisState(sn);
    }
}

// Returns -1 when there is no hub or no catalogue entry, which callers treat like an offline
// camera.
int MainWindow::getCameraStateInCatalog(const QString& sn)
{
    CameraCatalogRecord r;
    return hub() && hub()->cameraRecord(sn, &r) ? r.onLine : -1;
}

void MainWindow::updateGisState(const QString& sn)
{
    const int s = getCameraStateInCatalog(sn);
    qDebug() << "updateGisState checkState:" << s;
    // As used in this file, marker states 1 and 3 are the selected camera offline and online, 0
    // and 2 the same for unselected ones. An unknown camera (-1) is drawn as offline; a catalogue
    // state above 3 leaves the marker as it was.
    if (s <= 0)
        m_pGisWidget->setMarkerState(sn, 1, 0);
    else if (s <= 3)
        m_pGisWidget->setMarkerState(sn, 3, 0);
    // The other markers are redrawn as well, since the previously selected one would otherwise
    // still look selected.
    for (const QString& other : hub()->cameraSerials())
        if (other != sn)
            m_pGisWidget->setMarkerState(other, getCameraStateInCatalog(other) == 1 ? 2 : 0, 0);
}

void MainWindow::placeCameraMarkers()
{
    if (!m_pSqlDriver || !m_pGisWidget)
        return;
    const QVariantMap r = m_pSqlDriver->execSql("select CamSN,CamName,CamLon,CamLat from CAMERA_INFO_T;");
    for (const QVariant& v : r.value("data").toList()) {
        const QVariantMap row = v.toMap();
        // Markers start as offline and unselected; the reply and offline events correct them
        // later.
        m_pGisWidget->addCameraMarker(row.value("CamLat").toDouble(), row.value("CamLon").toDouble(),
                                      row.value("CamName").toString(), row.value("CamSN").toString(), 0);
    }
}

void MainWindow::popupForMarker(const QString& snXY)
{
    const QStringList parts = snXY.split(',');
    if (parts.size() < 3) {
        if (m_pMarkerInfoWidget) {
            // The pointer is cleared at once because handleServerEvent casts it on every event and
            // would otherwise use a deleted widget.
            m_pMarkerInfoWidget->close();
            delete m_pMarkerInfoWidget;
            m_pMarkerInfoWidget = nullptr;
        }
        return;
    }
    auto* popup = qobject_cast<CameraMarkerInfoWidget*>(m_pMarkerInfoWidget);
    if (!popup) {
        popup = new CameraMarkerInfoWidget(nullptr);
        m_pMarkerInfoWidget = popup;
    }
    const QString sn = parts[0];
    // The offset puts the pop-up beside the marker: "A1,300,400" places it at x 320, y 300.
    popup->move(parts[1].toInt() + 20, parts[2].toInt() - 100);
    // For an online camera the title is only a placeholder until WORK_MODE and TIMED_TASK events
    // bring the details.
    if (hub() && hub()->getCameraLineState(sn) == 1)
        popup->setTitle(QStringLiteral("正在获取相机详情……"));
    else
        popup->setTitle(QStringLiteral("相机名称：") + sn + "\r\n" + QStringLiteral("不在线"));
    popup->show();
    if (m_pStateWidget)
        m_pStateWidget->setRowSelected(sn);
}

QVariantMap MainWindow::localNetwork()
{
    // Sixteen bytes hold the longest dotted IPv4 text, 15 characters, and its terminator. Zeroing
    // them makes the addresses come out empty, not random, when the database is not open.
    char localIp[16] = {}, netIp[16] = {};
    int port = 0, filePort = 0, mediaPort = 0;
    if (hub() && hub()->getLocalDb())
        load_local_info(hub()->getLocalDb(), localIp, netIp, &port, &filePort, &mediaPort);
    const QString net = QString::fromUtf8(netIp);
    return {{"localIp", QString::fromUtf8(localIp)}, {"netIp", net}, {"port", port}, {"filePort", filePort},
            {"mediaPort", mediaPort}, {"stationIp", net.isEmpty() ? QString::fromUtf8(localIp) : net}};
}

void MainWindow::openAddDialog(const QVariantMap& form)
{
    auto* dialog = new addCameraDialog(Public::shared()->userPower(), this);
    dialog->setCameraInfo(form);
    if (!form.value("isEdit").toBool() && hub()) {
        const QString sn = form.value("sn").toString();
        hub()->queryCameraLonLat(sn);
        // A camera's first status can reach the window before the hub has
        // registered its connection, and the query then reaches no camera:
        // ask again each second while the dialog still shows no position.
        auto* retry = new QTimer(dialog);
        // The counter must outlive this call's stack use inside the lambda and be shared by its
        // copies, hence the shared pointer.
        auto tries = std::make_shared<int>(0);
        connect(retry, &QTimer::timeout, dialog, [dialog, retry, tries, sn] {
            // Ticks 1 to 10 may each send a query and the eleventh stops the timer, so with the
            // one above a camera is asked at most eleven times. A position field that no longer
            // reads "0" ends it sooner, whether the camera or the user filled it.
            if (++*tries > 10 || dialog->lineEdit_5->text() != QLatin1String("0") || !dialog->isVisible())
                retry->stop();
            else if (hub())
                hub()->queryCameraLonLat(sn);
        });
        retry->start(1000);
    }
    // exec() runs its own event loop, which is what lets the retry timer and the POSITION events
    // reach the dialog while this call is blocked.
    dialog->exec();
    dialog->deleteLater();
}

// An unknown serial or a missing database gives an empty map, from which addUnregisteredCamera
// falls back to an empty name and coordinates of 0.
QVariantMap MainWindow::getCameraLocationInfo(const QString& sn)
{
    QVariantMap out;
    if (!m_pSqlDriver)
        return out;
    const QVariantMap r = m_pSqlDriver->execSql(
        "select CamName,CamPlace,CamLon,CamLat from CAMERA_INFO_T where CamSN=?;", {sn});
    for (const QVariant& v : r.value("data").toList()) {
        const QVariantMap row = v.toMap();
        for (const char* c : {"CamName", "CamPlace", "CamLon", "CamLat"})
            out.insert(c, row.value(c));
    }
    return out;
}

void MainWindow::showAddClientDialog(const QStringList& listedSns)
{
    const QVariantMap net = localNetwork();
    QString sn, ip;
    // The hub fills in sn and ip. An empty serial is treated like no camera at all, since the
    // record is keyed by it.
    if (!hub() || !hub()->returnAndCorrectCameraIpAndDeviceNo(sn, ip, listedSns) || sn.isEmpty()) {
        infoBox(this, QStringLiteral("提示"), QStringLiteral("当前连接中没有新的终端!"));
        return;
    }
    // This path starts from a button and not from a camera event, so type and socketID have no
    // value to take over and are set to -1.
    openAddDialog({{"ip", ip}, {"sn", sn}, {"name", QString()}, {"lon", 0.0}, {"lat", 0.0}, {"place", QString()},
                   {"localIp", net.value("stationIp")}, {"port", net.value("port")},
                   {"filePort", net.value("filePort")}, {"mediaPort", net.value("mediaPort")}, {"type", -1},
                   {"socketID", -1}, {"isEdit", false}});
}

void MainWindow::addUnregisteredCamera(const QVariantMap& event)
{
    const QString sn = event.value(key::sn).toString();
    // A location row still in the database is reused, so the user need not type the name and place
    // again.
    const QVariantMap loc = getCameraLocationInfo(sn);
    const QVariantMap net = localNetwork();
    openAddDialog({{"ip", event.value(key::ip)}, {"sn", sn}, {"name", loc.value("CamName").toString()},
                   {"lon", loc.value("CamLon", 0.0).toDouble()}, {"lat", loc.value("CamLat", 0.0).toDouble()},
                   {"place", loc.value("CamPlace").toString()}, {"localIp", event.value(key::localIp)},
                   {"port", net.value("port")}, {"filePort", net.value("filePort")},
                   {"mediaPort", net.value("mediaPort")}, {"type", event.value("type").toInt()},
                   {"socketID", event.value(key::descriptor).toInt()}, {"isEdit", false}});
}

void MainWindow::editClient(const QString& sn, const QString&)
{
    if (!m_pSqlDriver)
        return;
    const QVariantMap r = m_pSqlDriver->execSql(
        "select CamName,Camtype,CamIP,CamPlace,CamLon,CamLat from CAMERA_INFO_T where CamSN=?;", {sn});
    const QVariantList rows = r.value("data").toList();
    // No row or several rows give no single record to edit, so the dialog is not opened.
    if (!succeeded(r) || rows.size() != 1)
        return;
    const QVariantMap row = rows.first().toMap();
    const QVariantMap net = localNetwork();
    // With isEdit true the dialog skips the position queries, and addClient later updates the row
    // instead of inserting one. A null Camtype becomes -1, because toInt would turn it into the
    // valid-looking type 0.
    openAddDialog({{"ip", row.value("CamIP")}, {"sn", sn}, {"name", row.value("CamName")},
                   {"lon", row.value("CamLon").toDouble()}, {"lat", row.value("CamLat").toDouble()},
                   {"place", row.value("CamPlace")}, {"localIp", net.value("stationIp")}, {"port", net.value("port")},
                   {"filePort", net.value("filePort")}, {"mediaPort", net.value("mediaPort")},
                   {"type", row.value("Camtype").isNull() ? -1 : row.value("Camtype").toInt()}, {"socketID", -1},
                   {"isEdit", true}});
}

int MainWindow::addClient(QVariantMap info)
{
    qDebug() << "===update 0 cam===addClient" << info;
    CMyServer* h = hub();
    if (!h)
        return -5;
    // Insert or update follows the dialog's own record, not a flag a new
    // camera's dialog may have changed meanwhile.
    h->m_isEdit = info.value("isEdit").toBool() ? 1 : 0;
    int updated = 0;
    const int r = h->doAddClient(info, &updated);
    if (r != 0)
        return r;
    QVariantMap saved = info;
    // The saved record is dressed as an event so the state page takes it through the same entry as
    // the hub's own messages.
    saved[key::eventType] = event::CAMERA_SAVED;
    m_pStateWidget->setClientState(saved);
    if (m_pGisWidget) {
        const QString sn = info.value("sn").toString();
        // The old marker goes first, so that an edited camera with new coordinates does not remain
        // at its former place too.
        m_pGisWidget->deleteMarker(sn);
        m_pGisWidget->addCameraMarker(info.value("lat").toString().toDouble(), info.value("lon").toString().toDouble(),
                                      info.value("name").toString(), sn,
                                      info.value(key::descriptor).toInt() > 0 ? 3 : 1);
    }
    return 0;
}

void MainWindow::releaseClientItem(const QString& sn)
{
    CMyServer* h = hub();
    if (!h)
        return;
    // The stream has to end before the hub lets go of the camera, while the stop command can still
    // be sent to it.
    if (sn == m_strPlaySn && m_iPlayState == 1) {
        QString url;
        h->play_video(sn, 0, url, 1);
        m_pVideoWidget->stopVideo();
        resetPlayView();
        m_pExposureSetWidget->hide();
        m_pAEButton->setState(0);
    }
    h->removeDeviceHash(sn, 0);
}

bool MainWindow::doRemoveClientItem(const QString& sn, const QString&, bool deleteRows)
{
    if (m_pGisWidget)
        m_pGisWidget->deleteMarker(sn);
    if (deleteRows && m_pSqlDriver) {
        bool ok = true;
        for (const char* table : {"CAMERA_INFO_T", "CAMERA_LOCAL_INFO_T", "CAMERA_IMAGEREGISTRATION_T"})
            ok = succeeded(m_pSqlDriver->execSql(QStringLiteral("delete from %1 where CamSN=?;").arg(table), {sn})) && ok;
        qDebug() << "doRemoveClientItem delete db table" << ok;
        if (!ok)
            infoBox(this, QStringLiteral("删除终端"), QStringLiteral("终端记录从数据库删除失败！"));
    }
    return true;
}

void MainWindow::queryCameraSoftwareVersion(int descriptor)
{
    if (hub())
        hub()->querySoftwareVersion(descriptor);
}

void MainWindow::deleteMarkerFrom(const QVariantMap& marks)
{
    if (m_pGisWidget)
        m_pGisWidget->deleteMarker(marks.value("id").toString());
}
