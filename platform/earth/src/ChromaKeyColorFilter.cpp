/*
 * Makes fragments near a key colour transparent, through a shader function added to a state set's
 * virtual program. Each filter numbers its function and uniforms, so several can work on one state
 * set. install hands over the filter's own uniform objects, and so later changes of colour or
 * distance take effect without installing again.
 */
#include <earth/ChromaKeyColorFilter.h>
#include <earth/VirtualProgram.h>

#include <osg/StateSet>
#include <osg/Uniform>

#include <atomic>

namespace earth {
namespace Util {

namespace {
// Atomic, so filters created on different threads still get different numbers; the first gets 1.
std::atomic<unsigned> g_chromaKeyId{0};
}

ChromaKeyColorFilter::ChromaKeyColorFilter() : _id(++g_chromaKeyId)
{
    const std::string name = getEntryPointFunctionName();
    _colorUniform = new osg::Uniform(osg::Uniform::FLOAT_VEC3, name + "_color");
    _distanceUniform = new osg::Uniform(osg::Uniform::FLOAT, name + "_distance");
    // Gives the uniforms the members' initial values, so install works before a setter was called.
    _colorUniform->set(_color);
    _distanceUniform->set(_distance);
}

ChromaKeyColorFilter::~ChromaKeyColorFilter() = default;

void ChromaKeyColorFilter::setColor(const osg::Vec3f& color)
{
    _color = color;
    _colorUniform->set(color);
}

void ChromaKeyColorFilter::setDistance(float distance)
{
    _distance = distance;
    _distanceUniform->set(distance);
}

std::string ChromaKeyColorFilter::getEntryPointFunctionName() const
{
    return "oe_chromakey_" + std::to_string(_id);
}

void ChromaKeyColorFilter::install(osg::StateSet* stateSet) const
{
    if (!stateSet)
        return;
    // For filter 3 the function is oe_chromakey_3 and its uniforms oe_chromakey_3_color and
    // oe_chromakey_3_distance; uninstall finds the function by the same name.
    const std::string name = getEntryPointFunctionName();
    const std::string source = "uniform vec3 " + name + "_color;\n"
                               "uniform float " + name + "_distance;\n"
                               "void " + name + "(inout vec4 color)\n{\n"
                               "    if (distance(color.rgb, " + name + "_color) <= " + name + "_distance)\n"
                               "        color.a = 0.0;\n}\n";
    VirtualProgram::getOrCreate(stateSet)->setFunction(name, source, ShaderComp::LOCATION_FRAGMENT_COLORING, 1.0f);
    stateSet->addUniform(_colorUniform.get());
    stateSet->addUniform(_distanceUniform.get());
}

void ChromaKeyColorFilter::uninstall(osg::StateSet* stateSet) const
{
    if (!stateSet)
        return;
    // get rather than getOrCreate: removing a filter should not give the state set a program it
    // did not have.
    if (VirtualProgram* vp = VirtualProgram::get(stateSet))
        vp->removeShader(getEntryPointFunctionName());
    stateSet->removeUniform(_colorUniform.get());
    stateSet->removeUniform(_distanceUniform.get());
}

} // namespace Util
} // namespace earth
