// Shader composition. A VirtualProgram is a state attribute holding GLSL
// functions, each injected at a location of a built-in pipeline with an
// order. The programs on a state-set path compose: a program inherits the
// functions of those above it (a function of the same name replaces the
// inherited one) unless told not to, and the composed GLSL program is made
// once per set of functions and shared.
//
// The built-in pipeline (GLSL compatibility profile):
//   vertex:   vertex = gl_Vertex; MODEL functions (inout vec4, model space);
//             to view space; VIEW functions; to clip space; CLIP functions;
//             gl_Position = vertex. The global vec4 vp_Color (gl_Color at
//             first) becomes gl_FrontColor; varying vec3 vp_Normal holds the
//             view-space normal.
//   fragment: color = gl_Color; COLORING, then LIGHTING functions
//             (inout vec4); gl_FragColor = color, unless OUTPUT functions
//             exist, which then write it.
// Within a location functions run by ascending order, equal orders in the
// order they were set. Every shader gets the highest "#version" any function
// declares (120 when none; 150 and above in the compatibility profile);
// functions keep their own "#version" lines out of their text.
// A composed program replaces fixed-function texturing and lighting below
// it: functions do those themselves. A state set path without functions
// draws with the fixed-function pipeline.
#pragma once

#include <earth/Export.h>

#include <osg/StateAttribute>
#include <osg/ref_ptr>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace osg {
class Program;
class StateSet;
}

namespace earth {

namespace ShaderComp {
enum FunctionLocation
{
    LOCATION_VERTEX_MODEL = 0,
    LOCATION_VERTEX_VIEW = 1,
    LOCATION_VERTEX_CLIP = 2,
    LOCATION_TESS_CONTROL = 3,     // not supported: such functions are left out (logged)
    LOCATION_TESS_EVALUATION = 4,  // not supported
    LOCATION_GEOMETRY = 5,         // not supported
    LOCATION_FRAGMENT_COLORING = 6,
    LOCATION_FRAGMENT_LIGHTING = 7,
    LOCATION_FRAGMENT_OUTPUT = 8,
    LOCATION_UNDEFINED = 9
};
} // namespace ShaderComp

class EARTH_EXPORT VirtualProgram : public osg::StateAttribute
{
public:
    // The program of a state set; null when it has none.
    static VirtualProgram* get(osg::StateSet* stateSet);
    // The program of a state set, made and set on it (switched on) when it has none.
    static VirtualProgram* getOrCreate(osg::StateSet* stateSet);

    explicit VirtualProgram(unsigned mask = 0xffffffffu);
    VirtualProgram(const VirtualProgram& rhs, const osg::CopyOp& op = osg::CopyOp::SHALLOW_COPY);
    // Shares the program slot of the state set with osg::Program: the nearer
    // of the two on a path is the one that draws.
    META_StateAttribute(earth, VirtualProgram, osg::StateAttribute::PROGRAM)

    // Adds a function "void <name>(inout vec4)" whose GLSL text (its
    // declarations, optionally a "#version" line) is source, or replaces the
    // one of that name.
    void setFunction(const std::string& name, const std::string& source, ShaderComp::FunctionLocation location,
                     float order = 1.0f);
    // Removes a function; false when there is none of that name.
    bool removeShader(const std::string& name);
    bool hasFunction(const std::string& name) const;
    // The GLSL text of a function; empty when there is none of that name.
    std::string getFunctionSource(const std::string& name) const;
    unsigned getNumFunctions() const;

    // False: functions of programs above this one are left out.
    void setInheritShaders(bool value);
    bool getInheritShaders() const { return _inherit; }

    void setMask(unsigned mask) { _mask = mask; }
    unsigned getMask() const { return _mask; }

    // Writes each program composed here to the file (appended), or to the
    // log when the file name is empty.
    void setShaderLogging(bool log);
    void setShaderLogging(bool log, const std::string& fileName);
    bool getShaderLogging() const { return _logging; }

    // The vertex and fragment shader texts composed from the programs of a
    // state-set path, the outermost first. Empty when no program holds a
    // function, which means the fixed-function pipeline.
    static void compose(const std::vector<const VirtualProgram*>& path, std::vector<std::string>& vertexShaders,
                        std::vector<std::string>& fragmentShaders);

    int compare(const osg::StateAttribute& rhs) const override;
    void apply(osg::State& state) const override;
    void releaseGLObjects(osg::State* state = nullptr) const override;
    void resizeGLObjectBuffers(unsigned maxSize) override;

protected:
    ~VirtualProgram() override;

private:
    struct Function
    {
        std::string source;
        ShaderComp::FunctionLocation location;
        float order;
        unsigned sequence;
    };
    typedef std::vector<std::pair<unsigned, unsigned>> Key; // (uid, revision) of each program of a path
    osg::Program* programFor(const std::vector<const VirtualProgram*>& path) const;

    unsigned _uid;
    unsigned _mask;
    bool _inherit = true;
    bool _logging = false;
    std::string _logFile;
    mutable std::mutex _mutex;
    std::map<std::string, Function> _functions;
    unsigned _revision = 0, _sequence = 0;
    mutable std::mutex _cacheMutex;
    mutable std::map<Key, osg::ref_ptr<osg::Program>> _programs; // null: the fixed-function pipeline
};

} // namespace earth
