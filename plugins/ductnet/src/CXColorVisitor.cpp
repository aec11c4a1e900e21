/*
 * Gives pipe nodes one common state set, so they share a single shader program and render bin. The
 * set is built on first need and kept by a file-level reference; the visitor then puts it on
 * whichever node accepts it. Building is guarded by a once flag and attaching by a mutex, because
 * several threads may do either.
 */
#include "CXColorVisitor.h"

#include "Handlers.h"

#include <osg/Program>
#include <osg/Shader>

#include <cstring>
#include <mutex>

namespace {

// Lights per vertex, so the fragment stage merely passes on the blended colour. The highlight
// counts only where the surface faces the light: full diffuse and full highlight give 0.7 + 0.3 =
// 1.0, the unchanged colour, and a face turned away gets 0.
const char* const kVertex = R"(const vec3 LightPosition = vec3(500.0, 500.0, 1000.0);
const float SpecularContribution = 0.3;
const float DiffuseContribution = 1.0 - SpecularContribution;
void main()
{
    vec3 ecPosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    vec3 tnorm = normalize(gl_NormalMatrix * gl_Normal);
    vec3 lightVec = normalize(LightPosition - ecPosition);
    vec3 reflectVec = reflect(-lightVec, tnorm);
    vec3 viewVec = normalize(-ecPosition);
    float diffuse = max(dot(lightVec, tnorm), 0.0);
    float spec = 0.0;
    if (diffuse > 0.0)
        spec = pow(max(dot(reflectVec, viewVec), 0.0), 16.0);
    float LightIntensity = DiffuseContribution * diffuse + SpecularContribution * spec;
    gl_FrontColor = gl_Color * LightIntensity;
    gl_Position = ftransform();
}
)";
const char* const kFragment = "void main()\n{\n    gl_FragColor = gl_Color;\n}\n";

osg::ref_ptr<osg::StateSet> s_shaderStateSet;
std::once_flag s_once;

} // namespace

// The returned pointer is borrowed, and a change made through it shows on every node that carries
// the set.
osg::StateSet* CXColorVisitor::sharedStateSet()
{
    std::call_once(s_once, [] {
        osg::ref_ptr<osg::Program> program = new osg::Program;
        program->addShader(new osg::Shader(osg::Shader::VERTEX, kVertex));
        program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kFragment));
        s_shaderStateSet = new osg::StateSet;
        s_shaderStateSet->setAttributeAndModes(program.get(), osg::StateAttribute::ON);
        // Drawn after the ground and the digs' pits: seen inside a pit.
        s_shaderStateSet->setRenderBinDetails(ductnet::kPipeBin, "RenderBin");
    });
    return s_shaderStateSet.get();
}

CXColorVisitor::CXColorVisitor() : osg::NodeVisitor(NODE_VISITOR, TRAVERSE_NONE)
{
    sharedStateSet();
}

void CXColorVisitor::apply(osg::Node& node)
{
    // The shared state set keeps a list of its parents: pager threads that
    // attach it at once take turns.
    static std::mutex s_parents;
    std::lock_guard<std::mutex> lock(s_parents);
    node.setStateSet(sharedStateSet());
}

// Copies the bytes in memory order, so on a little-endian machine the lowest byte is red: 33023 =
// 255 + 128 * 256 gives (255, 128, 0, 255). The fourth byte of the number is ignored. The image is
// new and unreferenced, so the caller has to take hold of it.
osg::Image* CXColorVisitor::createColorImage(int color)
{
    osg::Image* image = new osg::Image;
    image->allocateImage(1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    unsigned char bytes[4];
    std::memcpy(bytes, &color, 4);
    unsigned char* p = image->data();
    p[0] = bytes[0];
    p[1] = bytes[1];
    p[2] = bytes[2];
    p[3] = 255;
    return image;
}
