/*
 * Tints the terrain by height: a vertex function computes the height, and a fragment function
 * looks up its colour in a one-dimensional ramp texture and blends it over the layer colour. The
 * constructor makes the texture and the uniforms, and onInstall() puts them on the terrain
 * engine's state set together with both shader functions. The setters change those same objects,
 * so a new ramp or opacity reaches an installed map without installing again. onUninstall() takes
 * off what onInstall() put on.
 */
#include <earth/ContourMap.h>
#include <earth/TerrainEngineNode.h>
#include <earth/VirtualProgram.h>

#include <osg/Texture1D>
#include <osg/Uniform>

#include <algorithm>

namespace earth {
namespace Util {

namespace {

const int kUnit = TerrainEngineNode::kCompositeUnit + 1; // clear of the layers' texture units
const int kRampTexels = 256;

// The height above the WGS84 ellipsoid of each vertex, from its world
// position: the latitude as if on the ellipsoid (exact enough for the
// heights of a terrain), then the distance along the normal.
const char* kVertex = "uniform mat4 osg_ViewMatrixInverse;\n"
                      "varying float oe_contour_height;\n"
                      "void oe_contour_vertex(inout vec4 vertex)\n{\n"
                      "    vec3 w = (osg_ViewMatrixInverse * vertex).xyz / vertex.w;\n"
                      "    const float a = 6378137.0, e2 = 6.69437999014e-3;\n"
                      "    float p = length(w.xy);\n"
                      "    float lat = atan(w.z, p * (1.0 - e2));\n"
                      "    float s = sin(lat);\n"
                      "    oe_contour_height = p * cos(lat) + w.z * s - a * sqrt(1.0 - e2 * s * s);\n}\n";
// The ends of the ramp lie at the centres of the first and last texels, hence the factor 255 and
// the half-texel shift. With a minimum of -3000 and a range of 8000, a height of 1000 gives t =
// 0.5 and the coordinate (127.5 + 0.5) / 256 = 0.5. Heights outside the range take the end
// colours. The 256 written here must agree with kRampTexels.
const char* kFragment = "uniform sampler1D oe_contour_xfer;\n"
                        "uniform float oe_contour_min;\n"
                        "uniform float oe_contour_range;\n"
                        "uniform float oe_contour_opacity;\n"
                        "varying float oe_contour_height;\n"
                        "void oe_contour_fragment(inout vec4 color)\n{\n"
                        "    float t = clamp((oe_contour_height - oe_contour_min) / oe_contour_range, 0.0, 1.0);\n"
                        "    vec4 c = texture1D(oe_contour_xfer, (t * 255.0 + 0.5) / 256.0);\n"
                        "    color.rgb = mix(color.rgb, c.rgb, c.a * oe_contour_opacity);\n}\n";

osg::TransferFunction1D* defaultRamp()
{
    osg::TransferFunction1D* xfer = new osg::TransferFunction1D();
    const struct
    {
        float height, r, g, b;
    } stops[] = {{-3000, 0.0f, 0.0f, 0.5f},  {-10, 0.0f, 0.4f, 1.0f},     {0, 0.0f, 0.55f, 0.2f},
                 {500, 0.35f, 0.7f, 0.2f},   {1000, 0.9f, 0.85f, 0.35f}, {2000, 0.75f, 0.5f, 0.2f},
                 {3500, 0.5f, 0.3f, 0.2f},   {5000, 1.0f, 1.0f, 1.0f}};
    // Passing false puts off building the image at each stop; updateRamp() builds it once, when it
    // calls allocate().
    for (const auto& s : stops)
        xfer->setColor(s.height, osg::Vec4(s.r, s.g, s.b, 1.0f), false);
    return xfer;
}

} // namespace

ContourMap::ContourMap(const ConfigOptions& options)
    : _opacity(new osg::Uniform("oe_contour_opacity", 1.0f)), _minimum(new osg::Uniform("oe_contour_min", 0.0f)),
      _range(new osg::Uniform("oe_contour_range", 1.0f)), _sampler(new osg::Uniform("oe_contour_xfer", kUnit))
{
    setOpacity(options.getConfig().value("opacity", 1.0f));
    _texture = new osg::Texture1D();
    _texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    _texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    _texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    _texture->setResizeNonPowerOfTwoHint(false);
    setTransferFunction(defaultRamp());
}

ContourMap::~ContourMap() = default;

// A null or empty function leaves the current ramp in place.
void ContourMap::setTransferFunction(osg::TransferFunction1D* xfer)
{
    if (!xfer || xfer->getColorMap().empty())
        return; // a ramp without colours would paint nothing
    _xfer = xfer;
    updateRamp();
}

// Texture, minimum and range must change together, because the shader uses the last two to find
// its place in the first. Stops edited in the transfer function later don't reach the uniforms
// until this runs again.
void ContourMap::updateRamp()
{
    const float lo = _xfer->getMinimum(), hi = _xfer->getMaximum();
    _xfer->allocate(kRampTexels); // samples the colour map from lo to hi
    _texture->setImage(_xfer->getImage());
    _minimum->set(lo);
    // A ramp with a single stop has hi equal to lo; the floor of 0.001 keeps the shader from
    // dividing by zero.
    _range->set(std::max(1e-3f, hi - lo));
}

void ContourMap::setOpacity(float opacity)
{
    // The shader multiplies this into its mix weight, so it is held between 0 and 1: 1.5 is stored
    // as 1.
    _opacity->set(std::min(1.0f, std::max(0.0f, opacity)));
}

float ContourMap::getOpacity() const
{
    // The uniform itself holds the opacity, so the caller gets the clamped value back.
    float value = 0.0f;
    _opacity->get(value);
    return value;
}

void ContourMap::onInstall(TerrainEngineNode* engine)
{
    if (!engine)
        return;
    osg::StateSet* ss = engine->getOrCreateStateSet();
    VirtualProgram* vp = VirtualProgram::getOrCreate(ss);
    vp->setFunction("oe_contour_vertex", kVertex, ShaderComp::LOCATION_VERTEX_VIEW, 0.5f);
    // after the layer's colour, before the sun light
    vp->setFunction("oe_contour_fragment", kFragment, ShaderComp::LOCATION_FRAGMENT_COLORING, 0.5f);
    ss->setTextureAttribute(kUnit, _texture.get());
    for (osg::Uniform* u : {_opacity.get(), _minimum.get(), _range.get(), _sampler.get()})
        ss->addUniform(u);
}

void ContourMap::onUninstall(TerrainEngineNode* engine)
{
    if (!engine)
        return;
    osg::StateSet* ss = engine->getStateSet();
    if (!ss)
        return;
    if (VirtualProgram* vp = VirtualProgram::get(ss)) {
        vp->removeShader("oe_contour_vertex");
        vp->removeShader("oe_contour_fragment");
    }
    // Something else may have taken this unit or a uniform name since the install. Comparing
    // pointers removes the texture and uniforms only if they are still this object's own.
    if (ss->getTextureAttribute(kUnit, osg::StateAttribute::TEXTURE) == _texture.get())
        ss->removeTextureAttribute(kUnit, osg::StateAttribute::TEXTURE);
    for (osg::Uniform* u : {_opacity.get(), _minimum.get(), _range.get(), _sampler.get()})
        if (ss->getUniform(u->getName()) == u)
            ss->removeUniform(u);
}

} // namespace Util
} // namespace earth
