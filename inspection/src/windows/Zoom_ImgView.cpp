/*
 * Shows a crop of a photo as a textured quad, with a red cross on the marked image point and a
 * caption on top. SetView() fills m_state, DrawView() takes the finished crop from it, and the
 * next paintGL() uploads the texture and draws. Quad, cross and coordinate conversions share m_fit
 * (crop to window), m_factor (zoom) and the pan offsets, so their formulas have to change
 * together. A menu action runs a worker on the same m_state.
 */
#include "patrolcore/Zoom_ImgView.h"

#include "patrolcore/CImageRead.h"
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionDialogs.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/RunWorker.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {
// Raises step to a whole power by repeated multiplication; a negative level inverts the result, so
// step 1.5 at level -2 gives 1 / 2.25, about 0.44.
double power(double step, int level)
{
    double f = 1.0;
    for (int i = 0; i < std::abs(level); ++i)
        f *= step;
    return level < 0 ? 1.0 / f : f;
}
} // namespace

Zoom_ImgView::Zoom_ImgView(QWidget* parent) : IImgView(parent), m_menu(new QMenu), m_progress(nullptr)
{
    m_search = new QAction(tr("查看原始影像信息"), m_menu.get());
    m_menu->addAction(m_search);
    connect(m_search, &QAction::triggered, this, &Zoom_ImgView::OnCheckOriImg);
}

Zoom_ImgView::~Zoom_ImgView()
{
    if (m_texture != 0 && context() && context()->isValid()) {
        makeCurrent();
        glDeleteTextures(1, &m_texture);
    }
    if (m_crop)
        m_crop->Close();
}

void Zoom_ImgView::SetView(Ko_StationItem& item, SdiffData& patch, int index)
{
    m_state.item = item;
    m_caption = QString::fromStdString(item.dom.path);
    setToolTip(m_caption);
    m_state.tooltip = m_caption;
    m_state.patch = patch;
    m_state.center[0] = patch.center[0];
    m_state.center[1] = patch.center[1];
    m_index = index;
    m_viewWidth = width();
    m_viewHeight = height();
    m_state.viewWidth = m_viewWidth;
    m_state.viewHeight = m_viewHeight;
}

void Zoom_ImgView::DrawView()
{
    // The reader has finished with this view: take its crop over.
    m_crop = m_state.imageReady ? m_state.reader : nullptr;
    m_mark = QPointF(m_state.centerInWindow[0], m_state.centerInWindow[1]);
    if (m_crop)
        m_fit = m_state.scale;
    m_caption = m_state.tooltip;
    setToolTip(m_caption);
    m_content = isallblack();
    // Uploaded at the next paint, when the view's GL context exists.
    m_uploadPending = true;
    updateGL();
}

// Returns true at the first non-zero byte, and false for a missing or wholly zero crop, so
// m_content means there is something to see. Padding at the row ends is skipped, as its bytes are
// not pixels.
bool Zoom_ImgView::isallblack()
{
    if (!m_crop || !m_crop->m_data)
        return false;
    const size_t rowBytes = size_t(CImageRead::RowBytes(m_crop->m_width, m_crop->m_bands));
    const size_t used = size_t(m_crop->m_width) * size_t(m_crop->m_bands);
    for (int row = 0; row < m_crop->m_height; ++row) {
        const unsigned char* p = m_crop->m_data + row * rowBytes;
        if (std::any_of(p, p + used, [](unsigned char v) { return v != 0; }))
            return true;
    }
    return false;
}

double Zoom_ImgView::cropWidth() const
{
    return m_crop ? m_crop->m_width : 0;
}

double Zoom_ImgView::cropHeight() const
{
    return m_crop ? m_crop->m_height : 0;
}

void Zoom_ImgView::Fun_SetTexture()
{
    makeCurrent();
    if (!m_crop || !m_crop->m_data)
        return;
    glShadeModel(GL_SMOOTH);
    if (m_texture != 0 && glIsTexture(m_texture))
        glDeleteTextures(1, &m_texture);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // GL steps from row to row in multiples of 4 bytes: 5 pixels of 3 bands use 15 bytes and the
    // next row is read at 16, so the crop's buffer must be padded the same way.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (m_crop->m_bands == 1)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, m_crop->m_width, m_crop->m_height, 0, GL_RED, GL_UNSIGNED_BYTE,
                     m_crop->m_data);
    else if (m_crop->m_bands == 3)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, m_crop->m_width, m_crop->m_height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     m_crop->m_data);
}

