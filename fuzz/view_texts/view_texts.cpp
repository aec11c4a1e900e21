// The texts Sightline's tools take through the hub (osgPush): the first
// byte picks the reader, the rest is the text.
//   0  "设置三维视点:" viewpoints, put on a view's earth manipulator
//   1  "HideRegionalModel:" outlines, over a building group
//   2  "RemoveModel:" outlines, twice into the same tool
//   3  "QueryModelInfo:" pick texts
//   4  "ModelAdjust:" texts to the adjustment tool
#include "core/AreaHide.h"
#include "core/ModelQuery.h"
#include "core/ViewpointText.h"
#include "tools/CModelAdjustment.h"
#include "tools/JHidePCBuilding.h"
#include "tools/JHideRegionalBuilding.h"

#include <globe/CXViewer.h>

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/Notify>
#include <osg/ShapeDrawable>
#include <osgViewer/View>

#include <QApplication>

#include "fuzzsupport.h"

namespace {

// A viewer without a window whose building group holds three boxes on the
// globe near Beijing.
CXViewer* viewer()
{
    static osg::ref_ptr<CXViewer> v = [] {
        osg::ref_ptr<CXViewer> made = new CXViewer(nullptr);
        made->InitSceneGraph();
        if (osg::Group* buildings = made->getBuilding())
            for (int i = 0; i < 3; ++i) {
                osg::ref_ptr<osg::Geode> box = new osg::Geode;
                box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 10.0f)));
                osg::ref_ptr<osg::MatrixTransform> at =
                    new osg::MatrixTransform(osg::Matrixd::translate(-2178000.0 + 50 * i, 4388000.0, 4069000.0));
                at->addChild(box.get());
                buildings->addChild(at.get());
            }
        return made;
    }();
    return v.get();
}

osgViewer::View* view()
{
    static osg::ref_ptr<osgViewer::View> v = new osgViewer::View;
    return v.get();
}

} // namespace

// Leaks are checked input by input (libFuzzer's check); the check at exit
// is off: the reference systems are kept in the process's cache, whose PROJ
// contexts static destruction at exit leaves unreachable.
extern "C" const char* __lsan_default_options()
{
    return "leak_check_at_exit=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "view_texts";
    static char* argv[] = {name, nullptr};
    static QApplication* app = (fuzzsupport::quietLogs(), osg::setNotifyLevel(osg::FATAL), (qputenv("QT_QPA_PLATFORM", "offscreen"), new QApplication(argc, argv)));
    static bool ready = (viewer(), true);
    (void)app;
    (void)ready;
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: {
        sightline::ViewpointValues values;
        if (sightline::parseViewpointText(text, values))
            sightline::applyViewpoint(view(), values);
        break;
    }
    case 1: {
        osg::ref_ptr<sightline::JHideRegionalBuilding> tool = new sightline::JHideRegionalBuilding;
        tool->OnMessage(text);
        break;
    }
    case 2: {
        osg::ref_ptr<sightline::JHidePCBuilding> tool = new sightline::JHidePCBuilding;
        tool->OnMessage(text);
        tool->OnMessage(text);
        break;
    }
    case 3: {
        sightline::QueryFields fields;
        sightline::readQueryText(text, fields);
        break;
    }
    default: {
        osg::ref_ptr<sightline::CModelAdjustment> tool = new sightline::CModelAdjustment;
        tool->OnMessage(text);
    }
    }
    // The tools hide what they find: show it again for the next text.
    if (osg::Group* buildings = viewer()->getBuilding())
        for (unsigned i = 0; i < buildings->getNumChildren(); ++i)
            buildings->getChild(i)->setNodeMask(~0u);
    return 0;
}
