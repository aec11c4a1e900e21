/*
 * Builds the station's main window and routes work between its pages, the camera hub and the
 * background workers. The constructor first lays out an empty form, then puts the real pages into
 * it and connects them. Clicks and hub signals arrive at short slots that hand over to helper
 * methods. The left tabs (map, data) and the right tabs (state, camera, data, system) are kept in
 * step by index, and three of the page buttons as well as the exit button are refused while a
 * batch runs. The hub may be null, so its users test it first.
 */
#include "mainwindow.h"

#include "basefolder.h"
#include "skylookhub/cameracatalogrecord.h"
#include "skylooklink/cameraprotocol.h"
#include "skylookhub/cmyserver.h"
#include "customcontrols.h"
#include "skylooklink/ftpclient.h"
#include "skylooklink/linklog.h"
#include "mymessagebox.h"
#include "pages.h"
#include "public.h"
#include "skylookhub/sqldriver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace camproto;

namespace {

// Shared by the title bar and the status bar. The coordinates are relative to the widget, with y 1
// at the bottom, so grey below fades to white above.
const char* kGradient = "qlineargradient(spread:pad, x1:0.5, y1:1, x2:0.5, y2:0, "
                        "stop:0 rgba(224, 224, 224, 255), stop:1 rgba(255, 255, 255, 255))";

// The rule selects by object name, so the name passed in must be the button's own objectName or
// the style has no effect. A selected button is white on green, the others green on white.
QString toolStyle(const QString& name, bool selected)
{
    return QStringLiteral("#%1{font: 10pt '微软雅黑';font-size:16px; font-weight: bold;color: %2;"
                          "background-color: %3;border:2px solid #399D2B;border-radius:5px;}")
        .arg(name, selected ? "#FFFFFF" : "#399D2B", selected ? "rgb(57,157,43)" : "rgb(255,255,255)");
}

QToolButton* titleButton(QWidget* parent, const char* name, const char* icon, const QString& text,
                         const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(25, 25);
    b->setIcon(QIcon(icon));
    b->setText(text);
    b->setToolTip(tip);
    b->setStyleSheet("background-color: transparent;");
    return b;
}

QToolButton* rowButton(QWidget* parent, const char* name, const char* icon, QSize iconSize, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(30, 30);
    b->setIcon(QIcon(icon));
    b->setIconSize(iconSize);
    b->setToolTip(tip);
    return b;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    // Has to run first: everything below uses the widgets it creates.
    buildForm();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_progressBar->hide();
    m_stateLabel->clear();
    // The slider's release and the progress bar's double click are caught in eventFilter(); a
    // progress bar has no signal for a double click.
    m_evSlider->installEventFilter(this);
    m_progressBar->installEventFilter(this);

    CMyServer* hub = Public::shared()->m_pServer;
    // Stays null without a hub, and the camera list below is then not loaded.
    m_pSqlDriver = hub ? hub->getSqlDriver() : nullptr;
    qDebug() << "sqlite connectDB :" << (m_pSqlDriver && m_pSqlDriver->isOpen());

    connect(m_exit, &QToolButton::clicked, this, [this] { exitConfirmation(); });
    connect(m_min, &QToolButton::clicked, this, [this] { showMinimized(); });
    // Has no parent, so the destructor deletes it. As a single shot it gives one timeout per
    // start, which enables the photo button through slotOnCheckShotReply().
    m_pCheckShotTimer = new QTimer;
    m_pCheckShotTimer->setSingleShot(true);
    connect(m_pCheckShotTimer, &QTimer::timeout, this, &MainWindow::slotOnCheckShotReply);
    if (hub) {
        connect(hub, &CMyServer::signalEventMessages, this, &MainWindow::slotOnServerEventMessages);
        connect(hub, &CMyServer::signalClientUpload, this, &MainWindow::slotOnClientUpload);
        connect(hub, &CMyServer::sgConfigOutputType, this, &MainWindow::slotOnConfigOutputValueAndJudgeCondition);
    }

    const int power = Public::shared()->userPower();
    // Clears the form's two placeholder tabs so that the map gets index 0 and the data page index
    // 1; the slots rely on these numbers. removeTab() takes a page out without deleting it.
    while (m_tabWidget->count() > 0)
        m_tabWidget->removeTab(0);
    m_pGisWidget = new Gis_Widget(power, this);
    m_tabWidget->insertTab(0, m_pGisWidget, QStringLiteral("地图"));
    m_pDataWidget = new Data_Widget(power, this);
    connect(m_pDataWidget, &Data_Widget::signalComputeRender, this, &MainWindow::slotOnDoComputeRender);
    connect(m_pDataWidget, &Data_Widget::signalRunROIMeanValue, this, &MainWindow::slotOnRunROIMeanValue);
    m_tabWidget->insertTab(1, m_pDataWidget, QStringLiteral("数据管理"));
    m_tabWidget->setCurrentIndex(0);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        // This runs on each switch to the data page, so a changed input folder is picked up then.
        // Backslashes become slashes: "D:\a\b" is passed on as "D:/a/b". The null test matters
        // because the data settings page is created further down.
        if (index == 1 && m_pDataSetWidget)
            m_pDataWidget->setClientRootDir(m_pDataSetWidget->getInputFolder().replace("\\", "/"));
    });

    m_pVideoModeButton = new CustomButton(this, 50, 25, QString(), QString());
    // Position 5 lies between "RGB" at 4 and "MONO". With the switch in place, "MONO" is at 6 and
    // "AE" at 7; the spacing inserted at 7 then moves "AE" to 8, so the exposure switch at 9 lands
    // right behind it. A change to the row in buildForm() means recounting all three positions.
    m_toolRow->insertWidget(5, m_pVideoModeButton);
    connect(m_pVideoModeButton, &CustomButton::signalStateChanged, this, [this](int state) { videoModeChanged(state); });
    m_pExposureSetWidget = new ExposureSetWidget(m_widget4);
    m_pExposureSetWidget->hide();
    connect(m_exposureToggle, &QPushButton::clicked, this, [this] { toggleExposurePage(); });
    m_evLabel->hide();
    m_evSlider->hide();
    m_exposureToggle->hide();
    m_toolRow->insertSpacing(7, 30);
    m_pAEButton = new CustomButton(this, 50, 25, QStringLiteral("关"), QStringLiteral("开"));
    m_toolRow->insertWidget(9, m_pAEButton);
    connect(m_pAEButton, &CustomButton::signalStateChanged, this, [this](int state) { aeChanged(state); });
    // With the bar hidden, the user changes pages through the four tool buttons, where the batch
    // checks are made.
    if (QTabBar* bar = m_tabWidget2->findChild<QTabBar*>())
        bar->hide();

    m_pStateWidget = new stateWidget(power, this);
    // The four real pages go in at 0 to 3, ahead of the form's two placeholders, which end up at 4
    // and 5. The page methods switch by these fixed numbers.
    m_tabWidget2->insertTab(0, m_pStateWidget, QString());
    connect(m_pStateWidget, &stateWidget::signalClientSelected, this, &MainWindow::slotOnClientSelected);
    // Created without a parent; insertTab() puts it into the tab widget, which then owns it.
    m_pCameraSetWidget = new CameraSetWidget(power, nullptr);
    m_tabWidget2->insertTab(1, m_pCameraSetWidget, QString());
    m_pDataSetWidget = new DataSetWidget(power, this);
    m_tabWidget2->insertTab(2, m_pDataSetWidget, QString());
    // The two data pages refer to each other, so both must exist before either link is set.
    m_pDataSetWidget->setDataWidget(m_pDataWidget);
    m_pDataWidget->setDataSetWidget(m_pDataSetWidget);
    m_pSystemSetWidget = new SystemSetWidget(power, nullptr);
    m_tabWidget2->insertTab(3, m_pSystemSetWidget, QString());
    connect(m_pDataSetWidget, &DataSetWidget::signalRunImageRegistration, this, &MainWindow::slotOnRunImageRegistration);
    connect(m_pDataSetWidget, &DataSetWidget::signalRunRefCompute, this, &MainWindow::slotOnRunRefCompute);
    connect(m_pSystemSetWidget, &SystemSetWidget::signalUpdateSavePath, m_pDataSetWidget, &DataSetWidget::slotOnUpdateSavePath);

    m_tabWidget2->setCurrentIndex(0);
    selectToolButton(m_stateButton);
    connect(m_stateButton, &QToolButton::clicked, this, [this] { showStatePage(); });
    connect(m_setButton, &QToolButton::clicked, this, [this] { showCameraSetPage(); });
    connect(m_dataButton, &QToolButton::clicked, this, &MainWindow::slotOnDataManagementTab);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &MainWindow::slotOnLeftTabBarClicked);
    connect(m_sysButton, &QToolButton::clicked, this, [this] { showSystemPage(); });
    connect(m_play, &QToolButton::clicked, this, [this] { playStopAction(); });
    connect(m_photo, &QToolButton::clicked, this, [this] { photoAction(); });
    connect(m_grey, &QToolButton::clicked, this, [this] { greyShotAction(); });

    // Has no parent yet; adding it to the layout gives it to the video area, which deletes it with
    // the window.
    m_pVideoWidget = new VideoWidget(nullptr);
    m_videoLayout->addWidget(m_pVideoWidget);
    m_iVideoInTab = 0;
    connect(m_pVideoWidget, &VideoWidget::signal_DoubleClicked, this, [this] { swapMapAndVideo(); });
    connect(m_pVideoWidget, &VideoWidget::signal_updateSocket, this, [this] { renewVideoSocket(); });

    if (m_pSqlDriver) {
        // Fills the state page with the cameras stored in the database. The row's CamSN is passed
        // on as "sn", while the other columns keep their names. If the query does not report
        // success, the list simply stays as it is.
        const QVariantMap r = m_pSqlDriver->execSql("select CamSN,CamName,CamPlace,CamLon,CamLat from CAMERA_INFO_T;");
        if (r.value("result").toString() == QLatin1String("success")) {
            for (const QVariant& v : r.value("data").toList()) {
                const QVariantMap row = v.toMap();
                QVariantMap info{{"sn", row.value("CamSN")}, {"CamName", row.value("CamName")},
                                 {"CamPlace", row.value("CamPlace")}, {"CamLon", row.value("CamLon")},
                                 {"CamLat", row.value("CamLat")}};
                m_pStateWidget->selectClientInfo(info);
            }
        }
    }

    // Connected before initMap(), so a ready signal sent during the call is not missed.
    connect(m_pGisWidget, &Gis_Widget::signalGisOK, this, [this] { loadCameraMarkers(); });
    m_pGisWidget->initMap();
    connect(m_pGisWidget, &Gis_Widget::signalMarkerClicked, this, [this](QString s) { onMarkerClicked(s); });

    m_pFtpClient = new ftpClient(this);

    // Makes the working folder under the base folder; mkpath() also creates missing parents.
    const QString temp = BaseFolder::file(QStringLiteral("temp"));
    if (!QDir(temp).exists())
        QDir().mkpath(temp);

    if (QTabBar* bar = m_tabWidget->findChild<QTabBar*>())
        bar->hide();
    m_strOutputPath.clear();
    if (m_pDataSetWidget)
        connect(m_pDataSetWidget, &DataSetWidget::sgInputPathToPlayDirectory, this,
                &MainWindow::slotOnPlayDirectoryContentInTreeWidget);
    if (m_pDataWidget) {
        m_pDataWidget->setProgressPercent(0);
        connect(m_pDataWidget, &Data_Widget::sgGetDirNameToCheckDeviceNo, this,
                &MainWindow::slotOnCheckCameraWeatherOrNotDoGreyboardAndCorrectArrayComputer);
        connect(m_pDataWidget, &Data_Widget::sgBatchProcess, this, &MainWindow::slotOnReloadGroupDirListInBatchProcessView);
    }
    if (m_pDataSetWidget)
        connect(m_pDataSetWidget, &DataSetWidget::sgEnableOutputBtnOrNot, this, &MainWindow::slotEnableOutputBtnOrNot);
    connect(this, &MainWindow::sgBatchProcessLaunch, this, &MainWindow::slotBatchProcessLaunch);
    iGroupPathCount = 0;
}

