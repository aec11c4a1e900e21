/*
 * Runs the pipe net's control: it links the registered pipe and point kinds, loads the net files,
 * builds tile nodes and carries out text commands. Commands are not run by the caller; they wait
 * in the handler's queue until the viewer's next event, where runPending passes them to the
 * control. Set-up comes in two steps, setUp for the handler and scene group, then completeSetUp
 * from the first event that finds the control. The kind list and the queue each have a mutex, as
 * other threads may use them.
 */
#include "CXPipeLineCtrl.h"

#include "CXColorVisitor.h"
#include "PipeDatabase.h"

#include <engine/Console.h>
#include <cstring>

#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>
#include <scenehub/Scenehub.h>

#include <osgDB/Options>
#include <osgDB/ReadFile>
#include <osgViewer/View>

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdlib>

CXPipeLineCtrl& CXPipeLineCtrl::instance()
{
    static CXPipeLineCtrl s_control;
    return s_control;
}

// runPending finds the control in the player manager's list by this very name, so the two must
// stay the same.
CXPipeLineCtrl::CXPipeLineCtrl()
{
    m_name = "Ductnet";
    g_playerManager.RegisterCtrl(this);
}

CXPipeLineCtrl::~CXPipeLineCtrl() = default;

void CXPipeLineCtrl::addPipeCreator(const std::string& key, PipeCreatorFunc creator)
{
    m_pipeCreators.emplace(key, std::move(creator));
}

void CXPipeLineCtrl::addPointCreator(const std::string& key, PointCreatorFunc creator)
{
    m_pointCreators.emplace(key, std::move(creator));
}

// Hands out a copy so that callers loop without holding the lock; the references keep the kinds
// alive even if the list is replaced meanwhile.
std::list<osg::ref_ptr<DBPipe>> CXPipeLineCtrl::pipes() const
{
    std::lock_guard<std::mutex> lock(m_pipesMutex);
    return m_pipes;
}

osg::ref_ptr<DBPipe> CXPipeLineCtrl::findPipe(const std::string& title)
{
    for (const osg::ref_ptr<DBPipe>& pipe : pipes())
        if (pipe->getTitle() == title)
            return pipe;
    return nullptr;
}

// The group is new and unreferenced, so the caller must take hold of it. Kinds that yield no node
// for the extent are passed over, which can leave the group empty but never null.
osg::Group* CXPipeLineCtrl::createTileNode(earth::GeoExtent extent, const ductnet::SegmentPlacing& placing)
{
    osg::Group* group = new osg::Group;
    // the kinds without rows look at the files once for the tile
    const ductnet::SourceStampScope stamp;
    for (const osg::ref_ptr<DBPipe>& pipe : pipes())
        if (osg::ref_ptr<osg::Node> node = pipe->createNode(extent, placing); node.valid())
            group->addChild(node.get());
    return group;
}

// Point kinds join the pipe kind filed under the same key, so creators have to be registered
// before this runs. The list is built aside and swapped in under the lock, so no reader sees it
// half made.
void CXPipeLineCtrl::linkKinds()
{
    std::list<osg::ref_ptr<DBPipe>> kinds;
    for (const auto& [key, create] : m_pipeCreators) {
        osg::ref_ptr<DBPipe> pipe = create();
        if (!pipe.valid())
            continue;
        // The visibility records are looked up by node name, which is therefore set to the title.
        pipe->setName(pipe->getTitle());
        const auto range = m_pointCreators.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            pipe->addPointKind(it->second());
        kinds.push_back(pipe);
    }
    std::lock_guard<std::mutex> lock(m_pipesMutex);
    m_pipes = kinds;
}

void CXPipeLineCtrl::setUp()
{
    // Made before the early return below: the Do... methods refuse commands as long as there is no
    // handler.
    m_handler = new PipeHandler;
    osg::Group* pipeGroup = g_pCXviewer ? g_pCXviewer->getPipeGroup() : nullptr;
    if (g_pCXviewer && g_pCXviewer->getViewer())
        g_pCXviewer->getViewer()->addEventHandler(m_handler.get());
    if (!pipeGroup)
        return;
    pipeGroup->getOrCreateStateSet()->setMode(GL_LIGHT0, osg::StateAttribute::ON);
    CXColorVisitor colors;
    pipeGroup->accept(colors);
    m_pipeRoot = pipeGroup;
}

