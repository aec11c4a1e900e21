// The texts the pipe analyses take through the hub (osgPush): the first byte
// picks the handler, the rest is what it is told. The region dig first takes
// its picked outline: a count byte and, per point, x and y as signed 32-bit
// centimetres from the network's corner. The handlers work on a viewer
// without a window, as in the plug-in; what a text adds to the scene is
// taken away again after it.
//   0 tunnel ("SetUpTunnel:", "删除隧道")   1 dig along a line ("DigByLine:")
//   2 dig by region ("DigByRegion:")        3 terrain opacity ("Opacity:")
//   4 highlight ("HighLight:")              5 layers ("LayerVisible:")
//   6 the pipe control's commands ("Visual:", "Remove:", "OpenKml:"; line
//     files are pipe_files' input)
#include "CXPipeLineCtrl.h"
#include "Handlers.h"

#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>

#include <osg/Notify>

#include "fuzzsupport.h"

#include <vector>

namespace {

CXViewer* viewer()
{
    static osg::ref_ptr<CXViewer> v = [] {
        osg::ref_ptr<CXViewer> made = new CXViewer(nullptr);
        made->InitSceneGraph();
        CXPipeLineCtrl::instance().linkKinds();
        return made;
    }();
    return v.get();
}

// Takes away the children a text added to the viewer's groups.
struct SceneGuard
{
    std::vector<std::pair<osg::ref_ptr<osg::Group>, unsigned>> groups;
    SceneGuard()
    {
        for (osg::Group* g : {viewer()->getRoot(), viewer()->getExcavate(), viewer()->getPipeGroup()})
            if (g)
                groups.emplace_back(g, g->getNumChildren());
    }
    ~SceneGuard()
    {
        for (auto& [group, count] : groups)
            if (group->getNumChildren() > count)
                group->removeChildren(count, group->getNumChildren() - count);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (fuzzsupport::quietLogs(), osg::setNotifyLevel(osg::FATAL), viewer(), true);
    (void)ready;
    if (size < 1)
        return 0;
    fuzzsupport::ByteReader in(data + 1, size - 1);
    SceneGuard guard;
    switch (data[0] % 7) {
    case 0: {
        osg::ref_ptr<CXSetUpTunnelHandler> h = new CXSetUpTunnelHandler;
        h->OnMessage(in.bytes(size));
        break;
    }
    case 1: {
        osg::ref_ptr<CXAlongDigHandler> h = new CXAlongDigHandler;
        h->InitInstance();
        h->OnMessage(in.bytes(size));
        break;
    }
    case 2: {
        osg::ref_ptr<CXRegionDigHandler> h = new CXRegionDigHandler;
        h->InitInstance();
        const int points = in.u8() % 12;
        for (int i = 0; i < points; ++i) {
            const double x = 500000 + int32_t(in.u32()) / 100.0, y = 3300000 + int32_t(in.u32()) / 100.0;
            h->m_pickedPoints->push_back(osg::Vec3d(x, y, 100));
        }
        h->OnMessage(in.bytes(size));
        h->ExitInstance();
        break;
    }
    case 3: {
        osg::ref_ptr<CXSetOpacityHandler> h = new CXSetOpacityHandler;
        h->OnMessage(in.bytes(size));
        h->OnMessage("Opacity:100");
        break;
    }
    case 4: {
        osg::ref_ptr<CXHighLightHandler> h = new CXHighLightHandler;
        h->OnMessage(in.bytes(size));
        break;
    }
    case 5: {
        osg::ref_ptr<CXPipeLayerHandler> h = new CXPipeLayerHandler;
        h->OnMessage(in.bytes(size));
        break;
    }
    default: {
        const std::string text = in.bytes(size);
        if (text.compare(0, 9, "OpenLine:") == 0)
            break; // a path: read by pipe_files
        std::vector<osg::Vec3d> points;
        for (int i = 0; i < 4; ++i)
            points.push_back(osg::Vec3d(-2.2e6 + i * 10, 5.0e6, 3.0e6));
        CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
        control.runCommand(text, &points);
        control.runRemove(text);
        // The control keeps the lines it opened by name: remove them as the
        // user does, before the guard takes them from the scene.
        if (text.compare(0, 8, "OpenKml:") == 0)
            control.runRemove("Remove:" + Scenehub::splitStr(text.substr(8), ",")[0]);
    }
    }
    return 0;
}