// Lays out the skeleton with placeholder tabs, which the constructor then replaces or pushes back.
// The object names matter: style rules select by them, and toolButton() looks buttons up by them.
void MainWindow::buildForm()
{
    resize(800, 726);
    setWindowTitle("MainWindow");
    auto* central = new QWidget(this);
    central->setObjectName("centralwidget");
    central->setStyleSheet("#centralwidget{background: transparent;}");
    auto* v2 = new QVBoxLayout(central);
    v2->setObjectName("verticalLayout_2");
    v2->setSpacing(0);
    v2->setContentsMargins(0, 0, 0, 0);

    auto* title = new QWidget(central);
    title->setObjectName("widget");
    title->setMinimumHeight(40);
    title->setMaximumHeight(45);
    title->setStyleSheet(QStringLiteral("#widget{background-color: %1;}").arg(kGradient));
    auto* th = new QHBoxLayout(title);
    th->setObjectName("horizontalLayout_2");
    auto* logo = new QLabel(title);
    logo->setObjectName("label_3");
    logo->setFixedSize(253, 28);
    logo->setStyleSheet("border-image: url(:/img/public/logo.png);");
    th->addWidget(logo);
    th->addStretch();
    m_min = titleButton(title, "Tbutton_min", ":/img/public/min.png", "-", QStringLiteral("最小化"));
    m_exit = titleButton(title, "Tbutton_exitSys", ":/img/public/close.png", QStringLiteral("×"), QStringLiteral("关闭"));
    th->addWidget(m_min);
    th->addWidget(m_exit);
    v2->addWidget(title);

    auto* body = new QWidget(central);
    body->setObjectName("widget_2");
    body->setStyleSheet("#widget_2{background: transparent;}");
    auto* bh = new QHBoxLayout(body);
    bh->setObjectName("horizontalLayout");
    bh->setSpacing(0);
    bh->setContentsMargins(0, 0, 0, 0);
    m_tabWidget = new QTabWidget(body);
    m_tabWidget->setObjectName("tabWidget");
    m_tabWidget->setTabPosition(QTabWidget::South);
    m_tabWidget->setStyleSheet(
        "QTabWidget::pane{border:none;}"
        "QTabBar::tab{width:95px;height:40px;color:#399D2B;background:transparent;border:2px solid #399D2B;"
        "font:10pt '微软雅黑';font-size:16px;font-weight:bold;}"
        "QTabBar::tab:selected{color:#FFFFFF;background:#399D2B;}"
        "QTabWidget::tab-bar{alignment:left;}");
    m_tabWidget->addTab(new QWidget, "tab");
    m_tabWidget->addTab(new QWidget, "tab_2");
    // The left side has stretch 7 and the right side 3, so of 1000 free pixels about 700 go to the
    // left, as far as the minimum sizes allow.
    bh->addWidget(m_tabWidget, 7);

    auto* right = new QWidget(body);
    right->setObjectName("widget_right");
    auto* v3 = new QVBoxLayout(right);
    v3->setObjectName("verticalLayout_3");
    v3->setSpacing(0);
    v3->setContentsMargins(0, 0, 0, 0);
    auto* video = new QWidget(right);
    video->setObjectName("widget_Video");
    auto* v4 = new QVBoxLayout(video);
    v4->setObjectName("verticalLayout_4");
    v4->setSpacing(0);
    v4->setContentsMargins(0, 0, 0, 0);
    auto* vtitle = new QWidget(video);
    vtitle->setObjectName("widget_title");
    vtitle->setMaximumHeight(40);
    auto* h3 = new QHBoxLayout(vtitle);
    h3->setObjectName("horizontalLayout_3");
    // Narrows just the top and bottom margins; the left and right ones keep the style's values.
    h3->setContentsMargins(h3->contentsMargins().left(), 2, h3->contentsMargins().right(), 2);
    auto* playing = new QLabel(QStringLiteral("当前播放："), vtitle);
    playing->setObjectName("label_4");
    playing->setMinimumSize(80, 22);
    playing->setMaximumSize(1600, 22);
    playing->setStyleSheet("font: 10pt \"微软雅黑\";font-size: 16px; font-weight: bold;");
    h3->addWidget(playing);
    h3->addStretch();
    v4->addWidget(vtitle);
    // Left empty here; the constructor puts the video widget in. Its stretch of 1 lets the picture
    // take the height the title and tool rows leave over.
    m_videoLayout = new QVBoxLayout;
    m_videoLayout->setObjectName("verticalLayout_6");
    m_videoLayout->setContentsMargins(1, 1, 1, 1);
    v4->addLayout(m_videoLayout, 1);
    auto* tool = new QWidget(video);
    tool->setObjectName("widget_tool");
    tool->setMaximumHeight(40);
    m_toolRow = new QHBoxLayout(tool);
    m_toolRow->setObjectName("horizontalLayout_5");
    m_toolRow->setContentsMargins(m_toolRow->contentsMargins().left(), 5, m_toolRow->contentsMargins().right(), 5);
    m_play = rowButton(tool, "toolButton_4", ":/img/public/run.png", QSize(9, 11), QStringLiteral("播放/停止"));
    m_play->setStyleSheet("background-color: #399D2B;\n");
    m_photo = rowButton(tool, "toolButton_23", ":/img/public/screenshot.png", QSize(16, 14), QStringLiteral("拍照"));
    // Disabled from the start; slotOnCheckShotReply() is a place that enables it.
    m_photo->setEnabled(false);
    m_grey = rowButton(tool, "toolButton_24", ":/img/public/grey.png", QSize(16, 14), QStringLiteral("灰板拍照"));
    m_toolRow->addWidget(m_play);
    m_toolRow->addWidget(m_photo);
    m_toolRow->addWidget(m_grey);
    m_toolRow->addStretch();
    // Creates a label and appends it at once, so the order of the calls is the order on screen.
    // The constructor's insert positions count on it.
    auto label = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, tool);
        l->setObjectName(name);
        m_toolRow->addWidget(l);
        return l;
    };
    label("label_2", "RGB");
    label("label_5", "MONO");
    label("label_8", "AE")->setToolTip(QStringLiteral("自动曝光"));
    label("label_7", QString());
    m_evLabel = label("label_6", QStringLiteral("EV量"));
    m_evSlider = new QSlider(Qt::Horizontal, tool);
    m_evSlider->setObjectName("horizontalSlider");
    // The slider's raw value from 0 to 100 goes to the hub, so a change of range changes what
    // setEV() receives.
    m_evSlider->setRange(0, 100);
    m_evSlider->setValue(50);
    m_evSlider->setMaximumWidth(80);
    m_evSlider->setStyleSheet("QSlider::handle:horizontal{width:14px;height:14px;margin:-5px 0;border-radius:7px;background:#399D2B;}");
    m_toolRow->addWidget(m_evSlider);
    m_exposureToggle = new QPushButton(tool);
    m_exposureToggle->setObjectName("pushButton");
    m_exposureToggle->setFixedSize(30, 30);
    m_exposureToggle->setIcon(QIcon(":/img/public/btn_arrow_left.png"));
    m_exposureToggle->setStyleSheet("border:2px solid #399D2B;\n");
    m_toolRow->addWidget(m_exposureToggle);
    v4->addWidget(tool);
    v3->addWidget(video, 1);

    m_widget4 = new QWidget(right);
    m_widget4->setObjectName("widget_4");
    auto* v5 = new QVBoxLayout(m_widget4);
    v5->setObjectName("verticalLayout_5");
    auto* buttons = new QWidget(m_widget4);
    buttons->setObjectName("widget_5");
    buttons->setMinimumHeight(40);
    auto* h6 = new QHBoxLayout(buttons);
    h6->setObjectName("horizontalLayout_6");
    // Uses one name both as the object name and for the style rule, which keeps the two matching.
    // The buttons appear in the order of the calls.
    auto pageButton = [&](const char* name, const QString& text) {
        auto* b = new QToolButton(buttons);
        b->setObjectName(name);
        b->setText(text);
        b->setMinimumHeight(40);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(15, 14));
        b->setStyleSheet(toolStyle(name, false));
        h6->addWidget(b);
        return b;
    };
    m_stateButton = pageButton("toolButton_State", QStringLiteral("监控状态"));
    m_setButton = pageButton("toolButton_Set", QStringLiteral("终端设置"));
    m_dataButton = pageButton("toolButton_Data", QStringLiteral("数据管理"));
    m_sysButton = pageButton("toolButton_Sys", QStringLiteral("系统配置"));
    v5->addWidget(buttons);
    m_tabWidget2 = new QTabWidget(m_widget4);
    m_tabWidget2->setObjectName("tabWidget_2");
    m_tabWidget2->setStyleSheet("background-color: rgb(245,245,245);");
    m_tabWidget2->addTab(new QWidget, "tab_3");
    m_tabWidget2->addTab(new QWidget, "tab_4");
    v5->addWidget(m_tabWidget2);
    v3->addWidget(m_widget4, 1);
    bh->addWidget(right, 3);
    v2->addWidget(body, 1);

    auto* status = new QWidget(central);
    status->setObjectName("widget_3");
    status->setMinimumHeight(22);
    status->setStyleSheet(QStringLiteral("#widget_3{background-color: %1;}").arg(kGradient));
    auto* h4 = new QHBoxLayout(status);
    h4->setObjectName("horizontalLayout_4");
    m_stateLabel = new QLabel(status);
    m_stateLabel->setObjectName("State_label");
    m_stateLabel->setMinimumWidth(20);
    m_stateLabel->setStyleSheet("font-size: 12px;");
    m_progressBar = new QProgressBar(status);
    m_progressBar->setObjectName("state_progressBar");
    m_progressBar->setMaximumWidth(160);
    m_progressBar->setToolTip(QStringLiteral("双击查看详细"));
    auto* version = new QLabel("V2.1.0 20240523", status);
    version->setObjectName("label");
    version->setStyleSheet("font-size: 12px;");
    h4->addWidget(m_stateLabel);
    h4->addWidget(m_progressBar);
    h4->addStretch();
    h4->addWidget(version);
    v2->addWidget(status);
    setCentralWidget(central);

    m_tabWidget->setCurrentIndex(0);
    m_tabWidget2->setCurrentIndex(1);
}