// The hub may set the control up while the module's static objects are
// still being made (some kinds and the tile loaders not filed yet): the
// link step and the data folder's pipe files wait for the first event.
void CXPipeLineCtrl::completeSetUp()
{
    if (m_setUpComplete)
        return;
    // Set before the work starts, as this is called for every event and the files must be read
    // only once.
    m_setUpComplete = true;
    if (pipes().empty())
        linkKinds();
    if (!g_pCXviewer || !g_pCXviewer->getPipeGroup())
        return;
    for (const osg::ref_ptr<DBPipe>& pipe : pipes()) {
        PIPEVISIBLETABLE record;
        // Only a kind without a record gets the default of all three flags on; a choice already
        // stored stays.
        if (!g_pCXviewer->getPipeVisible(pipe->getName(), record))
            g_pCXviewer->setPipeVisible(pipe->getName(), true, true, true);
    }
    // A net is shown: a fault of its configuration is told now, once, not
    // when the first leaf pages in (the leaves then stay silent about it).
    if (readPipeFiles() > 0)
        ductnet::withPipeDatabase([](QSqlDatabase&) { return true; });
}

// Reads "key = value" lines, split at the first '=' so that a value may hold more of them: "name =
// a=b" gives key "name" and value "a=b". Blank lines, lines without '=' and lines that begin with
// it are skipped. A repeated key keeps its last value.
osg::ref_ptr<osgDB::Options> ductnet::pipeFileOptions(const QByteArray& bytes)
{
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    QTextStream in(bytes);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const int eq = line.indexOf('=');
        if (eq > 0)
            options->setPluginStringData(line.left(eq).trimmed().toStdString(),
                                         line.mid(eq + 1).trimmed().toStdString());
    }
    return options;
}

