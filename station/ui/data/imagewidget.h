// The region drawing view: one image in a graphics view on which the operator
// outlines a region by clicking its vertices (left button), finishes it with
// the right button, zooms with the wheel and pans with the middle button.
// Vertices are image pixel coordinates, each written "x,y".
#pragma once

#include <QGraphicsView>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QStringList>
#include <QWidget>

class QLabel;
class QImage;

class MyQGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit MyQGraphicsView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void fitZoom();
    void setMaxPoints(int n) { m_maxPoints = n; }
    int maxPoints() const { return m_maxPoints; }
    double zoom() const { return m_zoom; }

    // True when two edges of the closed polygon cross properly (touching,
    // a shared vertex or collinear overlap do not count).
    static bool isSelfIntersecting(const QStringList& vertices);
    // "x,y" with at most six significant digits each.
    static QString vertexText(const QPointF& p);

signals:
    void signalPolygonPoints(QStringList list);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void scaleBy(double factor);
    void removeMarks();

    double m_zoom = 1.0;
    QPointF m_panStart, m_panEnd;
    int m_maxPoints = 4;
    QList<QPointF> m_points;
    QPolygonF m_polygon;
};

class imageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit imageWidget(QWidget* parent = nullptr);
    ~imageWidget() override;

    void setImageFile(const QString& path, int index);
    void setMaxPolygonPoints(int n);
    QStringList getPolygonPoints() const { return m_points; }
    MyQGraphicsView* view() const { return m_view; }

signals:
    void signalPolygon(int index, QStringList list);

public slots:
    void slotOnMakePolygon(bool) {}
    void slotOnPolygonPoints(QStringList list);

private:
    int m_index = 0;
    QStringList m_points;
    QLabel* m_name;
    MyQGraphicsView* m_view;
};
