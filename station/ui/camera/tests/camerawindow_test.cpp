// The camera pages in the real station, in this process: the real start-up
// with its QML login typed in, simulated cameras on loopback (one stored
// camera never connects), and the operator's camera tasks driven on the real
// widgets. What the cameras receive is checked frame by frame.
#include "addcameradialog.h"
#include "cameraconfigurewidget.h"
#include "cameramarkerinfowidget.h"
#include "camerasetwidget.h"
#include "customcontrols.h"
#include "gis_widget.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "public.h"
#include "screenboxes.h"
#include "simcamera.h"
#include "skylookhub/cameracatalogrecord.h"
#include "skylookhub/cmyserver.h"
#include "skylooklink/linkconfig.h"
#include "skylookmain.h"
#include "skylookstation.h"
#include "statewidget.h"
#include "testsupport.h"
#include "tests/typelogin.h"
#include "videowidget.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWidget>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

using suitetest::waitUntil;

namespace {

const char* kPassword = "Tr1al-pass";

QString sql(const QString& db, const QString& query)
{
    QString out;
    SkylookStation::run("sqlite3", {db, query}, &out);
    return out;
}

template <class W>
W* visible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Commands with a payload; queries carry the single byte 0xFF.
QList<QByteArray> commands(const SimCamera& cam, quint8 code)
{
    QList<QByteArray> out;
    for (const sim::Frame& f : cam.receivedWithCode(code))
        if (f.payload != QByteArray(1, char(0xFF)))
            out << f.payload;
    return out;
}

int count(const SimCamera& cam, quint8 code) { return commands(cam, code).size(); }

quint64 u64At(const QByteArray& p, int offset) { return qFromLittleEndian<quint64>(p.constData() + offset); }
quint32 u32At(const QByteArray& p, int offset) { return qFromLittleEndian<quint32>(p.constData() + offset); }

quint64 number(const QDateTime& t)
{
    return quint64(t.date().year()) * 10000000000ULL + quint64(t.date().month()) * 100000000ULL
        + quint64(t.date().day()) * 1000000ULL + quint64(t.time().hour()) * 10000ULL + quint64(t.time().minute()) * 100ULL;
}

// Runs `act` once a visible add/edit dialog is up, then keeps the test going.
void whenDialog(std::function<void(addCameraDialog*)> act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        if (auto* d = visible<addCameraDialog>())
            act(d);
        else
            QTimer::singleShot(50, *poll);
    };
    QTimer::singleShot(50, *poll);
}

} // namespace

