// The station's live video view: one label showing the decoded frames of
// one camera, from the camera's video socket or from an RTP address. Frames
// come back through Reelview's callback on a player thread; only the latest
// one waits for the GUI thread. A stream without a frame for 7 s is reopened
// (address) or a new socket is asked for (signal_updateSocket); a stopped
// view never reopens by itself.
#pragma once

#include <QImage>
#include <QMutex>
#include <QWidget>
#include <atomic>
#include <memory>

class ShmPresenter;

class QLabel;
class QTimer;
struct Reelview_t;

class VideoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoWidget(QWidget* parent = nullptr);
    // Stops a stream that still plays, so no frame reaches a freed view.
    ~VideoWidget() override;
    // True while the label's picture goes to the screen from the player's
    // shared frames (X11 with MIT-SHM) rather than through the window's
    // backing store.
    bool paintsNatively() const { return m_nativePaint; }

    // 0 opened, 1 not. The socket variable is the caller's (the hub's).
    int playVideo(int* socket);
    int playVideo(const QString& url);
    // Stops playing, the stall check included (always 0).
    int stopVideo();

    // What plays: the URL, "socket:<n>", or empty.
    QString playing() const;
    bool isPlaying() const { return m_playing == 1; }
    QLabel* label() const { return m_label; }
    // Frames shown since construction.
    int framesShown() const { return m_framesShown; }

signals:
    void signal_DoubleClicked();
    void signal_play_event(int itype, char* c_mes);
    void signal_play_image(QImage image, int itype, int iw, int ih);
    void signal_updateSocket();

public slots:
    void play_image(QImage image, int itype, int iw, int ih);
    void play_event(int itype, char* c_mes);
    void slot_checkPlayTimeOut();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int playerCallback(int32_t event, void* user, char* data, int32_t zero, int32_t a, int32_t b,
                              float x, float y);
    Reelview_t* open(const QString& url, int* socket);
    void started(const QString& url, int* socket);
    void clearLabel();
    void deliverFrame();
    // A free picture buffer of the size (player thread): the spare, or with
    // `pendingToo` first the frame the GUI has not taken yet.
    QImage takeFreeFrame(int width, int height, bool pendingToo);
    // The label's picture put on the screen by the presenter; where the X
    // server refuses it, the label paints itself from then on.
    void paintNatively();
    // Where the label shows its picture, and what it paints around it.
    QRect picturePlace() const;
    void refreshAround();

    QLabel* m_label;
    QTimer* m_checkTimer;
    Reelview_t* m_player = nullptr;
    std::atomic<qint64> m_lastFrameTime{0};
    // The player said its stream failed: the next check reopens it, also when
    // a picture it still had in hand came after the failure.
    std::atomic<bool> m_streamFailed{false};
    int m_playing = 0;
    QString m_url;
    int* m_socket = nullptr;
    int m_framesShown = 0;

    // The newest frame not yet shown, and whether a delivery is on its way;
    // a picture buffer free for the next frame. The frame last shown is the
    // GUI thread's (it becomes the spare once the label lets go of it).
    QMutex m_frameLock;
    QImage m_pendingFrame;
    QImage m_spareFrame;
    bool m_deliveryQueued = false;
    QImage m_shownFrame;
    // The frame the player is scaling its next picture into (player thread
    // only, while it plays).
    QImage m_filling;

    // Where the display allows it, the player's frames lie in shared memory
    // and the label's picture goes from there to its window (no copy into
    // the window's backing store); m_around is the label as it paints itself
    // around a picture at m_aroundPicture (black, its frame).
    std::unique_ptr<ShmPresenter> m_presenter;
    bool m_nativePaint = false;
    QImage m_around;
    QRect m_aroundPicture;
};