// Shuts down from the outside in: the running video first, then the hub, then the workers.
MainWindow::~MainWindow()
{
    CMyServer* hub = Public::shared()->m_pServer;
    // The stop request goes through the hub, so it has to come before distroy_all(). The local
    // view is stopped even when there is no hub.
    if (m_pVideoWidget && m_iPlayState == 1) {
        if (hub) {
            QString url;
            hub->play_video(m_strPlaySn, 0, url, 1);
        }
        m_pVideoWidget->stopVideo();
    }
    if (hub)
        hub->distroy_all();
    // Each call waits for its thread, so closing the window takes as long as the jobs still in
    // progress need. Workers that were never started are null and cost nothing.
    stopWorker(m_pRegistrationUnit, m_pRegistrationThread);
    stopWorker(m_pIndexUnit, m_pIndexThread);
    stopWorker(m_pVCThreadUnit, m_pVCThread);
    stopWorker(m_pCRThreadUnit, m_pCRThread);
    stopWorker(m_pROIMeanValueUnit, m_pROIMeanValueThread);
    delete m_pCheckShotTimer;
}

// Ends a worker's thread and clears the caller's own pointers through the references, so a second
// call for the same pair does nothing.
void MainWindow::stopWorker(QObject*& worker, QThread*& thread)
{
    if (thread) {
        // quit() ends the event loop, but a job already running finishes first, and wait() blocks
        // until then. Deleting a QThread that is still running would bring the program down, hence
        // this order.
        thread->quit();
        thread->wait();
        delete thread;
        thread = nullptr;
    }
    if (worker) {
        worker->deleteLater();
        worker = nullptr;
    }
}