// Every "*.pipe_qmv" of the data folder, read with the options its lines
// give; the count of nets opened.
int CXPipeLineCtrl::readPipeFiles()
{
    int opened = 0;
    const QDir folder(QString::fromStdString(g_pCXviewer->m_dataFolder));
    for (const QString& name : folder.entryList({"*.pipe_qmv"}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        osg::ref_ptr<osgDB::Options> options = ductnet::pipeFileOptions(file.readAll());
        // The file is named again here, as the reader plugin opens it by its extension; the text
        // read above only supplies the options. A net that fails is reported and not counted, and
        // the loop goes on.
        osg::ref_ptr<osg::Node> graph = osgDB::readRefNodeFile(file.fileName().toStdString(), options.get());
        if (graph.valid()) {
            g_pCXviewer->getPipeGroup()->addChild(graph.get());
            e3d::Console::Instance()->Prompt("管网已打开：" + name.toStdString());
            ++opened;
        } else
            e3d::Console::Instance()->Error("管网瓦片文件无法读取：" + file.fileName().toStdString());
    }
    return opened;
}

// True means that the command was queued, not that it was understood or has run.
bool CXPipeLineCtrl::DoPipeLineThings(std::string text)
{
    if (!m_handler.valid())
        return false;
    m_handler->push(text, nullptr);
    return true;
}

// Takes ownership of the points on every path, so they must be a std::vector<osg::Vec3d> made with
// new, and the caller must not touch them afterwards. release() passes them on to the queue entry.
bool CXPipeLineCtrl::DoKmlPipeLineThings(void* points, std::string text)
{
    std::unique_ptr<std::vector<osg::Vec3d>> list(static_cast<std::vector<osg::Vec3d>*>(points));
    if (!m_handler.valid())
        return false; // before set-up: the list is dropped
    m_handler->push(text, list.release());
    return true;
}

bool CXPipeLineCtrl::DoRemoveKmlPipeLineThings(std::string text)
{
    if (!m_handler.valid())
        return false;
    m_handler->pushRemove(text);
    return true;
}

namespace {
// A text shorter than the prefix simply compares unequal.
bool starts(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}
float number(const std::string& s)
{
    return float(std::atof(s.c_str()));
}
} // namespace

// The prefix has 7 characters and only the first name counts: "Remove:a,b" removes a. An unknown
// name does nothing. The node leaves the scene before its map entry goes, since the entry supplies
// the pointer.
void CXPipeLineCtrl::runRemove(const std::string& text)
{
    if (!starts(text, "Remove:"))
        return;
    const std::string name = Scenehub::splitStr(text.substr(7), ",")[0];
    auto it = m_lines.find(name);
    if (it == m_lines.end())
        return;
    if (g_pCXviewer && g_pCXviewer->getPipeGroup())
        g_pCXviewer->getPipeGroup()->removeChild(it->second);
    m_lines.erase(it);
}

// Each number given to fields is the length of the prefix tested just before it, and must change
// with it. Texts with no known prefix, and open commands with too few fields, are dropped
// silently.
void CXPipeLineCtrl::runCommand(const std::string& text, std::vector<osg::Vec3d>* points)
{
    auto fields = [&text](size_t prefix) { return Scenehub::splitStr(text.substr(prefix), ","); };
    // Hiding by mask keeps the line in the scene and in m_lines, so it can be shown again without
    // being rebuilt.
    auto setMask = [this](const std::string& name, unsigned mask) {
        auto it = m_lines.find(name);
        if (it != m_lines.end())
            it->second->setNodeMask(mask);
    };
    if (starts(text, "OpenLine:")) {
        const auto f = fields(9);
        if (f.size() < 6)
            return;
        osg::Vec4f color(number(f[2]), number(f[3]), number(f[4]), number(f[5]));
        openLine(f[0], number(f[1]), color);
    } else if (starts(text, "Visual:no")) {
        setMask(fields(9)[0], 0u);
    } else if (starts(text, "Visual:yes")) {
        setMask(fields(10)[0], 1u);
    } else if (starts(text, "Remove:")) {
        runRemove(text);
    } else if (starts(text, "OpenKml:")) {
        const auto f = fields(8);
        // The points come with the queue entry, which still owns them during the call; without any
        // there is no line to draw.
        if (f.size() < 7 || !points || points->empty())
            return;
        osg::Vec4f color(number(f[3]), number(f[4]), number(f[5]), number(f[6]));
        openKml(f[0], points, number(f[2]), number(f[1]), color);
    }
}

// Takes over the points, null for a plain command. The entry is built before the lock, which then
// covers the append alone.
void PipeHandler::push(const std::string& command, std::vector<osg::Vec3d>* kmlPoints)
{
    Pending p;
    p.command = command;
    p.points.reset(kmlPoints);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.push_back(std::move(p));
}

void PipeHandler::pushRemove(const std::string& command)
{
    Pending p;
    p.command = command;
    p.removal = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.push_back(std::move(p));
}

void PipeHandler::runPending()
{
    std::deque<Pending> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taking the whole queue at once lets the commands run without the lock: one that queues
        // another does not deadlock, and the new one waits for the next event.
        pending.swap(m_pending);
    }
    CXPipeLineCtrl* control = nullptr;
    for (CXControl* c : g_playerManager.m_controls)
        if (c && c->m_name == "Ductnet")
            control = dynamic_cast<CXPipeLineCtrl*>(c);
    if (!control) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Puts the entries back ahead of any that arrived meanwhile, last one first to keep the
        // order: with A, B taken and C new, pushing B and then A gives A, B, C.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            m_pending.push_front(std::move(*it));
        return;
    }
    // Comes before the commands, so the kinds are linked and the files read by the time the first
    // one runs; it also happens when the queue is empty.
    control->completeSetUp();
    for (Pending& p : pending) {
        if (p.removal)
            control->runRemove(p.command);
        else
            control->runCommand(p.command, p.points.get());
    }
}

// Any event drives the queue, whatever its type, and false leaves it to the other handlers.
bool PipeHandler::handle(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&)
{
    runPending();
    return false;
}
