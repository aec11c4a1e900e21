/*
 * Turns clicks into a polygon and covers it with a shaded, blended water surface. DrawTool::handle
 * feeds AddPoint and MovePoint, which collect map points in m_vertices and redraw the outline and
 * the rubber band; a right click leads to FinishDraw, which hands the vertices to buildSurface and
 * clears them for the next figure. Active must run first, since it makes the group and the styles
 * that the other methods draw with.
 */
#include "CWaterPolygon.h"

#include "DrawingNodes.h"
#include "GetVerVistor.h"
#include "WaterShaders.h"

#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/ShaderUtils.h>
#include <earth/VirtualProgram.h>
#include <scenehub/Scenehub.h>

#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgUtil/Tessellator>

namespace sketchpad {

using namespace earth::Symbology;

namespace {
const ToolNames kNames{"571 p_CWaterPolygon", "水体", "绘制", "planeArea.png", "添加水体", "waterpoly", "MEASURE",
                       "绘制水体：鼠标左键开始绘制，右键结束"};
}

// Variant C adds the right-clicked point as the last vertex before finishing. `true` leaves the
// group's global defaults to DrawTool::OnMessage.
CWaterPolygon::CWaterPolygon() : DrawTool(kNames, C, true) {}

void CWaterPolygon::Active()
{
    osgCmd(kNames.hubName);
    setStatbarTip(QString::fromUtf8(kNames.tip));
    m_vertices.clear();
    m_outlineNode = nullptr;
    m_rubberNode = nullptr;
    m_outlineStyle.getOrCreate<PolygonSymbol>()->fill()->color() = Color(0, 0.5f, 1, 0.5f);
    LineSymbol* rubber = m_rubberStyle.getOrCreate<LineSymbol>();
    rubber->stroke()->color() = Color(0, 1, 0, 0.8f);
    rubber->stroke()->width() = 2.0f;
    // The group has to exist before osgPush, because OnMessage hangs m_drawGroup under the map
    // when the word comes back.
    m_drawGroup = new osg::Group;
    m_drawGroup->setName(kNames.groupName);
    osgPush(kNames.pushWord);
    m_state = 0;
}

void CWaterPolygon::Deactive()
{
    emit isrun(false);
    m_state = 2;
}

void CWaterPolygon::AddPoint(const osg::Vec3d& p)
{
    m_vertices.push_back(p);
    if (!m_outlineNode.valid())
        m_outlineNode = addFeatureNode(new Polygon, m_outlineStyle, m_drawGroup.get());
    if (m_outlineNode.valid()) {
        m_outlineNode->setStyle(m_outlineStyle);
        writePoints(m_outlineNode.get(), m_vertices);
    }
    // The band still ends at the previous vertex, so it is emptied until the next move redraws it.
    if (m_rubberNode.valid())
        clearPoints(m_rubberNode.get());
}

void CWaterPolygon::MovePoint(const osg::Vec3d& p)
{
    if (m_vertices.empty())
        return;
    if (!m_rubberNode.valid()) {
        m_rubberNode = addFeatureNode(new LineString, m_rubberStyle, m_drawGroup.get());
        if (m_rubberNode.valid())
            m_rubberNode->addCullCallback(new earth::InstallViewportSizeUniform);
    }
    if (m_rubberNode.valid()) {
        m_rubberNode->setStyle(m_rubberStyle);
        // With a single vertex, front and back are the same point, so the band runs to the pointer
        // and back.
        writePoints(m_rubberNode.get(), {m_vertices.front(), p, m_vertices.back()});
    }
}

void CWaterPolygon::beforeRightPoint()
{
    m_rubberStyle.getOrCreate<LineSymbol>()->stroke()->color() = Color(1, 0, 0, 1);
}

void CWaterPolygon::afterRightPoint()
{
    if (m_rubberNode.valid())
        m_rubberNode->setStyle(m_rubberStyle);
}

osg::ref_ptr<osg::Texture2D> CWaterPolygon::LoadTexture(const std::string& path)
{
    if (path.empty())
        return nullptr;
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
    texture->setImage(osgDB::readRefImageFile(path, osgDB::Registry::instance()->getOptions()));
    texture->setTextureSize(1024, 1024);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    for (auto wrap : {osg::Texture::WRAP_S, osg::Texture::WRAP_T, osg::Texture::WRAP_R})
        texture->setWrap(wrap, osg::Texture::REPEAT);
    return texture;
}

osg::ref_ptr<osg::MatrixTransform> CWaterPolygon::buildSurface(const std::vector<osg::Vec3d>& points)
{
    earth::MapNode* map = mapNode();
    if (points.size() < 3 || !map)
        return nullptr;
    const earth::SpatialReference* srs = map->getMapSRS();
    osg::Vec3d origin;
    // World coordinates on a globe run to about 6,378,000 m, where a float steps by 0.5 m.
    // Subtracting the first point in double precision keeps the vertices small, with the first at
    // (0, 0, 0), and the transform below adds it back.
    srs->transformToWorld(points.front(), origin);
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (const osg::Vec3d& p : points) {
        osg::Vec3d world;
        srs->transformToWorld(p, world);
        vertices->push_back(osg::Vec3(world - origin));
    }
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices.get());
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4(1, 0, 1, 1));
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0, -1, 0));
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    // The vertices are relative, so the visitor needs the origin before apply. The coordinates are
    // attached before tessellation so that vertices added where edges cross get interpolated ones.
    GetVerVistor coords(srs);
    coords.origin = origin;
    coords.apply(*geometry);
    geometry->setTexCoordArray(0, coords.coordinates.get());
    // GL_POLYGON is defined for convex rings alone; the tessellator replaces it with triangles so
    // that a concave ring is filled within its edges.
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_POLYGON, 0, GLsizei(vertices->size())));
    osg::ref_ptr<osgUtil::Tessellator> tessellator = new osgUtil::Tessellator;
    tessellator->setBoundaryOnly(false);
    tessellator->setWindingType(osgUtil::Tessellator::TESS_WINDING_POSITIVE);
    tessellator->setTessellationType(osgUtil::Tessellator::TESS_TYPE_GEOMETRY);
    tessellator->retessellatePolygons(*geometry);

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    osg::StateSet* state = geode->getOrCreateStateSet();
    auto* program = new earth::VirtualProgram(0xffffffffu);
    program->setFunction("oceanVertShader", kWaterVertex, earth::ShaderComp::LOCATION_VERTEX_VIEW, 1.0f);
    program->setFunction("applyFrag", kWaterFragment, earth::ShaderComp::LOCATION_FRAGMENT_LIGHTING, 1.0f);
    program->setShaderLogging(false, "shadersff.txt");
    state->setAttributeAndModes(program, osg::StateAttribute::ON);
    const struct
    {
        const char* image;
        const char* uniform;
    } units[] = {{"data/water/water.jpg", "reflection"},
                 {"data/water/water.jpg", "defaultTex"},
                 {"data/water/water_dudv.jpg", "refraction"},
                 {"data/water/water_nm.jpg", "normalTex"}};
    // The array index is both texture unit and sampler value: "normalTex", the fourth entry, reads
    // unit 3.
    for (int unit = 0; unit < 4; ++unit) {
        state->setTextureAttributeAndModes(unit, LoadTexture(units[unit].image).get(), osg::StateAttribute::ON);
        state->addUniform(new osg::Uniform(units[unit].uniform, unit));
    }
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 0.5f));
    state->setAttributeAndModes(material.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    // Blending needs what lies behind to be drawn already; the transparent bin comes after the
    // opaque one and is sorted back to front.
    state->setMode(GL_BLEND, osg::StateAttribute::ON);
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);

    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(osg::Matrixd::translate(origin));
    transform->addChild(geode.get());
    return transform;
}

void CWaterPolygon::FinishDraw()
{
    if (osg::ref_ptr<osg::MatrixTransform> surface = buildSurface(m_vertices))
        if (m_drawGroup.valid())
            m_drawGroup->addChild(surface.get());
    // rightClick set 2 before calling finish; 0 lets the next left click start another polygon in
    // the same group.
    m_state = 0;
    m_vertices.clear();
    if (m_rubberNode.valid())
        clearPoints(m_rubberNode.get());
    // Letting go of the pointer leaves the outline in the group and makes the next AddPoint create
    // a new one, whereas the emptied band is reused.
    m_outlineNode = nullptr;
}

} // namespace sketchpad
