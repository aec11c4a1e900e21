// The texts Sightline's tools take through the hub (osgPush), fed to the
// readers the tools hand them to: the first byte picks one, the rest is
// the text.
//   0  "设置三维视点:" viewpoints (CSetting3DView), put on a view's earth
//      manipulator
//   1  the outlines of "HideRegionalModel:" and "RemoveModel:"
//      (JHideRegionalBuilding, JHidePCBuilding), over a group of paged
//      buildings, in the world's and in a level frame
//   2  "QueryModelInfo:" pick texts (CQueryModelInfo)
#include "core/AreaHide.h"
#include "core/ModelQuery.h"
#include "core/ViewpointText.h"

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/Notify>
#include <osg/PagedLOD>
#include <osg/ShapeDrawable>
#include <osgViewer/View>

#include "fuzzsupport.h"

namespace {

// Three paged buildings on the globe near Beijing, each under its placing.
osg::Group* buildings()
{
    static osg::ref_ptr<osg::Group> group = [] {
        osg::ref_ptr<osg::Group> made = new osg::Group;
        for (int i = 0; i < 3; ++i) {
            osg::ref_ptr<osg::Geode> box = new osg::Geode;
            box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 10.0f)));
            osg::ref_ptr<osg::PagedLOD> building = new osg::PagedLOD;
            building->addChild(box.get(), 0, 1e7);
            osg::ref_ptr<osg::MatrixTransform> at =
                new osg::MatrixTransform(osg::Matrixd::translate(-2178000.0 + 50 * i, 4388000.0, 4069000.0));
            at->addChild(building.get());
            made->addChild(at.get());
        }
        return made;
    }();
    return group.get();
}

osgViewer::View* view()
{
    static osg::ref_ptr<osgViewer::View> v = new osgViewer::View;
    return v.get();
}

void hide(const std::string& text)
{
    const std::string payload = text.substr(text.find(':') == std::string::npos ? 0 : text.find(':') + 1);
    osg::ref_ptr<osg::Vec3dArray> polygon = new osg::Vec3dArray;
    for (const osg::Vec3d& v : sightline::readVertices(payload))
        polygon->push_back(v);
    sightline::hideBuildingsInPolygon(buildings(), *polygon);
    if (!polygon->empty())
        sightline::hideBuildingsInPolygon(buildings(), *polygon, sightline::levelFrameAt(polygon->front()));
    // Shown again for the next text.
    osg::Group* hidden = sightline::hiddenBuildingGroup().get();
    hidden->removeChildren(0, hidden->getNumChildren());
    for (unsigned i = 0; i < buildings()->getNumChildren(); ++i)
        buildings()->getChild(i)->asGroup()->getChild(0)->setNodeMask(~0u);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzsupport::quietLogs(), osg::setNotifyLevel(osg::FATAL), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        sightline::ViewpointValues values;
        if (sightline::parseViewpointText(text, values))
            sightline::applyViewpoint(view(), values);
        break;
    }
    case 1:
        hide(text);
        break;
    default: {
        sightline::QueryFields fields;
        sightline::readQueryText(text, fields);
    }
    }
    return 0;
}
