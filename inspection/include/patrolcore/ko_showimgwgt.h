// The image window's content: for one anomaly, the orthophoto crops of a
// station's observations side by side, each in a Zoom_ImgView, two views a
// tab page (titled 1, 2, ...). Views with an unreadable orthophoto or an
// all-zero crop get no page. Crops are read by a ReadImage_Thread while the
// widget waits in a local event loop; the half-size of the read window is
// capped so that a crop (2 x half-size a side) fits GL_MAX_TEXTURE_SIZE.
// Destroying the widget stops and joins a running reader before its views
// go. GUI thread only.
#pragma once

#include "patrolcore/KoItems.h"
#include "patrolcore/SdiffData.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class ReadImage_Thread;
class Zoom_ImgView;
class QEventLoop;

class PATROL_EXPORT ko_showimgwgt : public QWidget
{
    Q_OBJECT
public:
    explicit ko_showimgwgt(QWidget* parent = nullptr);
    ~ko_showimgwgt() override;

    // Replaces the observation list; the current observation and the patch
    // change only when `setCurrent` is true.
    void SetItems(const std::vector<Ko_StationItem>& items, bool setCurrent, const Ko_StationItem& current,
                  const SdiffData& patch);
    void ClearImages();
    void Reload();
    void ShowImages();
    void StopReading();
    void QuitReading();
    bool reading() const { return m_reader != nullptr; }
    ReadImage_Thread* runningReader() const { return m_reader; }

    const std::vector<Zoom_ImgView*>& views() const { return m_views; }
    QTabWidget* tabs() const { return m_tabs; }
    QSlider* scaleSlider() const { return m_slider; }
    // The largest half-size a crop may have on this machine's GL (0: unknown).
    static int MaxHalfSize();

public slots:
    void Onmagnfy();
    void Onshrink();
    void OnChangeScale(int level);
    void Onfocus();
    void OnChangeMuiView(int state);
    void OnChangeShowView(bool on);
    void OnShowImg(bool read, int index);
    void OnChangeImgscale(int value);

private:
    bool chosen(Ko_StationItem& item) const;

    std::vector<Ko_StationItem> m_items;
    Ko_StationItem m_current;
    SdiffData m_patch;
    std::vector<Zoom_ImgView*> m_views;   // children of this widget
    QSlider* m_slider = nullptr;
    QSpinBox* m_halfSize = nullptr;
    QPushButton* m_magnfy = nullptr;
    QPushButton* m_shrink = nullptr;
    QPushButton* m_focus = nullptr;
    QCheckBox* m_multi = nullptr;
    QTabWidget* m_tabs = nullptr;
    int m_multiView = 0;
    bool m_show = true;
    ReadImage_Thread* m_reader = nullptr;
    QEventLoop* m_loop = nullptr;
};