void Zoom_ImgView::initializeGL()
{
    glClearColor(0, 0, 0, 1);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void Zoom_ImgView::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, with the origin in the middle and y upwards: 800 by 600 spans -400 to
    // 400 and -300 to 300.
    glOrtho(-(w / 2), w / 2, -(h / 2), h / 2, -999999, 999999);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Zoom_ImgView::paintGL()
{
    m_viewWidth = width();
    m_viewHeight = height();
    if (m_uploadPending) {
        m_uploadPending = false;
        Fun_SetTexture();
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ShowImg();
    DrawPoint();
    // A long photo path would run off the view: its end (the file name)
    // is what tells the photos apart, so the start gives way.
    const QFont font;
    renderText(0, 10, QFontMetrics(font).elidedText(m_caption, Qt::ElideLeft, qMax(0, width() - 4)), font);
}

void Zoom_ImgView::ShowImg()
{
    if (!m_crop)
        return;
    glEnable(GL_TEXTURE_2D);
    if (m_texture != 0 && glIsTexture(m_texture)) {
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // No mipmaps are uploaded, and the default minifying filter needs them, so without this
        // line the texture would be incomplete and not sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        const double cw = cropWidth(), ch = cropHeight();
        // The smaller ratio fits the whole crop in at zoom 1: 1000 by 500 in an 800 by 600 view
        // gives min(1.2, 0.8) = 0.8. DrawPoint() relies on this value, so it has to run
        // afterwards.
        m_fit = std::min(double(m_viewHeight) / ch, double(m_viewWidth) / cw);
        const double hx = cw / 2 * m_factor * m_fit, hy = ch / 2 * m_factor * m_fit;
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        // The first row in memory has texture coordinate 0 and goes to the top edge. Corners run
        // counterclockwise, since face culling drops quads wound the other way. m_panY counts
        // downwards, hence its minus sign.
        glTexCoord2f(0, 1);
        glVertex2d(-hx + m_panX, -hy - m_panY);
        glTexCoord2f(1, 1);
        glVertex2d(hx + m_panX, -hy - m_panY);
        glTexCoord2f(1, 0);
        glVertex2d(hx + m_panX, hy - m_panY);
        glTexCoord2f(0, 0);
        glVertex2d(-hx + m_panX, hy - m_panY);
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
}

void Zoom_ImgView::DrawPoint()
{
    if (!m_crop)
        return;
    // The cross follows the anomaly through every pan and zoom.
    ImgCoor2ScreenCoor(m_mark, m_markScreen);
    const double x = m_markScreen.x() - m_viewWidth / 2.0, y = m_viewHeight / 2.0 - m_markScreen.y();
    // The quad and the cross lie at the same depth, and the default depth test would reject the
    // cross.
    glDisable(GL_DEPTH_TEST);
    glLineWidth(1);
    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    glVertex2d(x - 15, y);
    glVertex2d(x + 15, y);
    glVertex2d(x, y + 15);
    glVertex2d(x, y - 15);
    glEnd();
    glColor3f(1, 1, 1);
    glEnable(GL_DEPTH_TEST);
}

void Zoom_ImgView::Fun_drawcircle(double x, double y, double r)
{
    glBegin(GL_TRIANGLE_FAN);
    glVertex2d(x, y);
    for (int i = 0; i <= 20; ++i) {
        const double a = i * 6.28318 / 20;
        glVertex2d(x + r * std::cos(a), y + r * std::sin(a));
    }
    glEnd();
}

// Maps crop pixels to window pixels, both counted from the top left. With an 800 by 600 view, a
// 1000 by 500 crop, fit 0.8 and no zoom or pan, (750, 150) lands at 400 + 250 * 0.8 = 600 and 300
// - 100 * 0.8 = 220.
void Zoom_ImgView::ImgCoor2ScreenCoor(QPointF img, QPointF& screen) const
{
    const double w = m_viewWidth, h = m_viewHeight, cw = cropWidth(), ch = cropHeight();
    screen.setX(w / 2 + m_panX + (img.x() - cw / 2) * m_factor * m_fit);
    screen.setY(h / 2 + m_panY - (ch / 2 - img.y()) * m_factor * m_fit);
}

// The inverse of ImgCoor2ScreenCoor(): (600, 220) goes back to (750, 150) in that example. m_fit
// and m_factor divide here, so neither may be zero.
void Zoom_ImgView::ScreenCoor2ImgCoor(QPointF& img, QPointF screen) const
{
    const double w = m_viewWidth, h = m_viewHeight, cw = cropWidth(), ch = cropHeight();
    img.setX(cw / 2 + (screen.x() - w / 2 - m_panX) / m_fit / m_factor);
    img.setY(ch / 2 - (h / 2 + m_panY - screen.y()) / m_fit / m_factor);
}

void Zoom_ImgView::setLevel(int level)
{
    m_level = level;
    m_factor = power(m_step, m_level);
}

// Leaves the pan as it is, so the zoom is centred on the crop's middle rather than the window's.
void Zoom_ImgView::changescale(int level)
{
    setLevel(level);
    updateGL();
}

void Zoom_ImgView::magnfy()
{
    setLevel(m_level + 1);
    // Scaling the pan with the zoom keeps the image point at the window's centre in place.
    m_panX *= m_step;
    m_panY *= m_step;
    updateGL();
}

void Zoom_ImgView::shrink()
{
    setLevel(m_level - 1);
    m_panX /= m_step;
    m_panY /= m_step;
    updateGL();
}

void Zoom_ImgView::restore()
{
    m_factor = 1.0;
    m_step = 1.2;
    m_level = 0;
    m_fit = 1.0;
    m_panX = m_panY = m_shiftX = m_shiftY = m_dragX = m_dragY = 0;
    if (!m_crop)
        return;
    ImgCoor2ScreenCoor(m_mark, m_markScreen);
    m_shiftX = m_viewWidth / 2.0 - m_markScreen.x();
    m_shiftY = m_viewHeight / 2.0 - m_markScreen.y();
    m_panX += m_shiftX;
    m_panY += m_shiftY;
}

void Zoom_ImgView::focus()
{
    restore();
    if (!m_crop)
        return;
    setLevel(13);
    m_panX *= m_step;
    m_panY *= m_step;
    updateGL();
}

void Zoom_ImgView::clear()
{
    m_factor = 1.0;
    m_step = 1.5;
    m_level = 0;
    m_fit = 1.0;
    m_panX = m_panY = m_shiftX = m_shiftY = m_dragX = m_dragY = 0;
    if (m_crop)
        m_crop->Close();
    m_crop.reset();
    m_content = false;
    m_found.clear();
    updateGL();
}

void Zoom_ImgView::mousePressEvent(QMouseEvent* event)
{
    m_last = event->localPos();
    if (event->buttons() == Qt::RightButton)
        m_menu->exec(QCursor::pos());
}

void Zoom_ImgView::mouseDoubleClickEvent(QMouseEvent*) {}

void Zoom_ImgView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton) {
        m_dragX = event->localPos().x() - m_last.x();
        m_dragY = event->localPos().y() - m_last.y();
        m_panX += m_dragX;
        m_panY += m_dragY;
        // Moving the reference point on makes each event add only its own distance: x going 100,
        // 110, 125 pans by 10, then 15.
        m_last = event->localPos();
    }
    updateGL();
}

void Zoom_ImgView::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() <= 0)
        magnfy();
    else
        shrink();
}

