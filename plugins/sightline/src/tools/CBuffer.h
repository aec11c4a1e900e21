// 缓冲区分析 ("878 p_BUFFER"): after a dialog (shape kind, radius in km,
// colour), a point, a line or a polygon drawn on the globe and, on a right
// click, the area within the radius around it, laid on the terrain. A
// point is buffered as itself (a disc). Another right click clears.
#pragma once

#include "core/BufferZone.h"

#include <engine/Gizmo.h>
#include <framekit/BaseDialog.h>
#include <scenehub/CommandHandler.h>

#include <earth/Style.h>

#include <QColor>

#include <osg/Group>

#include <vector>

class QDoubleSpinBox;
class QRadioButton;

namespace sightline {

class CBufferDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit CBufferDialog(QWidget* parent = nullptr);

    int m_nGeometryType = 1;
    QColor m_bufferColor{255, 255, 0, 255};
    double m_dBufferRadius = 1;
    bool m_bAccepted = false;

    QDoubleSpinBox* dsb_radius;
    QRadioButton *rbt_point, *rbt_line, *rbt_polygon;

private slots:
    void slotStartBuffer();
    void slotGetColor();
    void slotPoint();
    void slotLine();
    void slotPolygon();
};

class CBuffer : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CBuffer();
    ~CBuffer() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;

    // Puts a geographic point on the terrain (the vertical line through it
    // from -10 km to 10 km meets the map node); a miss keeps its height.
    static osg::Vec3d clampToTerrain(const osg::Vec3d& geo);

private:
    bool pickWorldPoint(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out);
    void drawPointMarker(const osg::Vec3d& point);
    void bufferLine(const osg::Vec3d& a, const osg::Vec3d& b, bool final);
    void bufferPolygon(const std::vector<osg::Vec3d>& points, bool final);
    void bufferPoint(const osg::Vec3d& centre);
    void addBuffer(BufferKind kind, const std::vector<osg::Vec3d>& worldPoints, osg::Group* group);
    void clearBuffers();

    int m_bPointPlaced = 0;
    int m_nLineStage = 0;
    int m_bComputed = 0;
    int m_nMode = 1;
    QColor m_color{255, 255, 0, 255};
    double m_dRadius = 1;
    bool m_bActive = false;
    double m_dPressX = 0, m_dPressY = 0;
    osg::Vec3d m_centre, m_lineStart, m_lineEnd;
    std::vector<osg::Vec3d> m_polyPoints;
    osg::ref_ptr<osg::Group> m_bufferGroup, m_pointShapeGroup, m_lineShapeGroup, m_polygonShapeGroup;
    earth::Symbology::Style m_bufferStyle;
};

} // namespace sightline
