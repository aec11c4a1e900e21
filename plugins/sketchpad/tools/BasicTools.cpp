/*
 * Draws points, polylines, circles and polygons on the map, with one tool class for each, and
 * clears the results. setUp() resets a tool's nodes and styles, addPoint() fixes a point and
 * movePoint() redraws the part that follows the pointer. Nodes are made on first need and put
 * under m_drawGroup, whose reference keeps a finished shape in the scene after the tool drops its
 * own pointer. DrawRemove works apart from these: Active() pushes a message, and OnMessage() takes
 * the groups named "DRAW" off the map node.
 */
#include "BasicTools.h"

#include <earth/GLUtils.h>
#include <earth/GeoData.h>
#include <earth/GeoMath.h>
#include <earth/Geometry.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/SimpleOceanLayer.h>

#include <QCoreApplication>
#include <QDir>
#include <QToolButton>

namespace sketchpad {

using namespace earth::Symbology;
using earth::Annotation::FeatureNode;

namespace {
// Folder below which "data/images/water/watersurface1.png" lies: the
// setting SKETCHPAD_INSTALL_DIR, else the folder above the program's.
QString installFolder()
{
    // absolutePath() resolves the "..": with the program in /opt/app/bin the result is /opt/app. A
    // variable that is set but empty counts as unset.
    const QString dir = qEnvironmentVariable("SKETCHPAD_INSTALL_DIR");
    return dir.isEmpty() ? QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath() : dir;
}
} // namespace

// ---- point

DrawPoint::DrawPoint()
    : DrawTool({"550 p_DrawPoint", "点", "绘制", "point.png", "点", "DrawPoint", "DRAW",
                "点：鼠标左键开始绘制，右键结束"},
               A, true)
{
}

void DrawPoint::setUp()
{
    m_pointNode = nullptr;
    m_points.clear();
    PointSymbol* point = m_pointStyle.getOrCreate<PointSymbol>();
    point->fill()->color() = Color(1, 1, 0, 0.5f);
    point->size() = 15;
}

// Rounds to float before and after the base conversion, so input and result both carry about seven
// significant digits; between 64 and 128 neighbouring values lie 2^-17, about 0.0000076, apart. On
// failure the caller's point stays unchanged.
bool DrawPoint::toMapPoint(osg::Vec3d& point)
{
    // Points travel in single precision.
    osg::Vec3d p = osg::Vec3d(osg::Vec3f(point));
    if (!DrawTool::toMapPoint(p))
        return false;
    point = osg::Vec3d(osg::Vec3f(p));
    return true;
}

// m_points holds the clicks of the current run, while the geometry also keeps those of earlier
// runs. Two runs of two clicks give six vertices: for each run one at -10000 and the two clicked.
void DrawPoint::addPoint(const osg::Vec3d& p)
{
    m_points.push_back(p);
    if (!m_pointNode)
        m_pointNode = addFeatureNode(new PointSet(), m_pointStyle, m_drawGroup.get());
    if (!m_pointNode)
        return;
    Geometry* g = m_pointNode->getFeature()->getGeometry();
    // Each run starts with a point far below the ellipsoid.
    if (m_points.size() == 1)
        g->push_back(osg::Vec3d(0, 0, -10000));
    g->push_back(p);
    m_pointNode->init();
}

// Keeps m_pointNode, so the next run adds to the same feature; clearing m_points makes its first
// click count as number one again.
void DrawPoint::finish()
{
    m_state = 0;
    m_points.clear();
}

void DrawPoint::OnMessage(std::string text)
{
    DrawTool::OnMessage(text);
    earth::MapNode* map = mapNode();
    // The flag is set only after the layer is in, so a message that arrives while there is no map
    // leaves the ocean to a later one.
    if (text != "DrawPoint" || !map || m_oceanAdded)
        return;
    // The ocean surface, once, from the frame loop.
    earth::Util::SimpleOceanLayerOptions options;
    options.color() = Color::Blue;
    options.maxAltitude() = 20000;
    options.useBathymetry() = true;
    options.enabled() = true;
    options.visible() = true;
    options.opacity() = 0.8f;
    options.textureLOD() = 13;
    options.texture() = (installFolder() + "/data/images/water/watersurface1.png").toStdString();
    osg::ref_ptr<earth::Util::SimpleOceanLayer> ocean = new earth::Util::SimpleOceanLayer(options);
    ocean->setSeaLevel(0);
    map->getMap()->addLayer(ocean.get());
    m_oceanAdded = true;
}

// ---- polyline

CDrawLine::CDrawLine()
    : DrawTool({"551 p_CDrawLine", "折线", "绘制", "line.png", "折线", "drawLine", "DRAW",
                "折线：鼠标左键开始绘制，右键结束"},
               B, true)
{
}

void CDrawLine::setUp()
{
    m_lineNode = m_previewNode = nullptr;
    m_points.clear();
    m_lineStyle = lineStyle(Color(1, 1, 0, 0.75f), 3.5f, true);
    m_lineStyle.get<AltitudeSymbol>()->verticalOffset() = NumericExpression(0.1);
}

// One point makes no line, so the first click is only recorded; from the second on the whole list
// is written again.
void CDrawLine::addPoint(const osg::Vec3d& p)
{
    m_points.push_back(p);
    if (m_points.size() < 2)
        return;
    if (!m_lineNode) {
        m_lineNode = addFeatureNode(new LineString(), m_lineStyle, m_drawGroup.get());
        if (!m_lineNode)
            return;
        m_lineNode->getFeature()->geoInterp() = earth::GEOINTERP_GREAT_CIRCLE;
    }
    writePoints(m_lineNode.get(), m_points);
    clearPoints(m_previewNode.get());
}

void CDrawLine::movePoint(const osg::Vec3d& p)
{
    if (m_points.empty())
        return;
    if (!m_previewNode)
        m_previewNode = addFeatureNode(new LineString(), m_lineStyle, m_drawGroup.get());
    // The preview is just the segment from the last fixed point to the pointer; addPoint() empties
    // it once that segment belongs to the line.
    writePoints(m_previewNode.get(), {m_points.back(), p});
}

// ---- circle

DrawCircle::DrawCircle()
    : DrawTool({"552 p_DrawCircle", "圆", "绘制", "circle.png", "圆", "drawCircle", "DRAW",
                "圆：鼠标左键开始绘制，右键结束"},
               A, true)
{
}

void DrawCircle::setUp()
{
    m_centre = osg::Vec3d();
    m_circleNode = nullptr;
    m_circleEditor = nullptr;
    m_circleStyle = areaStyle(0.55f, 1);
}

bool DrawCircle::toMapPoint(osg::Vec3d& point)
{
    const bool ok = DrawTool::toMapPoint(point);
    point.z() += 5;
    return ok;
}

void DrawCircle::setRadius(const osg::Vec3d& p)
{
    earth::MapNode* map = mapNode();
    if (map && m_circleNode)
        m_circleNode->setRadius(
            earth::Distance(earth::GeoMath::distance(m_centre, p, map->getMap()->getSRS()), earth::Units::METERS));
}

void DrawCircle::addPoint(const osg::Vec3d& p)
{
    earth::MapNode* map = mapNode();
    if (!map || (m_centre == osg::Vec3d() && p == osg::Vec3d()))
        return;
    if (m_centre == osg::Vec3d())
        m_centre = p;
    if (!m_circleNode) {
        m_circleNode = new earth::Annotation::CircleNode();
        // The 50 yards last only until setRadius() below: the first click is its own centre, so
        // the radius becomes 0 and then follows movePoint().
        m_circleNode->set(earth::GeoPoint(map->getMap()->getSRS(), m_centre, earth::ALTMODE_ABSOLUTE),
                          earth::Distance(50, earth::Units::YARDS), m_circleStyle);
        m_circleNode->setMapNode(map);
        m_circleEditor = new earth::Annotation::CircleNodeEditor(m_circleNode.get());
        m_drawGroup->addChild(m_circleNode.get());
        m_drawGroup->addChild(m_circleEditor.get());
        earth::GLUtils::setGlobalDefaults(m_drawGroup->getOrCreateStateSet());
    }
    setRadius(p);
}

void DrawCircle::movePoint(const osg::Vec3d& p)
{
    if (m_circleNode && m_centre != osg::Vec3d())
        setRadius(p);
}

// The editor leaves the scene while the circle stays in m_drawGroup. With the centre back at zero
// and no node, the next click begins a new circle.
void DrawCircle::finish()
{
    m_state = 0;
    if (m_circleEditor)
        m_drawGroup->removeChild(m_circleEditor.get());
    m_centre = osg::Vec3d();
    m_circleNode = nullptr;
}

// ---- polygon

DrawPolygon::DrawPolygon()
    : DrawTool({"553 p_DrawPolygon", "多边形", "绘制", "poly.png", "多边形", "drawPolygon", "DRAW",
                "多边形：鼠标左键开始绘制，右键结束"},
               D, false)
{
}

void DrawPolygon::setUp()
{
    m_points.clear();
    m_polygonNode = m_outlineNode = nullptr;
    m_polygonEditor = nullptr;
    m_polygonStyle = areaStyle(0.55f, 1);
    m_outlineStyle = lineStyle(Color(1, 1, 1, 0.55f), 2, true);
    m_outlineStyle.get<AltitudeSymbol>()->verticalOffset() = NumericExpression(0.1);
}

void DrawPolygon::addPoint(const osg::Vec3d& p)
{
    m_points.push_back(p);
    if (m_polygonEditor) {
        // The editor was made for the shorter vertex list, so its handles go before the polygon
        // gains a point; a new one is built below from the full list.
        m_polygonEditor->removeChildren(0, m_polygonEditor->getNumChildren());
        m_polygonEditor = nullptr;
    }
    if (!m_polygonNode)
        m_polygonNode = addFeatureNode(new Polygon(), m_polygonStyle, m_drawGroup.get());
    if (!m_polygonNode)
        return;
    writePoints(m_polygonNode.get(), m_points);
    clearPoints(m_outlineNode.get());
    m_polygonEditor = new earth::Annotation::FeatureEditor(m_polygonNode.get());
    m_drawGroup->addChild(m_polygonEditor.get());
}

void DrawPolygon::movePoint(const osg::Vec3d& p)
{
    if (m_points.empty())
        return;
    if (!m_outlineNode)
        m_outlineNode = addFeatureNode(new LineString(), m_outlineStyle, m_drawGroup.get());
    if (m_outlineNode)
        m_outlineNode->getFeature()->style() = m_outlineStyle;
    // Shows the two edges a click here would add: with A, B and C fixed it runs A, pointer, C.
    // With one point, front and back are the same and the line goes out and back.
    writePoints(m_outlineNode.get(), {m_points.front(), p, m_points.back()});
}

void DrawPolygon::beforeRightPoint()
{
    m_outlineStyle.get<LineSymbol>()->stroke()->color() = Color(1, 0, 0, 1);
}

void DrawPolygon::afterRightPoint()
{
    if (m_outlineNode)
        m_outlineNode->getFeature()->style() = m_outlineStyle;
}

void DrawPolygon::finish()
{
    m_state = 0;
    m_points.clear();
    // Emptied rather than dropped, so the next polygon reuses the outline node; m_polygonNode is
    // dropped below, which makes the next click start a new feature.
    if (m_outlineNode)
        writePoints(m_outlineNode.get(), {});
    if (m_polygonEditor)
        m_drawGroup->removeChild(m_polygonEditor.get());
    m_polygonNode = nullptr;
}

// ---- clearing

DrawRemove::DrawRemove() : Gizmo("569 p_DrawRemove")
{
    name = "清空";
    // "清空" stands on other plug-ins' buttons too: the tip says what this one clears
    toolTip = "清空绘制：清除绘制的所有结果";
    commandType = "绘制";
    icon = QIcon(":/Sketchpad/images/circle.png");
}

void DrawRemove::Active()
{
    osgCmd("clear");
    setStatbarTip(QString::fromUtf8("清除工具：清除绘制的所有结果"));
    osgPush("drawRemove");
    emit isrun(false);
}

void DrawRemove::Deactive()
{
    emit isrun(false);
}

void DrawRemove::OnMessage(std::string text)
{
    earth::MapNode* map = mapNode();
    if (text != "drawRemove" || !map)
        return;
    // The index moves on only past a child that stays, since removeChild() shifts the later ones
    // down: with "DRAW" groups at 0 and 1, removing 0 brings the second to 0, where the next round
    // finds it.
    for (unsigned i = 0; i < map->getNumChildren();) {
        if (map->getChild(i)->getName() == "DRAW")
            map->removeChild(i);
        else
            ++i;
    }
}

} // namespace sketchpad
