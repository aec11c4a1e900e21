/*
 * Plays one media file with libvlc inside a Qt window. Setdata must come first, since it stores
 * the path and creates the library instance; OnStart then builds a player on that instance and
 * connects a timer, whose ticks run update to refresh the times and the slider and to notice the
 * end or an error. OnStop releases the player but keeps the instance, so the same file can be
 * started again, while clear releases both. The buttons follow the player state, and an unplayable
 * file is reported through refuse.
 */
#include "patrolcore/KoMediaWindow.h"

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/KoItems.h"

#include <vlc/vlc.h>

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cstdio>

namespace {
const char* const kTheme =
    "QWidget{background-color:rgb(0,30,60);}"
    "QPushButton{background-color:rgb(0,82,155);color:rgb(10,231,252);border:1px solid rgb(10,231,252);"
    "padding:3px 12px;}"
    "QPushButton:hover{color:white;font-weight:bold;}"
    "QPushButton:disabled{background-color:gray;color:white;}"
    "QLabel{background:transparent;color:rgb(10,231,252);}";
} // namespace

KoMediaWindow::KoMediaWindow(QWidget* parent) : QWidget(parent), m_timer(this)
{
    m_surface = new QWidget(this);
    // The surface needs a native window of its own, because its window id is given to libvlc as
    // the place to draw.
    m_surface->setAttribute(Qt::WA_NativeWindow);
    m_surface->setStyleSheet(QStringLiteral("background-color:black;"));
    m_start = new QPushButton(tr("开始"), this);
    m_pause = new QPushButton(tr("暂停"), this);
    m_stop = new QPushButton(tr("停止"), this);
    m_slider = new QSlider(Qt::Horizontal, this);
    // The slider counts in percent of the file's length, which OnHScroll and update both rely on.
    m_slider->setRange(0, 100);
    m_slider->setValue(0);
    m_elapsed = new QLabel(QStringLiteral("00:00:00"), this);
    m_total = new QLabel(QStringLiteral("00:00:00"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_surface, 0, 0);
    auto* timeRow = new QGridLayout;
    timeRow->addWidget(m_elapsed, 0, 0);
    timeRow->addWidget(m_slider, 0, 1);
    timeRow->addWidget(m_total, 0, 2);
    grid->addLayout(timeRow, 1, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_pause);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0);
    grid->setRowStretch(0, 1);

    connect(m_start, &QPushButton::clicked, this, &KoMediaWindow::OnStart);
    connect(m_pause, &QPushButton::clicked, this, &KoMediaWindow::OnPause);
    connect(m_stop, &QPushButton::clicked, this, &KoMediaWindow::OnStop);
    connect(m_slider, &QSlider::valueChanged, this, &KoMediaWindow::OnHScroll);
    // This sets only the polling step of 100 ms; the timer is started and its timeout connected in
    // OnStart.
    m_timer.setInterval(100);
    loadStyleSheet();
    SetBtn(Stopped);
}

KoMediaWindow::~KoMediaWindow()
{
    clear();
}

void KoMediaWindow::loadStyleSheet()
{
    setStyleSheet(styleSheet() + QString::fromLatin1(kTheme));
}

// A null item is ignored and leaves the current file as it is. The path is copied, so the item
// need not outlive the call.
void KoMediaWindow::Setdata(Ko_PolygonItem* item)
{
    if (!item)
        return;
    // The old player and instance must be released before m_instance is overwritten below, or they
    // would leak.
    clear();
    m_path = item->path;
    setWindowTitle(QString::fromStdString(m_path));
    SystemClear();
    m_instance = libvlc_new(0, nullptr);
}

void KoMediaWindow::SetBtn(PlayerState state)
{
    m_start->setEnabled(state == Stopped);
    m_pause->setEnabled(state != Stopped);
    m_stop->setEnabled(state != Stopped);
}

// Resets the display and forgets the pointers without releasing anything, so a live player has to
// be released first, as OnStop does.
void KoMediaWindow::SystemClear()
{
    SetBtn(Stopped);
    m_state = Stopped;
    m_elapsed->setText(QStringLiteral("00:00:00"));
    m_total->setText(QStringLiteral("00:00:00"));
    m_player = nullptr;
    m_media = nullptr;
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(0);
}

// libvlc expects paths as UTF-8 with the platform's own separators.
std::string KoMediaWindow::PlayerPath(const std::string& mediaPath)
{
    return QDir::toNativeSeparators(QString::fromStdString(mediaPath)).toUtf8().toStdString();
}

void KoMediaWindow::refuse()
{
    IPTRLContext* context = IPTRLContext::Instance();
    ptrl::ShowMessageBox(context ? context->GetMainWidget() : nullptr, "提示", "无法播放媒体文件：" + m_path,
                         ptrl::Critical, ptrl::OkButton);
}

