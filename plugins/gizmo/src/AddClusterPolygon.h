// The outline of a hand-drawn obstacle: left clicks (snapped to what lies
// under the pointer) add points, a right click finishes; the outline's area
// and its points go out with sendVertic. While drawing, a yellow fill, the
// triangle to the pointer and the closing line are shown (tool overlays,
// never picked); nothing of them stays after the finishing click.
#pragma once

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osgGA/GUIEventHandler>

#include <QWidget>

#include <vector>

namespace earth {
class SpatialReference;
}

class AddClusterPolygon : public QWidget, public osgGA::GUIEventHandler
{
    Q_OBJECT
public:
    // `root` receives the drawing's nodes; `mapSrs` turns world points into
    // the map's coordinates for the area.
    AddClusterPolygon(osg::Group* root, const earth::SpatialReference* mapSrs);
    ~AddClusterPolygon() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using osgGA::GUIEventHandler::handle;

    // A point as a click would add it (tests and the event handling).
    void leftClick(const osg::Vec3f& p);
    void rightClick(const osg::Vec3f& p);
    void moveTo(const osg::Vec3f& p);

    int state() const { return m_drawState; }
    std::vector<osg::Vec3f>& outVertices() { return m_outVertices; }

signals:
    void sendVertic(double area, std::vector<osg::Vec3>* vertices);

private:
    void setTriangle(const osg::Vec3f& p);
    void remove(osg::ref_ptr<osg::Node>& node);

    osg::observer_ptr<osg::Group> m_root;
    const earth::SpatialReference* m_mapSrs;
    int m_drawState = 0;
    osg::ref_ptr<osg::Vec3Array> m_vertices;
    osg::Vec3f m_firstVertex;
    int m_pushX = 0, m_pushY = 0;
    osg::ref_ptr<osg::Node> m_fillGroup;
    osg::ref_ptr<osg::Node> m_previewTriangle;
    osg::ref_ptr<osg::Vec3Array> m_triangle;
    osg::ref_ptr<osg::Node> m_closingLine;
    double m_area = 0;
    std::vector<osg::Vec3> m_outVertices;
};
