// The texts Flythrough's path tools take through the hub (osgPush): the
// path manager's ("路径管理:", "设为当前:", "漫游路径重命名:", "删除漫游路径:",
// "清除当前:") and the drawn path's name ("漫游路径名称:"). Every input
// starts from a store of two paths in a "road.xml" of the scratch folder;
// the first byte picks the tool, the rest is the text (several texts, split
// at zero bytes, go to the same tool in turn).
#include "CXGeneratePathHandler.h"
#include "CXPathManager.h"
#include "CXPathManagerCommand.h"

#include <osg/Notify>

#include <QApplication>
#include <QString>

#include "fuzzsupport.h"

namespace {

void freshStore()
{
    flythrough::CXPathManager* store = flythrough::CXPathManager::Instance();
    store->reset();
    store->setFile(QString::fromStdString(fuzzsupport::writeScratch("road.xml", nullptr, 0)));
    for (const char* name : {"长安街", "环路1"}) {
        osg::ref_ptr<osg::Vec3dArray> points = new osg::Vec3dArray;
        points->push_back(osg::Vec3d(-2178000, 4388000, 4069000));
        points->push_back(osg::Vec3d(-2178100, 4388050, 4069020));
        points->push_back(osg::Vec3d(-2178200, 4388000, 4069000));
        store->AddPath(name, points.get());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The tools are Qt objects with a cursor: an application (offscreen).
    static int argc = 1;
    static char name[] = "path_texts";
    static char* argv[] = {name, nullptr};
    static QApplication* app = (fuzzsupport::quietLogs(), osg::setNotifyLevel(osg::FATAL), (qputenv("QT_QPA_PLATFORM", "offscreen"), new QApplication(argc, argv)));
    (void)app;
    if (size < 1)
        return 0;
    freshStore();
    const std::vector<std::string> texts = fuzzsupport::splitAtZero(data + 1, size - 1, 16);
    if (data[0] % 2 == 0) {
        osg::ref_ptr<flythrough::CXPathManagerCommand> tool = new flythrough::CXPathManagerCommand;
        for (const std::string& text : texts)
            tool->OnMessage(text);
    } else {
        osg::ref_ptr<flythrough::CXGeneratePathHandler> tool = new flythrough::CXGeneratePathHandler;
        for (const std::string& text : texts)
            tool->OnMessage(text);
    }
    flythrough::CXPathManager::Instance()->SetCurrentCurve(nullptr);
    return 0;
}
