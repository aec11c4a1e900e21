#include "videowidget.h"

#include "reelview/Reelview.h"
#include "shmpresenter.h"

#include <QDateTime>
#include <QBackingStore>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <cstring>
#include <utility>

namespace {
constexpr int kCheckMs = 2000;
constexpr qint64 kStallSeconds = 7;

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}
} // namespace

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName("VideoWidget");
    resize(443, 382);
    setWindowTitle("Form");
    setStyleSheet("\nbackground: #000000;\nborder:1px solid #4169E1;\n\n");
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName("horizontalLayout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName("label");
    // The frames are fitted to the label: its size must not follow them.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(m_label);
    // The label paints every pixel itself (the picture, then black around
    // it): neither its style-sheet background nor the view beneath it is
    // filled again under each frame.
    m_label->setAttribute(Qt::WA_OpaquePaintEvent);
    m_label->installEventFilter(this);
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(kCheckMs);
    connect(this, &VideoWidget::signal_play_event, this, &VideoWidget::play_event);
    // Connected once; frames after stopVideo are dropped by the playing flag.
    connect(this, &VideoWidget::signal_play_image, this, &VideoWidget::play_image);
    connect(m_checkTimer, &QTimer::timeout, this, &VideoWidget::slot_checkPlayTimeOut);
}

VideoWidget::~VideoWidget()
{
    if (m_player)
        Reelview_CloseUrl(m_player);
    m_checkTimer->stop();
}

QString VideoWidget::playing() const
{
    if (m_playing != 1)
        return QString();
    return m_socket ? QStringLiteral("socket:%1").arg(*m_socket) : m_url;
}

Reelview_t* VideoWidget::open(const QString& url, int* socket)
{
    inArg_t arg;
    const QByteArray text = socket ? QByteArray("rtp://") : url.toUtf8();
    std::strncpy(arg.url, text.constData(), sizeof arg.url - 1);
    std::strncpy(arg.localIp, "0.0.0.0", sizeof arg.localIp - 1);
    arg.callback = &VideoWidget::playerCallback;
    arg.displayMode = 1;
    arg.outputMode = 2;
    arg.userData = this;
    arg.hwnd = reinterpret_cast<void*>(m_label->winId());
    // Made before the player starts: its thread asks it for frames.
    if (!m_presenter && (m_presenter = ShmPresenter::open(m_label->winId(), [this] { m_label->update(); })))
        m_nativePaint = true;
    arg.channel = 0;
    arg.timeoutMs = 500;
    arg.reserved = 1000;
    arg.socket = socket;
    arg.transport = socket ? 1 : 2;
    return Reelview_OpenUrl(arg);
}

int VideoWidget::playVideo(int* socket)
{
    qDebug() << "playVideo tcp" << (socket ? *socket : -1);
    if (m_player) // a second play replaces the first, never leaks it
        stopVideo();
    qDebug() << "playVideo tcp Reelview_OpenUrl";
    m_player = socket ? open(QString(), socket) : nullptr;
    if (!m_player) {
        qDebug() << "playVideo tcp Reelview_OpenUrl err!";
        m_playing = 0;
        m_label->repaint();
        return 1;
    }
    started(QString(), socket);
    return 0;
}

int VideoWidget::playVideo(const QString& url)
{
    qDebug() << "playVideo:" << url;
    if (url.isEmpty())
        return 1;
    if (m_player)
        stopVideo();
    m_player = open(url, nullptr);
    if (!m_player) {
        m_playing = 0;
        m_label->repaint();
        return 1;
    }
    started(url, nullptr);
    return 0;
}

void VideoWidget::started(const QString& url, int* socket)
{
    m_playing = 1;
    qDebug() << "start_play successed\r\n";
    m_streamFailed = false;
    m_lastFrameTime = nowSeconds();
    m_url = url;
    m_socket = socket;
    m_checkTimer->start(kCheckMs);
}

int VideoWidget::stopVideo()
{
    // Also between a stall and its reopen (no player): the check stops too,
    // so a stopped view never reopens by itself.
    m_playing = 0;
    m_checkTimer->stop();
    if (m_player) {
        qDebug() << "Reelview_CloseUrl begin……";
        Reelview_CloseUrl(m_player);
        qDebug() << "Reelview_CloseUrl end！";
    }
    m_player = nullptr;
    m_url.clear();
    m_socket = nullptr;
    {
        QMutexLocker guard(&m_frameLock);
        m_pendingFrame = QImage();
        m_spareFrame = QImage();
    }
    m_filling = QImage(); // the player's threads have ended
    m_shownFrame = QImage();
    clearLabel();
    return 0;
}

