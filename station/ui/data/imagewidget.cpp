/*
 * Shows one image file under its name and lets the operator outline a region on it. Mouse presses
 * collect scene points until a right click closes them into a polygon; its vertices leave the view
 * as "x,y" strings, and the surrounding widget stores them and sends them on with the index given
 * for the file. Image and marks share one scene and are told apart only by their item flags.
 * m_zoom mirrors the view's scale and must be kept in step with it.
 */
#include "imagewidget.h"

#include "mymessagebox.h"

#include <QFileInfo>
#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

const double kStep = 1.3;

void hint(const QString& text)
{
    MyMessageBox(QStringLiteral("提示"), text, 1).exec();
}

QPointF parsePoint(const QString& s)
{
    const int comma = s.indexOf(QLatin1Char(','));
    return QPointF(s.left(comma).toDouble(), s.mid(comma + 1).toDouble());
}

double cross(const QPointF& u, const QPointF& v) { return u.x() * v.y() - u.y() * v.x(); }

// B1 and B2 strictly on opposite sides of the line through A1 and A2.
bool straddles(const QPointF& a1, const QPointF& a2, const QPointF& b1, const QPointF& b2)
{
    // The two products have opposite signs only when B1 and B2 lie on different sides. A point on
    // the line gives 0, which keeps touching edges from counting.
    return cross(b1 - a1, a2 - a1) * cross(b2 - a1, a2 - a1) < 0;
}

// 16-bit band images hold small counts: stretched between their own
// minimum and maximum they show the board instead of a black picture.
QImage displayImage(const QImage& image)
{
    if (image.format() != QImage::Format_Grayscale16)
        return image;
    quint16 lo = 0xFFFF, hi = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint16*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            lo = std::min(lo, row[x]);
            hi = std::max(hi, row[x]);
        }
    }
    QImage out(image.size(), QImage::Format_Grayscale8);
    // With lo 100 and hi 610 the scale is 0.5, and a count of 301 becomes 100.5 + 0.5 = 101. A
    // flat image has no range to divide by and is drawn in mid grey, 128.
    const double scale = hi > lo ? 255.0 / (hi - lo) : 0.0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const quint16*>(image.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            o[x] = hi > lo ? uchar((in[x] - lo) * scale + 0.5) : 128;
    }
    return out;
}

} // namespace

MyQGraphicsView::MyQGraphicsView(QWidget* parent) : QGraphicsView(parent)
{
    setMouseTracking(true);
}

void MyQGraphicsView::setImage(const QImage& image)
{
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(image, Qt::AutoColor));
    // The flags also identify the image: removeMarks deletes items that have none, so without them
    // the picture would vanish on the first left click.
    item->setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemSendsGeometryChanges);
    QGraphicsScene* old = scene();
    auto* s = new QGraphicsScene(this);
    s->addItem(item);
    setScene(s);
    // setScene does not take ownership of a scene, so the replaced one has to be deleted here, but
    // only if it belongs to this view.
    if (old && old->parent() == this)
        old->deleteLater();
    show();
}

// Changes only the view's transform. Callers change m_zoom by the same factor, because fitZoom and
// panning calculate with it.
void MyQGraphicsView::scaleBy(double factor)
{
    scale(factor, factor);
}

// Ends at the same zoom from whatever wheel step the view stands at, regardless of the image size.
// The limit lies just above 1/1.69, so 1.0 goes to 0.769, 0.5917 and, with the extra step, 0.455.
// Called again at 0.455, it climbs to 0.769 first and comes back down.
void MyQGraphicsView::fitZoom()
{
    const double k = 0.59171598;
    while (m_zoom < k) {
        scaleBy(kStep);
        m_zoom *= kStep;
    }
    if (m_zoom > k) {
        while (m_zoom > k) {
            scaleBy(1.0 / kStep);
            m_zoom /= kStep;
        }
        scaleBy(1.0 / kStep);
        m_zoom /= kStep;
    }
}

QString MyQGraphicsView::vertexText(const QPointF& p)
{
    // QString::number writes a decimal point in every locale, so the comma stays free as the
    // separator: 1234.567 and 80 give "1234.57,80".
    return QStringLiteral("%1,%2").arg(QString::number(p.x(), 'g', 6), QString::number(p.y(), 'g', 6));
}

bool MyQGraphicsView::isSelfIntersecting(const QStringList& vertices)
{
    const int n = vertices.size();
    if (n < 2)
        return false;
    QVector<QPointF> p;
    for (const QString& v : vertices)
        p << parsePoint(v);
    for (int i = 0; i < n; ++i) {
        // The modulo adds the closing edge from the last vertex to the first. For 0,0 10,10 10,0
        // 0,10 the first and third edges cross at 5,5, so the result is true.
        const QPointF a1 = p[i], a2 = p[(i + 1) % n];
        for (int j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const QPointF b1 = p[j], b2 = p[(j + 1) % n];
            const bool xOverlap = std::min(b1.x(), b2.x()) <= std::max(a1.x(), a2.x())
                && std::max(b1.x(), b2.x()) >= std::min(a1.x(), a2.x());
            const bool yOverlap = std::min(b1.y(), b2.y()) <= std::max(a1.y(), a2.y())
                && std::max(b1.y(), b2.y()) >= std::min(a1.y(), a2.y());
            // Both directions are needed, since a segment can straddle the other's line beyond the
            // other's ends. Neighbouring edges share a vertex, which gives a product of 0.
            if (xOverlap && yOverlap && straddles(a1, a2, b1, b2) && straddles(b1, b2, a1, a2))
                return true;
        }
    }
    return false;
}