void Zoom_ImgView::closeEvent(QCloseEvent* event)
{
    clear();
    IImgView::closeEvent(event);
}

// Passes the worker's progress to the dialog; despite sharing its name with QWidget::update(), it
// requests no repaint.
void Zoom_ImgView::update()
{
    if (m_worker)
        m_progress.SetProgressValue(m_worker->m_progress);
}

void Zoom_ImgView::Warnings(QString text)
{
    IPTRLContext* context = IPTRLContext::Instance();
    ptrl::ShowMessageBox(context ? context->GetMainWidget() : nullptr, "提示", text.toStdString(), ptrl::Critical,
                         ptrl::OkButton);
}

void Zoom_ImgView::OnCheckOriImg()
{
    // A worker still set means a lookup is under way, and it holds a pointer to m_state, so a
    // second request is dropped.
    if (m_worker)
        return;
    const std::string& dsm = m_state.item.dsm.path;
    if (!QFileInfo(QString::fromStdString(dsm)).isFile()) {
        Warnings(QStringLiteral("数字表面模型不存在：") + QString::fromStdString(dsm));
        return;
    }
    ptrl::RunWorker(this, m_progress, tr("正在获取原始影像信息"), std::make_unique<GetRoiImgPath_Thread>(&m_state),
                    m_worker);
    // Read straight after the call, so RunWorker() must not return before the worker has finished
    // filling m_state.
    m_found = m_state.images;
    if (m_found.empty())
        return;
    ptrl::ShowEoInfoDialog(m_found);
}
