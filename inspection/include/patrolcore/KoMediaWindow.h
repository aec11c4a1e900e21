// A small stand-alone player for the media file of a special-polygon
// observation: a video surface, a position slider with elapsed and total
// time ("%02d:%02d:%02d"), and start, pause and stop. libvlc decodes and
// draws into the surface's native window; the window polls it every 100 ms.
// Closing or destroying the window stops and releases the player before the
// libvlc instance. A file that cannot be played is told in a box ("提示").
// GUI thread only.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <QTimer>
#include <QWidget>

#include <string>

class QLabel;
class QPushButton;
class QSlider;
class Ko_PolygonItem;
struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;

class PATROL_EXPORT KoMediaWindow : public QWidget
{
    Q_OBJECT
public:
    enum PlayerState { Stopped = 0, Playing = 1, Paused = 2 };

    explicit KoMediaWindow(QWidget* parent = nullptr);
    ~KoMediaWindow() override;

    void Setdata(Ko_PolygonItem* item);  // media path and title; fresh controls; a new libvlc instance
    void SystemClear();
    void SetBtn(PlayerState state);
    void clear();                        // stops a player, releases the instance
    void loadStyleSheet();
    static void UNICODE_to_UTF8(const std::string& in, std::string& out);
    // Milliseconds as hours:minutes:seconds ("%02d:%02d:%02d").
    static QString FormatTime(int milliseconds);
    // The path as the library takes it: native separators, UTF-8.
    static std::string PlayerPath(const std::string& mediaPath);

    PlayerState state() const { return m_state; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* totalLabel() const { return m_total; }
    QSlider* slider() const { return m_slider; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* pauseButton() const { return m_pause; }
    QPushButton* stopButton() const { return m_stop; }
    bool hasPlayer() const { return m_player != nullptr; }

public slots:
    void OnStart(bool checked = false);
    void OnPause(bool checked = false);
    void OnStop(bool checked = false);
    void OnHScroll(int value);
    void update();

signals:
    void sendcloseevent();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refuse();

    std::string m_path;
    QWidget* m_surface = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_total = nullptr;
    QTimer m_timer;
    libvlc_instance_t* m_instance = nullptr;
    libvlc_media_player_t* m_player = nullptr;
    libvlc_media_t* m_media = nullptr;
    PlayerState m_state = Stopped;
    bool m_opened = false;   // the library knew the media's length
};
