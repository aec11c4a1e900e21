/*
 * Assembles GLSL programs from named shader functions that are spread over the state sets of a
 * scene graph. When OSG applies the attribute, apply collects the virtual programs on the state's
 * path, outermost first, and programFor looks up or builds the matching osg::Program. compose does
 * the building: it merges the functions, sorts them by location and writes main functions that
 * call them. Each edit raises a revision number that is part of the cache key, so changed
 * functions lead to a new program. _mutex guards the functions and _cacheMutex the built programs.
 */
#include <earth/VirtualProgram.h>

#include <osg/Notify>
#include <osg/Program>
#include <osg/State>
#include <osg/StateSet>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace earth {

namespace {

// Identifies programs in cache keys and in compare. Unlike an address, a number is not taken over
// by a new object after an old one is deleted.
std::atomic<unsigned> g_programUid{0};

const int kDefaultVersion = 120;
const int kProfileVersion = 150; // from here on versions name a profile

// Leading blanks are allowed. atoi skips the space after the keyword and stops at the first
// non-digit, so "#version 150 compatibility" yields 150.
bool isVersionLine(const std::string& line, int* version)
{
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, 8, "#version") != 0)
        return false;
    if (version)
        *version = std::atoi(line.c_str() + at + 8);
    return true;
}

// The highest "#version" of a text (0 when none), and the text without its
// "#version" lines (kept as empty lines so that log line numbers hold).
int takeVersion(const std::string& source, std::string* rest)
{
    int highest = 0;
    std::istringstream in(source);
    std::string line;
    std::ostringstream out;
    while (std::getline(in, line)) {
        int v = 0;
        if (isVersionLine(line, &v))
            highest = std::max(highest, v);
        else
            out << line;
        out << '\n';
    }
    if (rest)
        *rest = out.str();
    return highest;
}

// Warns once per function name for the life of the process, because compose meets the same
// function again for each new path or edit.
void logUnsupported(const std::string& name, int location)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (told.insert(name).second)
        OSG_WARN << "earth: shader function \"" << name << "\" at location " << location
                 << " is not supported and is left out" << std::endl;
}

} // namespace

// A plain osg::Program sits in the same attribute slot; the cast turns that case into null.
VirtualProgram* VirtualProgram::get(osg::StateSet* stateSet)
{
    return stateSet ? dynamic_cast<VirtualProgram*>(stateSet->getAttribute(osg::StateAttribute::PROGRAM)) : nullptr;
}

// If the state set holds a plain osg::Program, the new virtual program takes its place. The state
// set owns the result.
VirtualProgram* VirtualProgram::getOrCreate(osg::StateSet* stateSet)
{
    if (!stateSet)
        return nullptr;
    VirtualProgram* vp = get(stateSet);
    if (!vp) {
        vp = new VirtualProgram();
        stateSet->setAttributeAndModes(vp, osg::StateAttribute::ON);
    }
    return vp;
}

VirtualProgram::VirtualProgram(unsigned mask) : _uid(++g_programUid), _mask(mask) {}

// The copy gets its own uid, so its cache keys never mix with those of the source. Taking over
// _sequence lets functions added later still sort behind the copied ones.
VirtualProgram::VirtualProgram(const VirtualProgram& rhs, const osg::CopyOp& op)
    : osg::StateAttribute(rhs, op), _uid(++g_programUid), _mask(rhs._mask), _inherit(rhs._inherit),
      _logging(rhs._logging), _logFile(rhs._logFile)
{
    std::lock_guard<std::mutex> lock(rhs._mutex);
    _functions = rhs._functions;
    _sequence = rhs._sequence;
}

VirtualProgram::~VirtualProgram() = default;

void VirtualProgram::setFunction(const std::string& name, const std::string& source,
                                 ShaderComp::FunctionLocation location, float order)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _functions.find(name);
    if (it != _functions.end() && it->second.source == source && it->second.location == location &&
        it->second.order == order)
        return; // the same again (highlighting sets its function on every pick)
    // A replaced function gets a new sequence number too, so among functions of equal order in
    // this program it moves to the end.
    _functions[name] = Function{source, location, order, ++_sequence};
    ++_revision;
}

bool VirtualProgram::removeShader(const std::string& name)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_functions.erase(name) == 0)
        return false;
    ++_revision;
    return true;
}

bool VirtualProgram::hasFunction(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _functions.count(name) != 0;
}

std::string VirtualProgram::getFunctionSource(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _functions.find(name);
    return it == _functions.end() ? std::string() : it->second.source;
}

unsigned VirtualProgram::getNumFunctions() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<unsigned>(_functions.size());
}

void VirtualProgram::setInheritShaders(bool value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_inherit != value) {
        _inherit = value;
        ++_revision;
    }
}

// Logging happens when a program is composed, so programs already in the cache are not logged by
// switching it on.
void VirtualProgram::setShaderLogging(bool log)
{
    _logging = log;
}