void KoMediaWindow::OnStart(bool)
{
    // There is no instance before Setdata or after clear, and an existing player means that the
    // file is already started.
    if (!m_instance || m_player)
        return;
    // Creating the media does not open the file, so a missing one would otherwise show up only
    // during playback.
    if (!QFileInfo(QString::fromStdString(m_path)).isFile()) {
        refuse();
        return;
    }
    m_media = libvlc_media_new_path(m_instance, PlayerPath(m_path).c_str());
    if (!m_media) {
        refuse();
        return;
    }
    m_player = libvlc_media_player_new_from_media(m_media);
    // The player holds its own reference to the media, so this one can be dropped at once, even
    // when no player was created.
    libvlc_media_release(m_media);
    m_media = nullptr;
    if (!m_player) {
        refuse();
        return;
    }
    // The window has to be set before playback starts; otherwise libvlc opens a window of its own
    // for the video.
    libvlc_media_player_set_xwindow(m_player, uint32_t(m_surface->winId()));
    if (libvlc_media_player_play(m_player) != 0) {
        // Releases the player first, so that the window is back in its stopped state when the
        // message appears.
        OnStop(true);
        refuse();
        return;
    }
    m_state = Playing;
    // Stays false until update sees a length, which is how a normal end is told from a file that
    // could not be read.
    m_opened = false;
    SetBtn(Playing);
    // A unique connection keeps a restart from running update twice per tick.
    connect(&m_timer, &QTimer::timeout, this, &KoMediaWindow::update, Qt::UniqueConnection);
    m_timer.start();
}

void KoMediaWindow::OnPause(bool)
{
    if (!m_player)
        return;
    if (m_state == Playing) {
        libvlc_media_player_set_pause(m_player, 1);
        m_state = Paused;
        m_pause->setText(tr("播放"));
    } else if (m_state == Paused) {
        libvlc_media_player_set_pause(m_player, 0);
        m_state = Playing;
        m_pause->setText(tr("暂停"));
    }
}

// May be called at any time: without a player it only resets the display. The argument is ignored.
void KoMediaWindow::OnStop(bool)
{
    if (m_player) {
        // Stopping waits for the library's threads, so nothing draws into
        // the surface or calls back after the release.
        libvlc_media_player_stop(m_player);
        libvlc_media_player_release(m_player);
        m_player = nullptr;
        disconnect(&m_timer, &QTimer::timeout, this, &KoMediaWindow::update);
    }
    SystemClear();
}

void KoMediaWindow::OnHScroll(int value)
{
    // Turns percent into libvlc's range from 0 to 1, so a slider value of 50 seeks to 0.5.
    if (m_player)
        libvlc_media_player_set_position(m_player, float(value / 100.0));
}

// Drops the fraction of a second and splits the rest: 3725999 ms gives 3725 s, shown as 01:02:05.
// The hours are not wrapped at 24.
QString KoMediaWindow::FormatTime(int milliseconds)
{
    const int seconds = milliseconds / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return QString::fromLatin1(text);
}

void KoMediaWindow::update()
{
    if (!m_player)
        return;
    const int time = int(libvlc_media_player_get_time(m_player));
    // libvlc reports -1 while it has no time, so the label keeps its last text until a positive
    // one arrives.
    if (time > 0)
        m_elapsed->setText(FormatTime(time));
    const int length = int(libvlc_media_player_get_length(m_player));
    if (length > 0) {
        m_opened = true;
        m_total->setText(FormatTime(length));
        const QSignalBlocker quiet(m_slider);   // the timer's update does not seek
        // At 30000 ms of 120000 the slider stands at 25. The product is taken in 64 bits, because
        // 32 bits would overflow after about six hours of playback.
        m_slider->setValue(int(qint64(qMax(time, 0)) * 100 / length));
    }
    // Checked last, because both branches release the player and nothing after them may use it.
    const libvlc_state_t state = libvlc_media_player_get_state(m_player);
    if (state == libvlc_Ended && m_opened) {
        OnStop(true);
    } else if (state == libvlc_Error || state == libvlc_Ended) {
        // Ended before the library ever knew a length: it could not read the file.
        OnStop(true);
        refuse();
    }
}

// The player goes before the instance it was created from. Afterwards OnStart does nothing until
// Setdata is called again.
void KoMediaWindow::clear()
{
    OnStop(true);
    if (m_instance) {
        libvlc_release(m_instance);
        m_instance = nullptr;
    }
}

void KoMediaWindow::closeEvent(QCloseEvent* event)
{
    // Playback has ended and the library is released by the time listeners hear of the close.
    clear();
    emit sendcloseevent();
    QWidget::closeEvent(event);
}

// The input is read in the system's local 8-bit encoding and only up to its first zero byte.
void KoMediaWindow::UNICODE_to_UTF8(const std::string& in, std::string& out)
{
    out = QString::fromLocal8Bit(in.c_str()).toUtf8().toStdString();
}