// Marks are the items with no flags; the image item keeps its own.
void MyQGraphicsView::removeMarks()
{
    for (QGraphicsItem* item : scene()->items())
        if (item->flags() == QGraphicsItem::GraphicsItemFlags()) {
            // removeItem hands ownership back to the caller, hence the delete.
            scene()->removeItem(item);
            delete item;
        }
}

void MyQGraphicsView::mousePressEvent(QMouseEvent* event)
{
    if (!scene())
        return;
    if (event->button() == Qt::LeftButton) {
        // The outline of a finished region stays visible until the first vertex of the next one.
        if (m_points.isEmpty())
            removeMarks();
        if (m_points.size() < m_maxPoints) {
            const QPointF p = mapToScene(event->pos());
            m_points << p;
            m_polygon << p;
            scene()->addEllipse(p.x() - 1, p.y() - 1, 5, 5, QPen(QColor(255, 0, 0), 5));
            if (m_points.size() >= 2)
                scene()->addLine(QLineF(m_points[m_points.size() - 2], p), QPen(QColor(255, 0, 0), 3));
        } else {
            hint(QStringLiteral("本软件现阶段支持绘制%1边形轮廓区域选取！").arg(m_maxPoints));
        }
    } else if (event->button() == Qt::RightButton) {
        const int n = m_points.size();
        removeMarks();
        m_points.clear();
        // One to three vertices are refused. With none, an empty list is emitted, which also
        // empties the region stored in imageWidget.
        if (n >= 1 && n <= 3) {
            hint(QStringLiteral("请选择至少4个顶点！"));
            m_polygon.clear();
        } else {
            scene()->addPolygon(m_polygon, QPen(QColor(255, 0, 0), 3));
            QStringList list;
            for (const QPointF& p : m_polygon)
                list << vertexText(p);
            m_polygon.clear();
            // The polygon is already drawn at this point, so a self-crossing outline stays on
            // screen although its points are not sent.
            if (isSelfIntersecting(list))
                hint(QStringLiteral("选择RIO区域存在内交叉，请重新绘RIO区域！"));
            else
                emit signalPolygonPoints(list);
        }
    } else if (event->button() == Qt::MiddleButton) {
        setCursor(Qt::PointingHandCursor);
        m_panStart = mapToScene(event->pos());
    }
    QGraphicsView::mousePressEvent(event);
}

void MyQGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!scene())
        return;
    if (event->button() == Qt::MiddleButton) {
        setCursor(Qt::CrossCursor);
        m_panEnd = mapToScene(event->pos());
        // The drag is measured in scene units but the scroll bars count view pixels, hence m_zoom:
        // 100 units to the right at zoom 1.3 lower the value by 130, moving the image to the
        // right.
        horizontalScrollBar()->setValue(
            int(horizontalScrollBar()->value() - (m_panEnd.x() - m_panStart.x()) * m_zoom));
        verticalScrollBar()->setValue(int(verticalScrollBar()->value() - (m_panEnd.y() - m_panStart.y()) * m_zoom));
        scene()->update();
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void MyQGraphicsView::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() > 0) {
        scaleBy(kStep);
        m_zoom *= kStep;
    } else {
        scaleBy(1.0 / kStep);
        m_zoom /= kStep;
    }
    QGraphicsView::wheelEvent(event);
}

imageWidget::imageWidget(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Form"));
    setFixedSize(540, 640);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName("verticalLayout_2");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    m_name = new QLabel(this);
    m_name->setObjectName("label_2");
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setFixedHeight(30);
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(m_name);
    auto* area = new QScrollArea(this);
    area->setObjectName("scrollArea");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* contents = new QWidget;
    contents->setObjectName("scrollAreaWidgetContents");
    contents->resize(640, 480);
    auto* inner = new QVBoxLayout(contents);
    inner->setObjectName("verticalLayout");
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    area->setWidget(contents);
    outer->addWidget(area);
    m_view = new MyQGraphicsView(this);
    inner->addWidget(m_view);
    connect(m_view, &MyQGraphicsView::signalPolygonPoints, this, &imageWidget::slotOnPolygonPoints);
}

imageWidget::~imageWidget() = default;

void imageWidget::setImageFile(const QString& path, int index)
{
    m_index = index;
    m_name->setText(QFileInfo(path).fileName());
    // An unreadable file gives a null QImage, which displayImage returns unchanged, so the view
    // then shows an empty pixmap.
    m_view->setImage(displayImage(QImage(path)));
    m_view->fitZoom();
}

void imageWidget::setMaxPolygonPoints(int n) { m_view->setMaxPoints(n); }

void imageWidget::slotOnPolygonPoints(QStringList list)
{
    // Stored before the signal goes out, so a directly connected receiver already gets this list
    // from getPolygonPoints.
    m_points = list;
    emit signalPolygon(m_index, list);
}

// The meta-object code lives with the class, so a program using only this
// class does not pull in every other class of the library.
#include "moc_imagewidget.cpp"
