// Ductnet's one control, registered with the scene hub under "Ductnet".
//
// Texts from the hub (any thread) wait in the PipeHandler, a FIFO under its
// lock, and run in the frame loop at the main view's next event:
//   "OpenLine:path,depth,r,g,b,a"        tubes along every line of an OGR file,
//                                        on the terrain minus depth
//   "OpenKml:name,offset,radius,r,g,b,a"  one tube along the points given with
//                                        DoKmlPipeLineThings (scene coordinates)
//   "Visual:no<name>", "Visual:yes<name>", "Remove:<name>"
// A text with fewer fields than its row asks for is refused.
//
// setUp (once the main view exists) puts the handler on the view and the
// lighting on the pipe group, the highlight's search root. At the handler's
// first event follows the link step: one kind per pipe creator, the point
// kinds of the same key attached, each kind named after its title (the key
// of the viewer's visibility record), and every "*.pipe_qmv" file of the
// data folder read as a pipe tile graph under the pipe group.
#pragma once

#include "DBPipe.h"
#include "DBPoint.h"

#include <scenehub/Control.h>

#include <earth/GeoData.h>

#include <osg/Group>
#include <osgGA/GUIEventHandler>

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace osgDB {
class Options;
}
class QByteArray;

namespace ductnet {
// The loader options of a "*.pipe_qmv" file: its "key=value" lines (UTF-8;
// key and value trimmed, a line without "=" after its first character
// ignored), such as "srs", "extent" ("xmin ymin xmax ymax") and "baseZ".
osg::ref_ptr<osgDB::Options> pipeFileOptions(const QByteArray& bytes);
} // namespace ductnet

using PipeCreatorFunc = std::function<osg::ref_ptr<DBPipe>()>;
using PointCreatorFunc = std::function<osg::ref_ptr<DBPoint>()>;

class PipeHandler : public osgGA::GUIEventHandler
{
public:
    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    // Any thread: queue a command (with the points of an "OpenKml:" text,
    // owned from here on) or a removal.
    void push(const std::string& command, std::vector<osg::Vec3d>* kmlPoints);
    void pushRemove(const std::string& command);
    // Frame thread: runs every queued text in order.
    void runPending();

private:
    struct Pending
    {
        std::string command;
        std::unique_ptr<std::vector<osg::Vec3d>> points;
        bool removal = false;
    };
    std::mutex m_mutex;
    std::deque<Pending> m_pending;
};

class CXPipeLineCtrl : public CXControl
{
public:
    static CXPipeLineCtrl& instance();

    void setUp() override;
    bool DoPipeLineThings(std::string text) override;
    bool DoKmlPipeLineThings(void* points, std::string text) override;
    bool DoRemoveKmlPipeLineThings(std::string text) override;
    virtual ~CXPipeLineCtrl();
    virtual bool openLine(std::string path, float depth, osg::Vec4f& color);
    virtual bool openKml(std::string name, std::vector<osg::Vec3d>* points, float radius, float heightOffset,
                         osg::Vec4f& color);

    void addPipeCreator(const std::string& key, PipeCreatorFunc creator);
    void addPointCreator(const std::string& key, PointCreatorFunc creator);
    osg::ref_ptr<DBPipe> findPipe(const std::string& title);
    // Pager threads: the content of a leaf tile.
    osg::Group* createTileNode(earth::GeoExtent extent,
                               const ductnet::SegmentPlacing& placing = ductnet::SegmentPlacing());

    // The link step of setUp alone (no viewer needed): one kind per creator.
    void linkKinds();
    // Frame thread, at the handler's first event: the link step (when no
    // kinds are loaded yet), the kinds' visibility records and the data
    // folder's pipe files.
    void completeSetUp();
    // Runs one text now (frame thread).
    void runCommand(const std::string& text, std::vector<osg::Vec3d>* points);
    void runRemove(const std::string& text);

    std::map<std::string, PipeCreatorFunc> m_pipeCreators;
    std::multimap<std::string, PointCreatorFunc> m_pointCreators;
    std::map<std::string, osg::Group*> m_lines;
    osg::ref_ptr<osg::Node> m_pipeRoot;
    osg::ref_ptr<PipeHandler> m_handler;

    // The loaded kinds; set once by linkKinds before tiles are paged, read
    // by pager threads and handlers alike.
    std::list<osg::ref_ptr<DBPipe>> pipes() const;

private:
    CXPipeLineCtrl();
    // Returns how many nets were opened.
    int readPipeFiles();
    std::list<osg::ref_ptr<DBPipe>> m_pipes;
    bool m_setUpComplete = false;
    mutable std::mutex m_pipesMutex;
};

// Filed at load by every pipe and point kind class.
template <class T> struct DBPipeCreator
{
    explicit DBPipeCreator(const std::string& key)
    {
        CXPipeLineCtrl::instance().addPipeCreator(key, [] { return osg::ref_ptr<DBPipe>(new T); });
    }
};
template <class T> struct DBPointCreator
{
    explicit DBPointCreator(const std::string& key)
    {
        CXPipeLineCtrl::instance().addPointCreator(key, [] { return osg::ref_ptr<DBPoint>(new T); });
    }
};