void VirtualProgram::setShaderLogging(bool log, const std::string& fileName)
{
    _logging = log;
    _logFile = fileName;
}

// The path runs from the outermost program to the innermost. Both lists stay empty when no
// function is in force, which programFor takes as a sign to build no program.
void VirtualProgram::compose(const std::vector<const VirtualProgram*>& path, std::vector<std::string>& vertexShaders,
                             std::vector<std::string>& fragmentShaders)
{
    vertexShaders.clear();
    fragmentShaders.clear();

    // the functions in force: an inner program's function replaces an outer one of the same name
    struct Entry
    {
        std::string name;
        Function function;
        size_t depth;
    };
    std::map<std::string, Entry> inForce;
    for (size_t depth = 0; depth < path.size(); ++depth) {
        const VirtualProgram* vp = path[depth];
        std::lock_guard<std::mutex> lock(vp->_mutex);
        // A program that does not inherit discards what the outer ones gave. Otherwise names
        // merge: outer {f, g} and inner {g, h} leave f from the outer one and g and h from the
        // inner one.
        if (!vp->_inherit)
            inForce.clear();
        for (const auto& f : vp->_functions)
            inForce[f.first] = Entry{f.first, f.second, depth};
    }
    if (inForce.empty())
        return;

    int version = kDefaultVersion;
    // The lists point into inForce, which must not change from here on.
    std::vector<const Entry*> at[ShaderComp::LOCATION_UNDEFINED + 1];
    for (const auto& e : inForce) {
        const int loc = e.second.function.location;
        if (loc < 0 || loc >= ShaderComp::LOCATION_UNDEFINED || loc == ShaderComp::LOCATION_TESS_CONTROL ||
            loc == ShaderComp::LOCATION_TESS_EVALUATION || loc == ShaderComp::LOCATION_GEOMETRY) {
            logUnsupported(e.first, loc);
            continue;
        }
        // The highest version asked for applies to the whole program, with 120 as the floor:
        // functions with 120 and 330 give 330.
        version = std::max(version, takeVersion(e.second.function.source, nullptr));
        at[loc].push_back(&e.second);
    }
    // Lower order runs first, then outer before inner, then the earlier set. Sequence numbers are
    // counted per program, so they are compared just within one depth. The result is the same call
    // order on each composition.
    for (auto& list : at)
        std::sort(list.begin(), list.end(), [](const Entry* a, const Entry* b) {
            if (a->function.order != b->function.order)
                return a->function.order < b->function.order;
            if (a->depth != b->depth)
                return a->depth < b->depth;
            return a->function.sequence < b->function.sequence;
        });

    // The generated main functions use built-ins such as gl_Vertex and gl_FragColor, which the
    // core profile lacks, so later versions must name the compatibility profile.
    const std::string header =
        "#version " + std::to_string(version) + (version >= kProfileVersion ? " compatibility\n" : "\n");
    // Each function lives in a shader object of its own, so main needs a prototype. This fixes the
    // contract: the registered name is the GLSL function name, and the signature is void with one
    // inout vec4.
    auto declare = [&](std::ostringstream& out, std::initializer_list<int> locations) {
        for (int loc : locations)
            for (const Entry* e : at[loc])
                out << "void " << e->name << "(inout vec4);\n";
    };
    auto call = [&](std::ostringstream& out, int loc, const char* arg) {
        for (const Entry* e : at[loc])
            out << "    " << e->name << "(" << arg << ");\n";
    };

    using namespace ShaderComp;
    std::ostringstream vmain;
    // The invariant qualifier makes programs with the same position computation yield identical
    // positions, which drawing a surface in several passes relies on.
    vmain << header << "invariant gl_Position;\nvarying vec3 vp_Normal;\nvec4 vp_Color;\n";
    declare(vmain, {LOCATION_VERTEX_MODEL, LOCATION_VERTEX_VIEW, LOCATION_VERTEX_CLIP});
    vmain << "void main()\n{\n"
             "    vec4 vertex = gl_Vertex;\n"
             "    vp_Color = gl_Color;\n"
             "    vp_Normal = normalize(gl_NormalMatrix * gl_Normal);\n";
    // The same variable passes through model, view and clip space, so a function sees coordinates
    // of the space it is registered for. Changes to vp_Color count until it is copied to
    // gl_FrontColor after the last call.
    call(vmain, LOCATION_VERTEX_MODEL, "vertex");
    vmain << "    vertex = gl_ModelViewMatrix * vertex;\n";
    call(vmain, LOCATION_VERTEX_VIEW, "vertex");
    vmain << "    vertex = gl_ProjectionMatrix * vertex;\n";
    call(vmain, LOCATION_VERTEX_CLIP, "vertex");
    vmain << "    gl_Position = vertex;\n"
             "    gl_FrontColor = vp_Color;\n"
             "    gl_BackColor = vp_Color;\n}\n";
    vertexShaders.push_back(vmain.str());

    std::ostringstream fmain;
    fmain << header;
    declare(fmain, {LOCATION_FRAGMENT_COLORING, LOCATION_FRAGMENT_LIGHTING, LOCATION_FRAGMENT_OUTPUT});
    fmain << "void main()\n{\n    vec4 color = gl_Color;\n";
    call(fmain, LOCATION_FRAGMENT_COLORING, "color");
    call(fmain, LOCATION_FRAGMENT_LIGHTING, "color");
    // Functions at the output location take over writing the fragment; the default write is there
    // just for when none exists.
    if (at[LOCATION_FRAGMENT_OUTPUT].empty())
        fmain << "    gl_FragColor = color;\n";
    else
        call(fmain, LOCATION_FRAGMENT_OUTPUT, "color");
    fmain << "}\n";
    fragmentShaders.push_back(fmain.str());

    for (int loc = 0; loc < LOCATION_UNDEFINED; ++loc)
        for (const Entry* e : at[loc]) {
            std::string body;
            // GLSL wants the version directive ahead of the code, so the function's own one is
            // blanked and the common header goes in front. The choice of list below relies on the
            // vertex locations being numbered up to LOCATION_VERTEX_CLIP.
            takeVersion(e->function.source, &body);
            (loc <= LOCATION_VERTEX_CLIP ? vertexShaders : fragmentShaders).push_back(header + body);
        }
}

