// The three digs: a test pit of 5 m under a clicked polygon, a corridor pit
// along a clicked line and a pit under a clicked polygon, the last two with
// the depth (and corridor) the host answers.
#include "Handlers.h"
#include "MapFrame.h"

#include <globe/CXViewer.h>
#include <globe/DepthPartition.h>
#include <scenehub/Scenehub.h>

#include <osg/MatrixTransform>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ductnet;

namespace {
// Whether the digs hung the excavation group under the root (the viewer's
// set-up usually has it there already, and then it stays).
bool g_excavateAdded = false;

// The update callbacks of the depth partition's two cameras (the view's
// first and second slaves), when the main camera has given its viewport to
// them; otherwise none.
std::vector<MyNewUpdateSlaveCallback*> partitionCallbacks()
{
    osgViewer::View* view = g_pCXviewer->getViewer();
    if (!view || view->getCamera()->getViewport() || view->getNumSlaves() < 2)
        return {};
    std::vector<MyNewUpdateSlaveCallback*> callbacks;
    for (unsigned i = 0; i < 2; ++i)
        if (auto* c = dynamic_cast<MyNewUpdateSlaveCallback*>(view->getSlave(i)._updateSlaveCallback.get()))
            callbacks.push_back(c);
    return callbacks.size() == 2 ? callbacks : std::vector<MyNewUpdateSlaveCallback*>();
}

bool starts(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}
} // namespace

void CXTestDigHandler::ExitInstance()
{
    m_pickedPoints = nullptr;
    removePickLine();
}

void CXTestDigHandler::finish()
{
    if (m_pickedPoints->size() <= 3)
        return;
    if (!m_digGroup.valid()) {
        m_digGroup = new osg::Group;
        m_digGroup->setName("测试开挖");
        g_pCXviewer->getRoot()->addChild(m_digGroup.get());
    }
    const MapFrame frame;
    const osg::ref_ptr<osg::Vec3dArray> points = frame.toMap(m_pickedPoints.get());
    osg::MatrixTransform* dig = placeIn(frame, points.get());
    dig->addChild(createStencilMask(points.get(), GL_TRIANGLE_FAN));
    dig->addChild(createPit(points.get(), 5.0, true));
    m_digGroup->addChild(dig);
    m_state = 2;
}

void CXExcavationHandler::addDig(const MapFrame& frame, const osg::Vec3dArray* points, bool corridor,
                                 const char* name)
{
    if (!points || points->size() <= 3)
        return;
    osg::Group* excavate = g_pCXviewer->getExcavate();
    if (!excavate)
        return;
    if (!m_digGroup.valid()) {
        m_digGroup = new osg::Group;
        m_digGroup->setName(name);
        if (excavate->getNumChildren() == 0 && !g_pCXviewer->getRoot()->containsNode(excavate)) {
            g_pCXviewer->getRoot()->addChild(excavate);
            g_excavateAdded = true;
        }
        excavate->addChild(m_digGroup.get());
    }
    osg::MatrixTransform* dig = placeIn(frame, points);
    dig->addChild(createStencilMask(points, corridor ? GL_QUAD_STRIP : GL_TRIANGLE_FAN));
    dig->addChild(corridor ? createCorridorPit(points, m_depth) : createPit(points, m_depth, false));
    m_digGroup->addChild(dig);
    const osg::BoundingSphere sphere = excavate->getBound();
    for (MyNewUpdateSlaveCallback* c : partitionCallbacks())
        c->setExcavateSphere(sphere.center(), sphere.radius());
}

void CXExcavationHandler::removeDigs()
{
    if (!m_digGroup.valid())
        return;
    m_digGroup->removeChildren(0, m_digGroup->getNumChildren());
    osg::Group* excavate = g_pCXviewer->getExcavate();
    if (excavate) {
        excavate->removeChild(m_digGroup.get());
        if (excavate->getNumChildren() == 0) {
            if (g_excavateAdded) {
                g_pCXviewer->getRoot()->removeChild(excavate);
                g_excavateAdded = false;
            }
            for (MyNewUpdateSlaveCallback* c : partitionCallbacks())
                c->clearExcavateSphere();
        }
    }
    m_digGroup = nullptr;
}

void CXAlongDigHandler::InitInstance()
{
    m_depth = 0;
    m_state = 0;
}

void CXAlongDigHandler::finish()
{
    m_state = 2;
    g_playerManager.OnCallback("沿线开挖", outlineText(MapFrame().toMap(m_pickedPoints.get()).get()), nullptr);
}

void CXAlongDigHandler::OnMessage(std::string text)
{
    if (starts(text, "DigByLine:")) {
        const auto f = Scenehub::splitStr(text.substr(10), ",");
        if (f[0].empty())
            return; // no depth: refused
        m_depth = std::atof(f[0].c_str());
        clearPicking();
        // The corridor's top on the ground under each side point.
        const MapFrame frame;
        m_messagePoints = new osg::Vec3dArray;
        for (size_t i = 1; i + 1 < f.size(); i += 2) {
            const double x = std::atof(f[i].c_str()), y = std::atof(f[i + 1].c_str());
            m_messagePoints->push_back(osg::Vec3d(x, y, frame.ground(x, y)));
        }
        addDig(frame, m_messagePoints.get(), true, "沿线开挖");
    } else if (starts(text, "删除沿线开挖")) {
        clearPicking();
        removeDigs();
    }
}

void CXRegionDigHandler::InitInstance()
{
    m_state = 0;
    m_depth = 0;
    m_pickedPoints = new osg::Vec3dArray;
}

void CXRegionDigHandler::ExitInstance()
{
    m_pickedPoints = nullptr;
    removePickLine();
}

void CXRegionDigHandler::finish()
{
    m_state = 2;
    g_playerManager.OnCallback("区域开挖", outlineText(MapFrame().toMap(m_pickedPoints.get()).get()), nullptr);
}

void CXRegionDigHandler::OnMessage(std::string text)
{
    if (starts(text, "DigByRegion:")) {
        const auto f = Scenehub::splitStr(text.substr(12), ",");
        if (f[0].empty())
            return;
        m_depth = std::atof(f[0].c_str());
        // The outline as picked, heights and all, in the pipes' frame.
        const MapFrame frame;
        addDig(frame, frame.toMap(m_pickedPoints.get()).get(), false, "区域开挖");
    } else if (starts(text, "删除区域开挖")) {
        m_pickedPoints = nullptr;
        removePickLine();
        removeDigs();
    }
}
