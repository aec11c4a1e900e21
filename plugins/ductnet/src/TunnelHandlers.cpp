// The tunnel below a clicked line and the surface opacity.
#include "Handlers.h"
#include "MapFrame.h"

#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>
#include <earth/VirtualProgram.h>

#include <osg/BlendFunc>
#include <osg/MatrixTransform>
#include <osgViewer/View>

#include <cstdlib>
#include <cstring>

using namespace ductnet;

// Hands the picked line to the host and builds nothing itself: the points go into the map frame,
// then out as text. The host answers with a "SetUpTunnel:" message carrying the sizes and the
// line, and OnMessage builds the tunnel from that.
void CXSetUpTunnelHandler::finish()
{
    m_state = 2;
    g_playerManager.OnCallback("SetUpTunnel", outlineText(MapFrame().toMap(m_pickedPoints.get()).get()), nullptr);
}

// Builds a tunnel from the host's answer or removes the tunnels built so far; any other text is
// ignored.
void CXSetUpTunnelHandler::OnMessage(std::string text)
{
    if (text.compare(0, 12, "SetUpTunnel:") == 0) {
        // Width, height and depth come first, then x,y pairs:
        // "4,3,5,311000,3542000,311100,3542000" gives seven fields and two points.
        const auto f = Scenehub::splitStr(text.substr(12), ",");
        if (f.size() < 3)
            return; // width, height and depth are needed
        const float a = float(std::atof(f[0].c_str())), b = float(std::atof(f[1].c_str()));
        const float d = float(std::atof(f[2].c_str()));
        clearPicking();
        // The centre line the depth and half the height below the ground
        // under each point, in the pipes' frame.
        const MapFrame frame;
        m_messagePoints = new osg::Vec3dArray;
        // Pairs start at field 3; an odd number left at the end is dropped.
        for (size_t i = 3; i + 1 < f.size(); i += 2) {
            const double x = std::atof(f[i].c_str()), y = std::atof(f[i + 1].c_str());
            // The depth is measured to the roof: with ground at 100, depth 5 and height 3 the
            // centre lies at 93.5, so the tunnel spans 92 to 95.
            m_messagePoints->push_back(osg::Vec3d(x, y, frame.ground(x, y) - d - b / 2));
        }
        // A single point gives no direction to run along. The picking is already cleared by now,
        // but tunnels built earlier stay.
        if (m_messagePoints->size() <= 1)
            return;
        // Made once and kept in the scene; each message adds one more tunnel to it instead of
        // replacing the last.
        if (!m_tunnelGroup.valid()) {
            m_tunnelGroup = new osg::Group;
            m_tunnelGroup->setName("创建隧道");
            m_tunnelGroup->getOrCreateStateSet()->setRenderBinDetails(kPipeBin, "RenderBin");
            g_pCXviewer->getRoot()->addChild(m_tunnelGroup.get());
        }
        osg::MatrixTransform* placed = placeIn(frame, m_messagePoints.get());
        placed->addChild(createTunnel(m_messagePoints.get(), a, b));
        m_tunnelGroup->addChild(placed);
    } else if (text == "删除隧道") {
        clearPicking();
        // Only the children go, so the next message can reuse the group.
        if (m_tunnelGroup.valid())
            m_tunnelGroup->removeChildren(0, m_tunnelGroup->getNumChildren());
    }
}

// Takes a percentage, "Opacity:50" giving 0.5, and applies it to the ground models when there is a
// second view, then to the terrain in either case.
void CXSetOpacityHandler::OnMessage(std::string text)
{
    if (text.compare(0, 8, "Opacity:") != 0)
        return;
    const float v = float(std::atof(text.c_str() + 8) / 100.0);
    if (g_pCXviewer->GetViceView()) {
        // One material is shared by all matching models of both groups.
        osg::ref_ptr<osg::Material> material = new osg::Material;
        material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, v));
        for (osg::Group* models : {g_pCXviewer->GetModels(), g_pCXviewer->GetViceModels()}) {
            if (!models)
                continue;
            for (unsigned i = 0; i < models->getNumChildren(); ++i) {
                osg::Node* child = models->getChild(i);
                const std::string& name = child->getName();
                // Models are chosen by the folder in their name, written with either kind of
                // slash; the others keep their state.
                if (name.find("\\三维设计数据\\地面模型\\") == std::string::npos &&
                    name.find("/三维设计数据/地面模型/") == std::string::npos)
                    continue;
                osg::StateSet* ss = child->getOrCreateStateSet();
                ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
                // OVERRIDE lets this material win over those set deeper in the model.
                ss->setAttributeAndModes(material.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
                ss->setAttributeAndModes(new osg::BlendFunc, osg::StateAttribute::ON);
            }
        }
    }
    // The terrain that is drawn: the map node's engine (the viewer's
    // terrain group is not in the scene).
    earth::MapNode* map = g_pCXviewer->getMapNode();
    osg::Node* terrain = map && map->getTerrainEngine() ? static_cast<osg::Node*>(map->getTerrainEngine())
                                                        : g_pCXviewer->getTerrain();
    if (!terrain)
        return;
    osg::StateSet* ss = terrain->getOrCreateStateSet();
    // Its shaders do not read the Material: the fragment's alpha is the
    // opacity (1 again at 100, when the terrain goes back to bin 0).
    ss->getOrCreateUniform("ductnet_surface_opacity", osg::Uniform::FLOAT)->set(v);
    // The factor multiplies the alpha already there: 0.8 at 50 percent becomes 0.4.
    earth::VirtualProgram::getOrCreate(ss)->setFunction(
        "ductnet_surface_alpha",
        "uniform float ductnet_surface_opacity;\n"
        "void ductnet_surface_alpha(inout vec4 color)\n{\n    color.a *= ductnet_surface_opacity;\n}\n",
        earth::ShaderComp::LOCATION_FRAGMENT_LIGHTING, 10.0f);
    // Attached on the first message only; later ones reuse it.
    if (!m_terrainMaterial.valid()) {
        m_terrainMaterial = new osg::Material;
        ss->setAttributeAndModes(m_terrainMaterial.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        ss->setAttributeAndModes(new osg::BlendFunc, osg::StateAttribute::ON);
        m_terrainMaterial->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 1));
    }
    if (v == 1.0f) {
        ss->setRenderBinDetails(0, "", osg::StateSet::USE_RENDERBIN_DETAILS);
    } else {
        // The transparent bin is drawn after the opaque ones, so the blending has something behind
        // the ground to show.
        ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
        m_terrainMaterial->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 0, 0, v));
    }
}
