// Layer visibility by utility kind, and the flow bands on the drainage kind.
#include "CXPipeLineCtrl.h"
#include "Handlers.h"

#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <osg/Program>

#include <cstdlib>

// Takes "LayerVisible:layer,part,flag" and ignores other texts, unknown names and lists of fewer
// than three items. "LayerVisible:氧气管点,井盖,0" matches the point name of the oxygen row with the lid
// part, so action is 2 and the lids of "工业氧气管线" are hidden.
void CXPipeLayerHandler::OnMessage(std::string text)
{
    if (text.compare(0, 13, "LayerVisible:") != 0)
        return;
    const auto items = Scenehub::splitStr(text.substr(13), ",");
    if (items.size() < 3)
        return;
    struct Row
    {
        const char *line, *point, *title;
    };
    // The first two names come from the message, the third goes to findPipe; they differ for
    // "氧气管线" and "负压管线".
    static const Row rows[] = {{"给水管线", "给水管点", "给水管线"},       {"排水管线", "排水管点", "排水管线"},
                               {"天然气管线", "天然气管点", "天然气管线"}, {"热水管线", "热水管点", "热水管线"},
                               {"氧气管线", "氧气管点", "工业氧气管线"},   {"负压管线", "负压管点", "工业氢气管线"},
                               {"供电管线", "供电管点", "供电管线"},       {"路灯管线", "路灯管点", "路灯管线"},
                               {"电信管线", "电信管点", "电信管线"},       {"有线电视管线", "有线电视管点", "有线电视管线"},
                               {"军用管线", "军用管点", "军用管线"},       {"移动管线", "移动管点", "移动管线"},
                               {"石油管线", "石油管点", "石油管线"}};
    const std::string& layer = items[0];
    const std::string& part = items[1];
    // A flag that is not a number reads as 0 and hides the part.
    const bool flag = std::atoi(items[2].c_str()) != 0;
    int action = 0; // 1 pipes, 2 lids, 3 chambers
    const char* title = nullptr;
    for (const Row& r : rows) {
        // For the pipes themselves the message repeats the layer name as the part.
        if (layer == r.line && part == r.line)
            action = 1;
        else if (layer == r.point && part == "井盖")
            action = 2;
        else if (layer == r.point && part == "井室")
            action = 3;
        if (action) {
            title = r.title;
            break;
        }
    }
    if (!action)
        return;
    osg::ref_ptr<DBPipe> pipe = CXPipeLineCtrl::instance().findPipe(title);
    if (!pipe.valid())
        return;
    if (action == 1) {
        // The flag is set on the pipe object first and then passed to the viewer under the pipe's
        // name; without a viewer only the object changes.
        pipe->setPipeVisible(flag);
        if (g_pCXviewer)
            g_pCXviewer->setPipeVisible(pipe->getName(), flag);
    } else if (action == 2) {
        pipe->setPipeLidVisible(flag);
        if (g_pCXviewer)
            g_pCXviewer->setPipeLidVisible(pipe->getName(), flag);
    } else {
        pipe->setPipeLipVisible(flag);
        if (g_pCXviewer)
            g_pCXviewer->setPipeLipVisible(pipe->getName(), flag);
    }
}

// Lowers the uniform by `speed` at each update. Once past -1 it starts again from 0; the shader
// uses only the fraction of the sum, so a shift of about 1 leaves the bands in place.
void ColorCallback::operator()(osg::Uniform* uniform, osg::NodeVisitor*)
{
    float v = 0.0f;
    if (!uniform || !uniform->get(v))
        return;
    if (v < -1.0f || v > 1.0f)
        v = 0.0f;
    uniform->set(v - speed);
}

namespace {
// The position is the distance from the local origin, and each unit of it holds a dark and a light
// half: with offset 0, 3.2 is dark and 3.7 light. A falling offset moves the bands away from the
// origin.
const char* const kFlowVertex =
    "varying float MCposition; \nvoid main()\n{\n\tMCposition = length(gl_Vertex);\n\tgl_Position= ftransform();\n}";
const char* const kFlowFragment =
    "varying float MCposition;\nuniform float offset;void main()\n{\nvec3 color;\nif(fract(MCposition + offset) < "
    "0.5)\n\tcolor = vec3(0.0, 0.6, 0.6);\nelse\n\tcolor = vec3(0.5, 1.0, 1.0);\ngl_FragColor = vec4(color, 1.0);\n}";
} // namespace

void pipeDirectionShow::apply(DBPipe& pipe)
{
    // Held for the whole walk, because the list is both read and pruned here.
    std::lock_guard<std::mutex> lock(pipe.tileMutex());
    auto& holders = pipe.getTileLineGroups();
    for (auto it = holders.begin(); it != holders.end();) {
        osg::ref_ptr<osg::Group> holder;
        // The entry does not keep its group alive: when the group is gone the entry is dropped,
        // and erase already gives the next one.
        if (!it->lock(holder)) {
            it = holders.erase(it);
            continue;
        }
        osg::StateSet* ss = holder->getOrCreateStateSet();
        if (mode == 1) {
            osg::ref_ptr<osg::Program> program = new osg::Program;
            program->addShader(new osg::Shader(osg::Shader::VERTEX, kFlowVertex));
            program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kFlowFragment));
            osg::ref_ptr<osg::Uniform> offset = new osg::Uniform("offset", 0.0f);
            osg::ref_ptr<ColorCallback> callback = new ColorCallback;
            callback->speed = 0.01f;
            offset->setUpdateCallback(callback.get());
            ss->addUniform(offset.get(), osg::StateAttribute::ON);
            // OVERRIDE lets this program win over programs set further down in the tile.
            ss->setAttributeAndModes(program.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        } else if (mode == -1) {
            if (ss->getAttribute(osg::StateAttribute::PROGRAM))
                ss->removeAttribute(osg::StateAttribute::PROGRAM);
        }
        ++it;
    }
}

namespace {
void flow(int mode)
{
    // Without this kind there is nothing to do. Otherwise the visitor goes over the tiles held at
    // this moment.
    osg::ref_ptr<DBPipe> pipe = CXPipeLineCtrl::instance().findPipe("排水管线");
    if (!pipe.valid())
        return;
    osg::ref_ptr<pipeDirectionShow> visitor = new pipeDirectionShow(mode);
    pipe->accept(*visitor);
}
} // namespace

void CXPipeLineShowDirHandler::InitInstance()
{
    flow(1);
}

void CXPipeLineCancelDirHandler::InitInstance()
{
    flow(-1);
}