TEST(CameraWindow, ListMapDialogConfigurationAndCards)
{
    SkylookStation station("station", QString::fromLatin1(kPassword)); // its database; the program runs here
    ASSERT_TRUE(station.makeDatabase({{"SKY00000001", "north field", "127.0.0.1", "plot A", 116.3, 39.9},
                                      {"SKY00000002", "south field", "127.0.0.2", "plot B", 116.4, 39.8},
                                      {"SKY00000003", "west field", "127.0.0.3", "plot C", 0, 39.7}}));
    const QString base = station.base;
    const QString db = base + "/VXQData.db";
    const quint16 cmdPort = station.cmdPort;
    ASSERT_EQ(sql(db, "select count(*) from CAMERA_INFO_T;"), "3");
    // A public address: live video comes over the camera's own connection to the media port.
    sql(db, "update LOCAL_INFO_T set NetIP='127.0.0.1';");

    qputenv("SKYLOOK_HOME", base.toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + "/userconfig").toUtf8());
    LinkConfig::setCrcSeed(LinkConfig::kDefaultCrcSeed);
    // Every box is answered "确定" on the screen, but Apply's confirmation
    // when the test cancels it.
    bool cancelApply = false;
    screenboxes::Clicker screen;
    screen.answerByLabel([&](const QString&, const QString& text) {
        const bool apply = text.startsWith(QString::fromUtf8("是否要将本页面的配置应用于本终端相机"));
        return apply && cancelApply ? QStringLiteral("取消") : QStringLiteral("确定");
    });
    auto boxes = [&] { return screen.titledTexts(); };

    std::unique_ptr<SimCamera> north, south, east;
    QString failure;
    bool driven = false;
    auto check = [&](bool ok, const QString& what) {
        if (!ok)
            failure += what + "\n";
        return ok;
    };

    std::function<void()> login = [&] {
        auto* dialog = visible<LoginDialog>();
        if (!dialog || !dialog->quickWidget()->rootObject()) {
            QTimer::singleShot(100, login);
            return;
        }
        QString why;
        if (!typeLoginPassword(dialog, QString::fromLatin1(kPassword), &why)) {
            failure += why + "\n";
            QCoreApplication::exit(98);
        }
    };

    std::function<void()> drive = [&] {
        auto* window = visible<MainWindow>();
        if (!window) {
            QTimer::singleShot(100, drive);
            return;
        }
        CMyServer* hub = Public::shared()->m_pServer;
        stateWidget* list = window->statePage();
        Gis_Widget* map = window->gisPage();

        // The list is filled from the camera table, last stored on top, "+" last.
        check(list->clientSns() == QStringList({"SKY00000003", "SKY00000002", "SKY00000001"}), "list order");
        check(list->clientRow("SKY00000003").value("position").toString() == "--", "unknown position");

        north = std::make_unique<SimCamera>("SKY00000001", LinkConfig::kDefaultCrcSeed);
        south = std::make_unique<SimCamera>("SKY00000002", LinkConfig::kDefaultCrcSeed);
        north->temperature = 2534;
        north->powerMode = 0;
        south->powerMode = 0;
        south->socket()->bind(QHostAddress("127.0.0.2")); // the address the station has stored for it
        for (SimCamera* cam : {north.get(), south.get()}) {
            cam->connectTo(QHostAddress::LocalHost, cmdPort);
            cam->startHeartbeat(300);
        }
        check(waitUntil([&] {
                  return list->clientRow("SKY00000001").value("online").toBool()
                      && list->clientRow("SKY00000002").value("online").toBool();
              }, 10000), "cameras online in the list");
        const QVariantMap row = list->clientRow("SKY00000001");
        check(row.value("temperature").toString() == QString::fromUtf8("25.34℃"), "temperature " + row.value("temperature").toString());
        check(!list->clientRow("SKY00000003").value("online").toBool(), "offline camera stays red");
        check(waitUntil([&] { return map->markers().size() == 3; }, 20000), "markers after the map loaded");
        check(waitUntil([&] { return map->markerState("SKY00000001") == 2; }, 5000), "online marker");

        // Two cameras the station does not know connect at once: an add
        // dialog opens for each (the later over the earlier) with its serial
        // number, and each takes its own camera's position from its reply,
        // which comes only once both are open.
        east = std::make_unique<SimCamera>("SKY00000009", LinkConfig::kDefaultCrcSeed);
        east->lon = 1212345600;
        east->lat = 311234500;
        auto other = std::make_unique<SimCamera>("SKY00000008", LinkConfig::kDefaultCrcSeed);
        other->lon = 1203456700;
        other->lat = 301234500;
        other->socket()->bind(QHostAddress("127.0.0.8"));
        for (SimCamera* cam : {east.get(), other.get()})
            cam->unanswered = {0x08};
        bool added = false;
        auto bothOpen = std::make_shared<std::function<void()>>();
        *bothOpen = [&, bothOpen] {
            addCameraDialog *mine = nullptr, *theirs = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<addCameraDialog*>(w); d && d->isVisible())
                    (d->lineEdit_3->text() == "SKY00000009" ? mine : theirs) = d;
            if (!mine || !theirs) {
                QTimer::singleShot(50, *bothOpen);
                return;
            }
            check(theirs->lineEdit_3->text() == "SKY00000008", "dialog serial " + theirs->lineEdit_3->text());
            for (SimCamera* cam : {east.get(), other.get()})
                cam->unanswered.clear();
            check(waitUntil([&] {
                      return mine->lineEdit_5->text() == "121.23456" && theirs->lineEdit_5->text() == "120.34567";
                  }, 5000),
                  "positions from the cameras " + mine->lineEdit_5->text() + " " + theirs->lineEdit_5->text());
            theirs->reject();
            mine->lineEdit_2->setText("127.0.0.9"); // the loopback address is the north camera's
            mine->lineEdit_4->setText("east field");
            mine->lineEdit_7->setText("plot E");
            mine->toolButton->click();
            added = !mine->isVisible();
        };
        QTimer::singleShot(50, *bothOpen);
        for (SimCamera* cam : {east.get(), other.get()}) {
            cam->connectTo(QHostAddress::LocalHost, cmdPort);
            cam->startHeartbeat(300);
        }
        check(waitUntil([&] { return added; }, 20000), "camera added");
        other->disconnectFromStation();
        check(sql(db, "select CamName||'|'||CamPlace||'|'||CamLon from CAMERA_INFO_T where CamSN='SKY00000009';")
                  == "east field|plot E|121.23456",
              "stored camera " + sql(db, "select CamName,CamLon from CAMERA_INFO_T where CamSN='SKY00000009';"));
        check(list->clientSns().first() == "SKY00000009" && map->markers().contains("SKY00000009"), "row and marker");

        // Editing to another camera's name is refused and leaves the marker;
        // a new-camera flag flipped meanwhile does not turn the edit into an insert.
        whenDialog([&](addCameraDialog* d) {
            d->lineEdit_4->setText("south field");
            d->toolButton->click();
            check(d->isVisible() && map->markers().contains("SKY00000009"), "refused edit keeps dialog and marker");
            d->lineEdit_4->setText("east plot");
            hub->m_isEdit = 0;
            d->toolButton->click();
        });
        list->slotOnClientDoubleClicked(0, 0);
        check(sql(db, "select count(*)||'|'||CamName from CAMERA_INFO_T where CamSN='SKY00000009';") == "1|east plot",
              "edited row " + sql(db, "select count(*) from CAMERA_INFO_T where CamSN='SKY00000009';"));
        check(list->clientRow("SKY00000009").value("name").toString() == "east plot", "list renamed");

        // Deleting asks, then removes row, marker and stored rows.
        qobject_cast<QToolButton*>(list->table()->cellWidget(0, 6))->click();
        check(!list->clientSns().contains("SKY00000009") && !map->markers().contains("SKY00000009"), "row and marker gone");
        check(sql(db, "select count(*) from CAMERA_INFO_T where CamSN='SKY00000009';") == "0", "stored rows gone");
        east->stopHeartbeat();
        east->disconnectFromStation();

        // The marker pop-up: a click opens it and selects the camera.
        window->onMarkerClicked("SKY00000002,100,200");
        auto* popup = qobject_cast<CameraMarkerInfoWidget*>(window->markerPopup());
        check(popup && popup->isVisible() && window->currentSn() == "SKY00000002", "pop-up and selection");
        window->onMarkerClicked("SKY00000003,100,200");
        check(popup->text() == QString::fromUtf8("相机名称：SKY00000003\r\n不在线"), "offline pop-up " + popup->text());
        window->onMarkerClicked("SKY00000003");
        check(!window->markerPopup(), "pop-up closed");

        // Configuration: a single timed task for the north camera.
        list->setRowSelected("SKY00000001");

        // Live video: play sends the network port switch with the mode code
        // (channel 0 with a public address: 3); the window stays live while it
        // waits for the camera's video connection, then plays over it. Stop
        // sends 0 and waits for the answer.
        QToolButton* play = window->toolButton("toolButton_4");
        QTest::qWait(500);
        north->clearReceived();
        play->click();
        check(waitUntil([&] { return !north->receivedWithCode(0x51).isEmpty(); }, 5000)
                  && north->receivedWithCode(0x51).first().payload == QByteArray(1, '\x03'),
              "play sends 0x51 with 3");
        QElapsedTimer lag;
        lag.start();
        QTest::qWait(300);
        check(lag.elapsed() < 1000 && window->playState() == 0 && !play->isEnabled(),
              QStringLiteral("window live while waiting: %1 ms, state %2, button %3")
                  .arg(lag.elapsed()).arg(window->playState()).arg(play->isEnabled()));
        QTcpSocket video;
        video.bind(QHostAddress("127.0.0.1"));
        video.connectToHost(QHostAddress::LocalHost, station.mediaPort);
        check(waitUntil([&] { return window->playState() == 1 && play->isEnabled(); }, 5000), "playing over the video connection");
        window->toolButton("toolButton_23")->click();
        check(waitUntil([&] { return boxes().contains(QString::fromUtf8("拍照|拍照命令已发送成功！")); }, 5000), "shot answered");
        play->click();
        check(waitUntil([&] { return north->receivedWithCode(0x51).size() == 2; }, 5000)
                  && north->receivedWithCode(0x51).last().payload == QByteArray(1, '\0'),
              "stop sends 0x51 with 0");
        check(window->playState() == 0 && waitUntil([&] { return play->isEnabled(); }, 5000), "stopped, answer re-enables play");
        // A renewal asked for while the camera has no video connection
        // returns at once and plays nothing.
        lag.restart();
        emit window->videoView()->signal_updateSocket();
        check(lag.elapsed() < 1000 && window->playState() == 0,
              QStringLiteral("renewal without a connection: %1 ms").arg(lag.elapsed()));
        // A second grey-board shot within three minutes is refused before anything is sent.
        QToolButton* grey = window->toolButton("toolButton_24");
        grey->click();
        check(waitUntil([&] { return !north->receivedWithCode(0x95).isEmpty(); }, 5000), "grey-board shot sent");
        grey->setEnabled(true); // as the camera's state 6 does
        grey->click();
        check(boxes().contains(QString::fromUtf8("灰板拍照|两次灰板拍照的时间间隔不能少于3分钟！"))
                  && north->receivedWithCode(0x95).size() == 1,
              "second grey-board shot refused");

        window->toolButton("toolButton_Set")->click();
        cameraConfigureWidget* page = window->cameraSetPage()->configureWidget();
        page->comboBox_captureMode->setCurrentText(QString::fromUtf8("定时触发"));
        page->slotOnConfigWorkMode(QString::fromUtf8("定时触发"));
        const QDateTime begin = QDateTime::currentDateTime().addSecs(3600), end = begin.addSecs(7200);
        page->dateTimeEdit_begin->setDateTime(begin);
        page->dateTimeEdit_end->setDateTime(end);
        page->lineEdit_intervalTime_hour->setText("0");
        page->lineEdit_intervalTime_min->setText("5");
        north->clearReceived();
        page->toolButton_keep->click();
        check(waitUntil([&] { return count(*north, 0x93) == 1; }, 5000), "0x93 sent");
        if (count(*north, 0x93) == 1) {
            const QByteArray p = commands(*north, 0x93).first();
            check(p.size() == 36 && u32At(p, 0) == 1 && u32At(p, 4) == 0 && u64At(p, 8) == number(begin)
                      && u64At(p, 16) == number(end),
                  "task payload");
        }
        check(waitUntil([&] { return page->label_captureModeRet->text() == QString::fromUtf8("已配置"); }, 5000),
              "acknowledged " + page->label_captureModeRet->text());
        check(sql(db, "select BeginTime from CAMERA_INFO_T where CamSN='SKY00000001';")
                  == begin.toString("yyyy-MM-dd hh:mm:00"),
              "stored begin " + sql(db, "select BeginTime from CAMERA_INFO_T where CamSN='SKY00000001';"));

        // A refused check changes nothing: no command, the configuration kept.
        const QVariantMap before = page->configMap();
        page->dateTimeEdit_begin->setDateTime(QDateTime::currentDateTime().addSecs(-3600));
        page->lineEdit_intervalTime_min->setText("7");
        page->toolButton_keep->click();
        check(page->configMap() == before && count(*north, 0x93) == 1, "refused apply keeps the configuration");
        // A sync whose Apply is refused sends nothing to any camera.
        south->clearReceived();
        page->lineEdit_intervalTime_min->setText("0");
        page->toolButton_configureall->click();
        QTest::qWait(500);
        check(count(*south, 0x93) == 0 && count(*north, 0x93) == 1, "refused sync sent nothing");

        // Sync to every camera (the offline one counts but gets nothing, and
        // its row keeps what it had). The cameras do not acknowledge the task.
        for (SimCamera* cam : {north.get(), south.get()})
            cam->unanswered = {0x93};
        page->dateTimeEdit_begin->setDateTime(begin);
        page->lineEdit_intervalTime_min->setText("5");
        page->toolButton_configureall->click();
        check(waitUntil([&] { return count(*south, 0x93) >= 1 && count(*south, 0x92) >= 1; }, 5000), "sync reached south");
        check(page->label_configureall->text() == QString::fromUtf8("第3个/共3个"), "sync progress " + page->label_configureall->text());
        const QString stored = "select ifnull(CaptureMode,'-')||'|'||ifnull(BeginTime,'-') from CAMERA_INFO_T where CamSN=";
        check(sql(db, stored + "'SKY00000002';") == QString::fromUtf8("定时触发|") + begin.toString("yyyy-MM-dd hh:mm:00"),
              "south's stored sync " + sql(db, stored + "'SKY00000002';"));
        check(sql(db, stored + "'SKY00000003';") == "-|-", "offline row " + sql(db, stored + "'SKY00000003';"));

        // "关闭" after the sync's power switch still closes the task, though
        // no camera acknowledged the task.
        north->clearReceived();
        page->comboBox_captureMode->setCurrentText(QString::fromUtf8("关闭"));
        page->slotOnConfigWorkMode(QString::fromUtf8("关闭"));
        page->toolButton_keep->click();
        check(waitUntil([&] { return count(*north, 0x93) == 1; }, 5000), "close sent as task command");
        if (count(*north, 0x93) == 1)
            check(u32At(commands(*north, 0x93).first(), 0) == 0, "task closed");
        check(count(*north, 0x92) == 0, "close did not resend the power mode");
        for (SimCamera* cam : {north.get(), south.get()})
            cam->unanswered.clear();

        // A cancelled Apply leaves the page's work mode as it was.
        check(page->workMode() == 0, QStringLiteral("closed: mode %1").arg(page->workMode()));
        north->clearReceived();
        page->comboBox_captureMode->setCurrentText(QString::fromUtf8("外部触发"));
        page->comboBox_captureExternalMode->setCurrentText("PWM");
        cancelApply = true;
        page->toolButton_keep->click();
        cancelApply = false;
        QTest::qWait(300);
        check(page->workMode() == 0 && page->triggerSignalType() != 3 && count(*north, 0x21) == 0
                  && count(*north, 0x93) == 0,
              QStringLiteral("cancelled apply: mode %1, trigger %2").arg(page->workMode()).arg(page->triggerSignalType()));
        page->comboBox_captureMode->setCurrentText(QString::fromUtf8("关闭"));

        // Card clearing: one, then all (two connected of three).
        north->clearReceived();
        page->toolButton_cardclear->click();
        check(waitUntil([&] { return page->label_cardClear_clear->text() == QString::fromUtf8("格式化成功！"); }, 5000),
              "card cleared");
        check(north->receivedWithCode(0x11).size() == 1 && north->receivedWithCode(0x11).first().payload == QByteArray(1, char(0xFF)),
              "clear payload");
        page->toolButton_cardclear_all->click();
        check(waitUntil([&] { return page->label_cardClear_clear_all->text() == QString::fromUtf8("成功2个/共3个"); }, 5000),
              "all cards " + page->label_cardClear_clear_all->text());

        // A camera that leaves turns red in the list and offline on the map.
        south->stopHeartbeat();
        south->disconnectFromStation();
        check(waitUntil([&] {
                  return !list->clientRow("SKY00000002").value("online").toBool() && map->markerState("SKY00000002") == 0;
              }, 20000),
              QStringLiteral("offline after leaving: list %1, marker %2")
                  .arg(list->clientRow("SKY00000002").value("online").toBool())
                  .arg(map->markerState("SKY00000002")));

        driven = true;
        window->requestExit();
    };

    QTimer::singleShot(0, login);
    QTimer::singleShot(0, drive);
    QTimer::singleShot(150000, [&] {
        failure += "timed out";
        QCoreApplication::exit(99);
    });
    const int code = runSkylook();
    qInstallMessageHandler(nullptr);

    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString() << "boxes:\n" << boxes().join("\n").toStdString();
    ASSERT_TRUE(driven);
    EXPECT_EQ(code, 0);
    for (const char* box : {"添加终端|终端添加成功！", "编辑终端|名称：south field已存在，请重新录入！", "编辑终端|终端编辑成功！",
                            "删除终端|是否确定删除此终端？是点击\"确定\"，否点击\"取消\"",
                            "系统提示|请确保定时任务条件下的起止时间点设置正确（含起始时间不能早于当前时间）！",
                            "系统提示|定时任务条件下的触发间隔时间不能都为0值！是点击\"确定\"，否点击\"取消\""})
        EXPECT_TRUE(boxes().contains(QString::fromUtf8(box))) << box << "\n" << boxes().join("\n").toStdString();
}
