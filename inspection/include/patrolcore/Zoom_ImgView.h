// An OpenGL view of one orthophoto crop around an anomaly, with its own pan
// and zoom, a red cross at the anomaly centre and the orthophoto path in its
// corner. The crop reader (ReadImage_Thread) fills the view's state() on its
// thread; DrawView, on the GUI thread after the reader reported the view,
// takes the crop, mark and fit over for display and uploads the texture:
// painting never touches what the reader writes. The context menu's
// "查看原始影像信息" lists the raw photos that see the anomaly centre.
//
// View transform (w, h widget size, cw, ch crop size, all pixels):
//   crop -> widget  sx = w/2 + panx + (ix - cw/2) * factor * fit
//                   sy = h/2 + pany - (ch/2 - iy) * factor * fit
// with factor = step^level and fit = min(h / ch, w / cw).
#pragma once

#include "patrolcore/IWindows.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/SdiffData.h"
#include "patrolcore/Workers.h"
#include "patrolcore/ko_progressDlg.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class CImageRead;
class QAction;
class QMenu;

class PATROL_EXPORT Zoom_ImgView : public IImgView
{
    Q_OBJECT
public:
    explicit Zoom_ImgView(QWidget* parent = nullptr);
    ~Zoom_ImgView() override;

    // Copies the observation and the patch, takes the patch centre, stores
    // the index and the widget size. Reads nothing.
    void SetView(Ko_StationItem& item, SdiffData& patch, int index);
    void DrawView();         // takes over the read crop, uploads it, repaints
    void Fun_SetTexture();
    void ShowImg();
    void DrawPoint();
    void Fun_drawcircle(double x, double y, double r);
    bool isallblack();       // true when the crop holds a non-zero sample
    void clear() override;

    void changescale(int level);
    void magnfy();
    void shrink();
    void focus();
    void restore();

    // What the crop reader reads and fills (GUI thread: only before the
    // reader starts and after it reported this view).
    ZoomViewState& state() { return m_state; }
    int index() const { return m_index; }
    bool hasContent() const { return m_content; }
    QString caption() const { return m_caption; }
    double zoomFactor() const { return m_factor; }
    int zoomLevel() const { return m_level; }
    double zoomStep() const { return m_step; }
    QPointF pan() const { return {m_panX, m_panY}; }
    const std::vector<ImageData>& foundPhotos() const { return m_found; }
    // The crop pixel position of the mark (the anomaly centre).
    QPointF markInCrop() const { return m_mark; }
    void ImgCoor2ScreenCoor(QPointF img, QPointF& screen) const;
    void ScreenCoor2ImgCoor(QPointF& img, QPointF screen) const;

public slots:
    void get_result(bool flag) { m_result = flag; }
    void OnCheckOriImg();
    void update();
    void Warnings(QString text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void setLevel(int level);
    double cropWidth() const;
    double cropHeight() const;

    std::unique_ptr<QMenu> m_menu;
    QAction* m_search = nullptr;
    std::vector<ImageData> m_found;
    ko_progressDlg m_progress;
    BasicThread* m_worker = nullptr;   // only while a search runs
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    QPointF m_last;
    double m_factor = 1.0;
    double m_step = 1.2;
    int m_level = 0;
    double m_fit = 1.0;
    double m_panX = 0, m_panY = 0;
    double m_shiftX = 0, m_shiftY = 0;
    double m_dragX = 0, m_dragY = 0;
    QPointF m_markScreen;
    QString m_caption;
    int m_index = -1;
    unsigned int m_texture = 0;
    bool m_result = false;
    bool m_content = false;
    bool m_uploadPending = false;

    ZoomViewState m_state;                  // the reader's side
    std::shared_ptr<CImageRead> m_crop;     // the painted side
    QPointF m_mark;
};