QToolButton* MainWindow::toolButton(const QString& objectName) const
{
    // Searches the whole widget tree and returns null if no tool button has that name.
    return findChild<QToolButton*>(objectName);
}

// Restyles all four buttons in one pass, so the earlier selection is cleared together with setting
// the new one.
void MainWindow::selectToolButton(QToolButton* selected)
{
    for (QToolButton* b : {m_stateButton, m_setButton, m_dataButton, m_sysButton})
        b->setStyleSheet(toolStyle(b->objectName(), b == selected));
}

bool MainWindow::batchRunning() const
{
    // Before the data page exists, the answer is that no batch runs.
    return m_pDataWidget && m_pDataWidget->isComputeRunning() == 1;
}

void MainWindow::refuseDuringBatch()
{
    MyMessageBox box(QStringLiteral("系统提示"), QStringLiteral("批处理运算正在进行中，请稍后再试！"), 1, this);
    // Blocks until the user closes the box; the callers then return without changing anything.
    box.exec();
}

void MainWindow::showStatePage()
{
    if (batchRunning()) {
        refuseDuringBatch();
        return;
    }
    // The right tab has to change first. Coming from the data page, the left switch to 0 calls
    // slotOnLeftTabBarClicked(), which would jump back to 1 if the right tab still stood at 2.
    m_tabWidget2->setCurrentIndex(0);
    m_tabWidget->setCurrentIndex(0);
    CMyServer* hub = Public::shared()->m_pServer;
    // Marks the current camera's row again; with no camera chosen, the list is left alone.
    if (hub && !hub->m_strCurrentSn.isEmpty())
        m_pStateWidget->selectRowBySn(hub->m_strCurrentSn);
    selectToolButton(m_stateButton);
}