// The key lists uid and revision for each program on the path. With (3,2) and (7,5), an edit of
// program 3 gives (3,3) and (7,5), which misses the cache and composes anew.
osg::Program* VirtualProgram::programFor(const std::vector<const VirtualProgram*>& path) const
{
    Key key;
    for (const VirtualProgram* vp : path) {
        std::lock_guard<std::mutex> lock(vp->_mutex);
        key.emplace_back(vp->_uid, vp->_revision);
    }
    std::lock_guard<std::mutex> lock(_cacheMutex); // apart from _mutex, which compose takes
    auto it = _programs.find(key);
    if (it != _programs.end())
        return it->second.get();

    std::vector<std::string> vertex, fragment;
    compose(path, vertex, fragment);
    osg::ref_ptr<osg::Program> program;
    // A path without functions is cached as a null program, so it isn't composed again on each
    // apply.
    if (!vertex.empty()) {
        program = new osg::Program();
        program->setName("VirtualProgram");
        for (const std::string& s : vertex)
            program->addShader(new osg::Shader(osg::Shader::VERTEX, s));
        for (const std::string& s : fragment)
            program->addShader(new osg::Shader(osg::Shader::FRAGMENT, s));
        if (_logging) {
            std::ostringstream text;
            for (const std::string& s : vertex)
                text << "// vertex\n" << s;
            for (const std::string& s : fragment)
                text << "// fragment\n" << s;
            if (_logFile.empty())
                OSG_NOTICE << "earth: composed program\n" << text.str() << std::endl;
            else
                std::ofstream(_logFile, std::ios::app) << text.str();
        }
    }
    if (_programs.size() > 64) // programs of edits long gone
        _programs.clear();
    _programs[key] = program;
    return program.get();
}

// Compares identity, not content: two programs with equal functions still differ, and a copy
// differs from its source.
int VirtualProgram::compare(const osg::StateAttribute& sa) const
{
    COMPARE_StateAttribute_Types(VirtualProgram, sa)
    return _uid < rhs._uid ? -1 : (_uid > rhs._uid ? 1 : 0);
}

// Entries on the state's stack that are not virtual programs are passed over, and one that repeats
// directly is taken once. This program is added at the end if it isn't already the innermost.
void VirtualProgram::apply(osg::State& state) const
{
    // this program and the programs above it on the state's path
    std::vector<const VirtualProgram*> path;
    for (const auto& entry : state.getAttributeVec(this))
        if (const VirtualProgram* vp = dynamic_cast<const VirtualProgram*>(entry.first))
            if (path.empty() || path.back() != vp)
                path.push_back(vp);
    if (path.empty() || path.back() != this)
        path.push_back(this);

    // An osg::Program without shaders switches to the fixed pipeline. Applying it keeps a program
    // from earlier drawing from staying active.
    static const osg::ref_ptr<osg::Program> fixedFunction = new osg::Program();
    osg::Program* program = programFor(path);
    (program ? program : fixedFunction.get())->apply(state);
}

void VirtualProgram::releaseGLObjects(osg::State* state) const
{
    std::lock_guard<std::mutex> lock(_cacheMutex);
    for (const auto& p : _programs)
        if (p.second.valid())
            p.second->releaseGLObjects(state);
}

void VirtualProgram::resizeGLObjectBuffers(unsigned maxSize)
{
    std::lock_guard<std::mutex> lock(_cacheMutex);
    for (auto& p : _programs)
        if (p.second.valid())
            p.second->resizeGLObjectBuffers(maxSize);
}

} // namespace earth