void VideoWidget::clearLabel()
{
    m_label->clear();
    m_label->repaint();
}

QImage VideoWidget::takeFreeFrame(int width, int height, bool pendingToo)
{
    // A picture of our own that nobody else holds any more (an untaken
    // frame, or one the label has let go), so 1080p frames do not cost a
    // fresh allocation and its page faults each.
    QImage frame;
    {
        QMutexLocker guard(&m_frameLock);
        if (pendingToo)
            frame.swap(m_pendingFrame); // a frame the GUI has not taken yet is replaced
        if (frame.isNull())
            frame.swap(m_spareFrame);
    }
    if (frame.width() != width || frame.height() != height || !frame.isDetached())
        frame = m_presenter ? m_presenter->allocate(width, height) : QImage(width, height, QImage::Format_RGB32);
    return frame;
}

int VideoWidget::playerCallback(int32_t event, void* user, char* data, int32_t, int32_t a, int32_t b, float, float)
{
    auto* self = static_cast<VideoWidget*>(user);
    if (event == REELVIEW_EVENT_PICTURE_BUFFER && a > 0 && b > 0) {
        // The player scales the next picture straight into a frame of ours,
        // and waits for its time to show it: the frame waiting for the GUI
        // stays there meanwhile.
        QImage& filling = self->m_filling;
        if (filling.width() != a || filling.height() != b || !filling.isDetached())
            filling = self->takeFreeFrame(a, b, false);
        *reinterpret_cast<uint8_t**>(data) = filling.isNull() ? nullptr : filling.bits();
        return 0;
    }
    if (event == REELVIEW_EVENT_PICTURE && a > 0) {
        QImage frame;
        if (!self->m_filling.isNull() && reinterpret_cast<const uchar*>(data) == self->m_filling.constBits()) {
            frame.swap(self->m_filling);
        } else {
            // Copied before the callback returns: the player reuses its buffer.
            frame = self->takeFreeFrame(a, b, true);
            if (frame.isNull())
                return 0;
            std::memcpy(frame.bits(), data, size_t(a) * 4 * size_t(b));
        }
        self->m_lastFrameTime = nowSeconds();
        bool post = false;
        {
            QMutexLocker guard(&self->m_frameLock);
            self->m_pendingFrame.swap(frame);
            post = !self->m_deliveryQueued;
            self->m_deliveryQueued = true;
            // The frame it replaces was never handed out: the next to fill.
            if (self->m_spareFrame.isNull())
                self->m_spareFrame.swap(frame);
        }
        if (post)
            QMetaObject::invokeMethod(self, [self] { self->deliverFrame(); }, Qt::QueuedConnection);
        return 0;
    }
    // The event's text is the player's and ends with the callback; no event reads it.
    Q_UNUSED(data);
    QMetaObject::invokeMethod(self, [self, event] { emit self->signal_play_event(event, nullptr); },
                              Qt::QueuedConnection);
    return 0;
}

void VideoWidget::deliverFrame()
{
    QImage frame;
    {
        QMutexLocker guard(&m_frameLock);
        frame.swap(m_pendingFrame);
        m_deliveryQueued = false;
    }
    if (frame.isNull())
        return;
    emit signal_play_image(frame, 0, frame.width(), frame.height());
    // The frame shown before this one: the player thread fills it next if by
    // then nobody holds it any more (the label has let go of it).
    QImage previous = std::exchange(m_shownFrame, std::move(frame));
    if (!previous.isNull()) {
        QMutexLocker guard(&m_frameLock);
        m_spareFrame.swap(previous);
    }
}