void MainWindow::showCameraSetPage()
{
    CMyServer* hub = Public::shared()->m_pServer;
    // Without a selected camera there is nothing to set up, so this is tested even before the
    // running batch. The hub test must come first, since the serial number is read from the hub.
    if (!hub || hub->m_strCurrentSn.isEmpty()) {
        MyMessageBox box(QStringLiteral("系统提示"), QStringLiteral("请在监控状态页面选中一条终端数据！"), 1, this);
        box.exec();
        return;
    }
    if (batchRunning()) {
        refuseDuringBatch();
        return;
    }
    m_pStateWidget->updateSelectedClient();
    hub->queryCameraDetailInfo(hub->m_strCurrentSn);
    hub->getCameraConfiguration();
    m_pDataSetWidget->keepCurrentCustomIndexViaChanged();
    selectToolButton(m_setButton);
    // As in showStatePage(), the right tab leaves index 2 before the left one goes to the map, or
    // the left one would bounce back.
    m_tabWidget2->setCurrentIndex(1);
    m_tabWidget->setCurrentIndex(0);
}

// Unlike the other three page buttons, this one has no batch test, so the data page can be reached
// while a batch runs.
void MainWindow::slotOnDataManagementTab()
{
    // Index 2 must be set before the left tab goes to 1; otherwise slotOnLeftTabBarClicked() would
    // see the data page without its settings and return to the map.
    m_tabWidget2->setCurrentIndex(2);
    selectToolButton(m_dataButton);
    if (m_pDataSetWidget) {
        const QVariantMap indices = getCustomIndexList();
        // An empty result leaves the list already on the page untouched instead of clearing it.
        if (!indices.isEmpty())
            m_pDataSetWidget->setCustomIndexList(indices);
    }
    m_tabWidget->setCurrentIndex(1);
    // Starts with the first index selected; first() needs the test for an empty list.
    if (m_pDataSetWidget && !m_pDataSetWidget->m_indexNames.isEmpty())
        m_pDataSetWidget->selectIndexByName(m_pDataSetWidget->m_indexNames.first());
}

void MainWindow::showSystemPage()
{
    if (batchRunning()) {
        refuseDuringBatch();
        return;
    }
    m_tabWidget2->setCurrentIndex(3);
    selectToolButton(m_sysButton);
    m_pSystemSetWidget->slotToolBoChanged();
    m_tabWidget->setCurrentIndex(0);
}

// Keeps the pairing: left 1 (data) belongs with right 2, and left 0 (map) with any other right
// page. If left 1 is chosen while the right tab is 0, the left goes back to 0. That emits the
// signal again, but the second call matches neither branch, so it ends there.
void MainWindow::slotOnLeftTabBarClicked(int index)
{
    if (index == 1 && m_tabWidget2->currentIndex() != 2)
        m_tabWidget->setCurrentIndex(0);
    else if (index == 0 && m_tabWidget2->currentIndex() == 2)
        m_tabWidget->setCurrentIndex(1);
}

void MainWindow::exitConfirmation()
{
    if (batchRunning()) {
        refuseDuringBatch();
        return;
    }
    MyMessageBox box(QStringLiteral("系统退出"),
                     QStringLiteral("是否退出软件？是点击\"确定\"，否点击\"取消\""), 0, this);
    // A result of 1 means the user confirmed; anything else keeps the program running.
    if (box.exec() == 1)
        requestExit();
}

void MainWindow::requestExit()
{
    // Set before quit(), so code that still runs during the shutdown can already see it.
    m_bExiting = true;
    QCoreApplication::quit();
}

// Shows or hides the exposure page for the camera being played. Without such a camera, a hub, a
// catalog record or at least one channel, a click does nothing.
void MainWindow::toggleExposurePage()
{
    if (m_strPlaySn.isEmpty())
        return;
    CMyServer* hub = Public::shared()->m_pServer;
    CameraCatalogRecord record;
    if (!hub || !hub->cameraRecord(m_strPlaySn, &record) || record.channelCount <= 0)
        return;
    // Copies the width of the area at the moment of the click; a later resize of the window shows
    // at the next click.
    m_pExposureSetWidget->setFixedWidth(m_widget4->width());
    if (m_pExposureSetWidget->isHidden()) {
        // All six channel values are passed regardless of how many channels the camera has;
        // channelCount goes along with them.
        const QList<int> values{record.channel1, record.channel2, record.channel3,
                                record.channel4, record.channel5, record.channel6};
        m_pExposureSetWidget->updateExposureInfo(m_strPlaySn, record.channelCount, values);
        // Whether the values can be edited follows the video mode switch as it stands when the
        // page opens.
        m_pExposureSetWidget->setEditEnabled(m_pVideoModeButton->state());
        m_pExposureSetWidget->show();
    } else {
        m_pExposureSetWidget->hide();
    }
}