void VideoWidget::play_image(QImage image, int, int iw, int ih)
{
    if (image.isNull() || m_playing != 1)
        return;
    m_label->clear();
    m_label->setPixmap(QPixmap::fromImage(image.scaled(iw, ih, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    ++m_framesShown;
}

void VideoWidget::play_event(int itype, char*)
{
    if (itype == REELVIEW_EVENT_STREAM_FAILED) {
        qDebug() << "video Play err!!!";
        m_streamFailed = true;
        m_lastFrameTime = 0;
    }
}

void VideoWidget::slot_checkPlayTimeOut()
{
    if (m_playing != 1 || (m_url.isEmpty() && !m_socket))
        return;
    const qint64 last = m_lastFrameTime, now = nowSeconds();
    if (!m_streamFailed && now - last < kStallSeconds)
        return;
    m_streamFailed = false;
    qDebug() << "video Play TimeOut!!!" << last << now;
    clearLabel();
    m_lastFrameTime = now;
    if (m_player)
        Reelview_CloseUrl(m_player);
    m_player = nullptr;
    if (m_url.isEmpty()) {
        emit signal_updateSocket();
        return;
    }
    m_player = open(m_url, nullptr);
    if (m_player) {
        qDebug() << " recover play successed\r\n";
        m_lastFrameTime = nowSeconds();
    }
}

QRect VideoWidget::picturePlace() const
{
    const QPixmap shown = m_label->pixmap(Qt::ReturnByValue);
    return shown.isNull() ? QRect()
                          : QStyle::alignedRect(m_label->layoutDirection(), m_label->alignment(),
                                                shown.size() / shown.devicePixelRatio(), m_label->contentsRect());
}

void VideoWidget::refreshAround()
{
    const QRect where = picturePlace();
    if (!m_nativePaint || (m_around.size() == m_label->size() && m_aroundPicture == where))
        return;
    // Black where the label paints nothing (the view's background).
    m_around = QImage(m_label->size(), QImage::Format_RGB32);
    m_around.fill(Qt::black);
    m_label->render(&m_around);
    m_aroundPicture = where;
    m_label->update();
}

void VideoWidget::paintNatively()
{
    const QPixmap shown = m_label->pixmap(Qt::ReturnByValue);
    QImage picture = shown.toImage(); // the player's frame itself, not a copy
    if (!picture.isNull() && picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    const QRect where = picturePlace();
    // What the label paints around a picture (black, its frame) depends only
    // on the picture's place; painted anew by refreshAround() (not here: a
    // painting cannot start another).
    if (m_around.size() != m_label->size() || m_aroundPicture != where) {
        QMetaObject::invokeMethod(this, [this] { refreshAround(); }, Qt::QueuedConnection);
        return;
    }
    // The label draws its picture within its contents only.
    const QRect contents = m_label->contentsRect();
    if (m_presenter->show(m_label->size(), picture, where.topLeft(), contents, m_around,
                          QRegion(m_label->rect()) - (where & contents)))
        return;
    m_nativePaint = false;
    m_presenter->hide();
    m_label->update();
}

namespace {
// Whether the widget paints for its window (into the window's backing
// store), not for render() or grab(): the device a painter on it reaches.
bool paintingForTheScreen(QWidget* widget)
{
    QBackingStore* store = widget->backingStore();
    if (!store)
        return false;
    QPainter probe(widget);
    const QPaintDevice* target = probe.paintEngine() ? probe.paintEngine()->paintDevice() : nullptr;
    return target == store->paintDevice();
}
} // namespace

bool VideoWidget::eventFilter(QObject* watched, QEvent* event)
{
    // On the screen the presenter's window over the label shows the picture
    // (and what lies around it): nothing goes into the backing store. Any
    // other painting is the label's own.
    if (watched == m_label && event->type() == QEvent::Paint && m_nativePaint && paintingForTheScreen(m_label)) {
        paintNatively();
        if (m_nativePaint)
            return true;
    }
    if (watched == m_label && event->type() == QEvent::Paint) {
        // Black where the label's own painting (frame, picture) leaves the
        // backing store as it was.
        QRegion around(m_label->rect());
        const QPixmap shown = m_label->pixmap(Qt::ReturnByValue);
        if (!shown.isNull())
            around -= QStyle::alignedRect(m_label->layoutDirection(), m_label->alignment(),
                                          shown.size() / shown.devicePixelRatio(), m_label->contentsRect());
        QPainter painter(m_label);
        painter.setClipRegion(around & static_cast<QPaintEvent*>(event)->region());
        painter.fillRect(m_label->rect(), Qt::black);
    }
    return QWidget::eventFilter(watched, event);
}

void VideoWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    emit signal_DoubleClicked();
    QWidget::mouseDoubleClickEvent(e);
}