void MainWindow::renewVideoSocket()
{
    CMyServer* hub = Public::shared()->m_pServer;
    if (!hub)
        return;
    // The hub's own getVideoSocket waits up to 6 s for a connection; the
    // window must stay live, and without one the view asks again 7 s later.
    if (int* socket = hub->videoSocketReady()) {
        // The old stream is stopped before the view gets the new socket. If none is ready, the
        // current playback is left alone.
        m_pVideoWidget->stopVideo();
        m_pVideoWidget->playVideo(socket);
    }
}

// Looks at events without consuming them: each one goes on to the base class, so the slider and
// the progress bar still react normally.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_evSlider && event->type() == QEvent::MouseButtonRelease) {
        // Sending on release gives one command per drag instead of one for each step. Without a
        // playing camera nothing is sent.
        qDebug() << "EV:" << m_evSlider->value();
        if (!m_strPlaySn.isEmpty())
            if (CMyServer* hub = Public::shared()->m_pServer)
                hub->setEV(m_strPlaySn, m_evSlider->value(), -1);
    } else if (watched == m_progressBar && event->type() == QEvent::MouseButtonDblClick) {
        qDebug() << " ui->state_progressBar MouseButtonDblClick!";
        // With a window already open, the double click has no effect. Otherwise the window takes
        // over the display and the status bar's own items are hidden.
        if (!m_pFtpProgressWidget) {
            openTransferWindow();
            m_stateLabel->hide();
            m_progressBar->hide();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::openTransferWindow()
{
    // Overwrites the pointer, so call it only while no transfer window is open.
    m_pFtpProgressWidget = new FtpProgressWidget(this);
    connect(m_pFtpProgressWidget, &FtpProgressWidget::signalWidgetClosed, this, [this] {
        m_pFtpProgressWidget->close();
        // The window itself is the sender of this signal, so deleting it at once would destroy it
        // in the middle of its own call. Clearing the pointer sends later progress to the status
        // bar again.
        m_pFtpProgressWidget->deleteLater();
        m_pFtpProgressWidget = nullptr;
    });
    m_pFtpProgressWidget->show();
}

// A transfer progress event: the first one opens the transfer window; while
// no window is open the status bar shows the progress.
void MainWindow::showTransferProgress(const QVariantMap& event)
{
    if (m_bFirstFtpProgress) {
        m_bFirstFtpProgress = false;
        if (!m_pFtpProgressWidget)
            openTransferWindow();
    }
    // With no window open, 42 sets the bar to 42, while 100 and 103 show the finished text and
    // hide the bar. Other values above 100 change nothing. An event without "Progress" reads as 0.
    const int progress = event.value("Progress").toInt();
    if (m_pFtpProgressWidget) {
        m_pFtpProgressWidget->updateProgressInfo(progress, event.value("download").toLongLong(),
                                                 event.value("all").toLongLong(), event.value("url").toString());
    } else if (progress < 100) {
        m_stateLabel->setText(QStringLiteral("影像同步进度:"));
        m_stateLabel->show();
        m_progressBar->setValue(progress);
        m_progressBar->show();
    } else if (progress == 100 || progress == 103) {
        m_stateLabel->setText(QStringLiteral("影像同步进度完成"));
        m_stateLabel->show();
        m_progressBar->hide();
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    QMainWindow::showEvent(event);
}

// Camera events: the camera list follows the cameras' states.
void MainWindow::slotOnServerEventMessages(QVariantMap event)
{
    const int type = event.value(key::eventType).toInt();
    // Status, storage, position and version events come with every frame.
    if (type == event::CAMERA_REPLY || type == event::STORAGE || type == event::POSITION
        || type == event::SOFTWARE_VERSION)
        qCDebug(lcLinkFrames) << "slotOnServerEventMessages>>>" << type << event.value(key::sn).toString();
    else
        qDebug() << "slotOnServerEventMessages>>>" << type << event.value(key::sn).toString();
    // The type above decides just the log category; both kinds of event are handled here.
    handleServerEvent(event);
}

// Handlers whose pages arrive with the camera and data user interfaces.
void MainWindow::loadCameraMarkers() { placeCameraMarkers(); }
void MainWindow::onMarkerClicked(const QString& snXY) { popupForMarker(snXY); }
void MainWindow::setUpgradeProgress(qint64 sent, qint64 total)
{
    if (m_pCameraSetWidget)
        m_pCameraSetWidget->maintainWidget()->setUploadProgress(sent, total);
}
void MainWindow::onFirmwareUploaded(QVariantMap report)
{
    // Reported before the filter below, so failures of uploads other than firmware are seen too.
    reportFailedUpload(report);
    if (!report.value("name").toString().contains(QLatin1String(".bin")) || report.value("flag").toInt() != 1)
        return;
    CMyServer* hub = Public::shared()->m_pServer;
    if (!hub)
        return;
    // The descriptor comes from the request slotOnClientUpload() stored, which must therefore
    // still belong to this upload. That is why a second request is refused while one runs.
    const int d = m_uploadInfo.value("descriptor").toInt();
    // The serial number is looked up before the reboot is sent. If the descriptor has none, the
    // camera is still rebooted, but the state page gets no event.
    const QString sn = hub->getSnByDescriptor(d);
    hub->rebootCamera(d);
    if (!sn.isEmpty())
        m_pStateWidget->setClientState(
            {{key::eventType, event::FIRMWARE_DELIVERED}, {key::sn, sn}, {key::descriptor, d}});
}
void MainWindow::slotOnMainAddClient(QVariantMap info) { addUnregisteredCamera(info); }
void MainWindow::slotOnCustomIndexInsert(QVariantMap index) { storeCustomIndex(index); }
void MainWindow::slotOnGisDeleteMarkPts(QVariantMap marks) { deleteMarkerFrom(marks); }
void MainWindow::slotOnClientSelected(QVariantMap info) { selectCamera(info); }
void MainWindow::slotOnClientUpload(QVariantMap request)
{
    // One upload at a time: a request during a running upload must not be
    // matched with that upload's end.
    if (m_pFtpClient->isUploading()) {
        qWarning() << "slotOnClientUpload: an upload is running, request refused for"
                   << request.value("ip").toString();
        return;
    }
    // Kept for onFirmwareUploaded(), which takes the camera's descriptor from it once the upload
    // has ended. It has to be stored before the upload starts.
    m_uploadInfo = request;
    m_pStateWidget->setClientState(
        {{key::eventType, event::FIRMWARE_UPLOAD_STARTED}, {"version", request.value("version")}});
    m_pFtpClient->uploadFiles(request.value("toDir").toString(), request.value("dev").toString(),
                              request.value("ip").toString(), request.value("user").toString(),
                              request.value("pwd").toString(), request.value("port").toInt());
}
void MainWindow::slotOnRunImageRegistration(QVariantMap task) { startImageRegistration(task); }
void MainWindow::slotOnCameraRadiance(QList<double> radiance) { storeCameraRadiance(radiance); }
void MainWindow::slotOnImageRegistrationFinished(QVariantMap result) { finishImageRegistration(result); }
void MainWindow::slotOnRunRefCompute(QVariantMap request) { openCalibrationPage(request); }
void MainWindow::slotOnDoComputeRender(QStringList paths) { runComputeRequest(paths); }
void MainWindow::slotOnRunROIMeanValue(QVariantMap request) { startROIMeanValue(request); }
// The unnamed flag is accepted to fit the signature and is ignored.
void MainWindow::slotAddIndexTheme(QString name, QStringList files, bool, int flag, double ratio)
{
    onIndexThemeReport(name, files, flag, ratio);
}
// Both run reports share one handler, which gets the worker and the thread they belong to. The
// last argument is true here just when the batch algorithm is 4, and is false for the other
// worker.
void MainWindow::slotOnVCEvent(QVariantMap result) { onRunReport(m_pVCThreadUnit, m_pVCThread, result, m_batchAlgorithm == 4); }
void MainWindow::slotOnCREvent(QVariantMap result) { onRunReport(m_pCRThreadUnit, m_pCRThread, result, false); }
void MainWindow::slotOnPlayDirectoryContentInTreeWidget(QString folder) { showDataFolder(folder); }
void MainWindow::slotOnCheckCameraWeatherOrNotDoGreyboardAndCorrectArrayComputer(QString dir) { chooseDataCamera(dir); }
void MainWindow::slotOnCheckShotReply() { m_photo->setEnabled(true); }
void MainWindow::slotOnRandianceEvent(QVariantMap result) { onRadianceReport(result); }
void MainWindow::slotEnableOutputBtnOrNot(bool renderMode, bool enabled) { enableDataOutput(renderMode, enabled); }
void MainWindow::slotOnClearMeanValue(QVariantMap result) { endROIMeanValue(result); }
void MainWindow::slotOnConfigOutputValueAndJudgeCondition(int type) { outputSettings(type); }
void MainWindow::slotDelOutputPathRecord() { deleteOutputRecords(); }
// This slot and the next store through the same helper; the last argument, true here and false
// there, tells the two sets apart.
void MainWindow::slotOnReceiveAlwayCoordinate(QString sn, QList<int> coordinates)
{
    storeChannelCoordinates(sn, coordinates, true);
}
void MainWindow::slotOnReceiveCorrectCoordinate(QString sn, QList<int> coordinates)
{
    storeChannelCoordinates(sn, coordinates, false);
}
// Ignores its argument and reads the input folder anew, so the view follows the folder set at that
// moment. The data settings page must exist, as it is used without a test.
void MainWindow::slotOnReloadGroupDirListInBatchProcessView(bool) { showDataFolder(m_pDataSetWidget->getInputFolder()); }
void MainWindow::slotBatchProcessLaunch(QVariantMap task) { launchBatch(task); }
