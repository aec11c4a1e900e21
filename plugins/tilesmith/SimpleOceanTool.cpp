/*
 * Adds an ocean layer and a shaded water quad to the map when the matching hub text arrives.
 * Active and Deactive merely push texts; OnMessage finds the viewer's map node and hands over to
 * apply, which calls build for the add text. build sets up the masked layer, then the quad's
 * geometry near a local origin, then the shaders, uniforms and textures on the quad's geode. The
 * texture units, sampler names and shader function names in build have to match the GLSL sources.
 */
#include "SimpleOceanTool.h"

#include "GetVerVistor.h"

#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>

#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/SimpleOceanLayer.h>
#include <earth/SpatialReference.h>
#include <earth/TileSource.h>
#include <earth/VirtualProgram.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osgDB/ReadFile>
#include <osgUtil/DelaunayTriangulator>
#include <osgUtil/Tessellator>

#include <QFile>

namespace {

// Turns the light and eye directions into the quad's tangent space. The mat3 is filled column by
// column, so T, B and N end up as its rows and the product projects a vector onto them. They come
// from fixed model axes, not from vertex normals. Both texture coordinates drift with time: after
// 100 seconds rippleCoords has moved by 3 and flowCoords by 0.3. projCoords keeps the clip
// position for the fragment stage.
const char* kVertex = R"(#version 120
uniform float osg_FrameTime;
varying vec4 projCoords;
varying vec3 lightDir, eyeDir;
varying vec2 flowCoords, rippleCoords;
void oceanVertShader(inout vec4 vertexVIEW)
{
    vec3 T = normalize(gl_NormalMatrix * vec3(0.0, 1.0, 0.0));
    vec3 B = normalize(gl_NormalMatrix * vec3(1.0, 0.0, 0.0));
    vec3 N = normalize(gl_NormalMatrix * vec3(0.0, 0.0, 1.0));
    mat3 TBN = mat3(T.x, B.x, N.x, T.y, B.y, N.y, T.z, B.z, N.z);
    vec3 e = (gl_ModelViewMatrix * gl_Vertex).xyz;
    lightDir = normalize(TBN * (gl_LightSource[0].position.xyz - e));
    eyeDir = normalize(TBN * (-e));
    vec2 t = vec2(osg_FrameTime * 0.03);
    flowCoords = gl_MultiTexCoord0.xy + t / 10.0;
    rippleCoords = gl_MultiTexCoord0.xy + t;
    gl_Position = ftransform();
    projCoords = gl_Position;
}
)";

// Samples the water pictures at the fragment's screen position: projCoords divided by w runs from
// -1 to 1 and is mapped to 0 to 1, so the centre gives 0.5. The refraction texture shifts that by
// at most 0.1 each way, and the clamp keeps it inside the picture. The power of 40 makes a narrow
// highlight: 0.98 gives about 0.45, 0.9 about 0.01. The result replaces the incoming colour with
// 40 percent base and 60 percent reflection plus highlight.
const char* kFragment = R"(#version 120
uniform sampler2D defaultTex, reflection, refraction, normalTex;
varying vec4 projCoords;
varying vec3 lightDir, eyeDir;
varying vec2 flowCoords, rippleCoords;
void applyFrag(inout vec4 color)
{
    vec2 ripple = 0.02 * texture2D(refraction, rippleCoords * 0.01).xy;
    vec4 n = texture2D(normalTex, flowCoords + ripple) * 2.0 - 1.0;
    n.a = 1.0;
    n = normalize(n);
    vec3 r = normalize(reflect(-lightDir, n.xyz * 0.6));
    float s = clamp(dot(eyeDir, r), 0.0, 1.0);
    vec4 specular = vec4(pow(s, 40.0));
    vec2 d = (texture2D(refraction, flowCoords + ripple).xy * 2.0 - 1.0) * 0.1;
    vec2 uv = clamp((projCoords.xy / projCoords.w + 1.0) * 0.5 + d, 0.0, 1.0);
    vec4 base = vec4(texture2D(defaultTex, uv).rgb, 0.1);
    vec4 refl = texture2D(reflection, uv);
    color = mix(base, refl + specular, 0.6);
}
)";

} // namespace

// The running sum lives in the callback and overwrites whatever the uniform holds; the first call
// writes 0.03. Sharing one callback between uniforms would advance the sum once for each of them.
void updateShader::operator()(osg::Uniform* uniform, osg::NodeVisitor*)
{
    m_time = static_cast<float>(static_cast<double>(m_time) + 0.03);
    uniform->set(m_time);
}

CSimpleOcean::CSimpleOcean() : Gizmo("614 p_CMD_SIMPLEOCEAN")
{
    name = "海洋";
    toolTip = name;
    commandType = "工具";
}

void CSimpleOcean::Active()
{
    e3d::SceneHubLink::Cmd("CSimpleOcean");
    e3d::SceneHubLink::Push("addCSimpleOcean");
}

void CSimpleOcean::Deactive()
{
    e3d::SceneHubLink::Push("removeCSimpleOcean");
    emit isrun(false);
}

// Without a viewer the map node is null, and build then adds nothing.
void CSimpleOcean::OnMessage(std::string text)
{
    apply(g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr, text);
}

void CSimpleOcean::apply(earth::MapNode* mapNode, const std::string& text) const
{
    if (text == "addCSimpleOcean")
        build(mapNode);
}

// The texture comes back with no reference held, so the caller must attach it to a state set or
// keep it in a ref_ptr.
osg::Texture2D* CSimpleOcean::createTexture(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    auto* texture = new osg::Texture2D;
    texture->setImage(osgDB::readImageFile(QFile::encodeName(path).toStdString()));
    texture->setTextureSize(1024, 1024);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    // Repeating matters for the water: the shader's texture coordinates grow with time and soon
    // pass 1.
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_R, osg::Texture::REPEAT);
    return texture;
}

// Each call adds another layer and another quad, with no check for earlier ones. The returned
// transform is owned by the map node, so the pointer lasts only while that, or a reference taken
// by the caller, holds it.
osg::MatrixTransform* CSimpleOcean::build(earth::MapNode* mapNode) const
{
    if (!mapNode || !mapNode->getMap())
        return nullptr;
    earth::Util::SimpleOceanLayerOptions options;
    options.color() = earth::Symbology::Color(0.5f, 0.8f, 1.0f, 0.6f);
    options.maxAltitude() = 240000.f;
    options.useBathymetry() = true;
    options.enabled() = true;
    options.visible() = true;
    options.opacity() = 0.9f;
    options.textureLOD() = 13u;
    options.texture() = QFile::encodeName(m_oceanTexture).toStdString();
    osg::ref_ptr<earth::Util::SimpleOceanLayer> ocean = new earth::Util::SimpleOceanLayer(options);
    ocean->setSeaLevel(0.f);
    earth::Drivers::GDALOptions mask;
    mask.url(QFile::encodeName(m_maskRaster).toStdString());
    // The mask is in place before the layer joins the map.
    ocean->setMaskLayer(new earth::ImageLayer("mask_ocean", mask));
    mapNode->getMap()->addLayer(ocean.get());

    const earth::SpatialReference* srs = mapNode->getMapSRS();
    // Longitude, latitude and height of the south-east, south-west, north-west and north-east
    // corners.
    const osg::Vec3d corners[4] = {{111, 34, 1500}, {110, 34, 1500}, {110, 35, 1500}, {111, 35, 1500}};
    osg::Vec3d world[4];
    for (int i = 0; i < 4; ++i)
        srs->transformToWorld(corners[i], world[i]);
    // Vertices are stored as floats relative to this corner. A geocentric coordinate near 5
    // million metres has float steps of half a metre, which would make the surface jitter.
    const osg::Vec3d origin = world[0];

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (const osg::Vec3d& w : world)
        vertices->push_back(osg::Vec3(w - origin));
    osg::ref_ptr<osgUtil::DelaunayTriangulator> triangulator = new osgUtil::DelaunayTriangulator(vertices.get());
    triangulator->triangulate();
    geometry->setVertexArray(vertices.get());
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    // A single colour, and below it a single normal, serve the whole geometry through
    // BIND_OVERALL.
    colours->push_back(osg::Vec4(1, 0, 1, 1));
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0, -1, 0));
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);

    GetVerVistor coords(srs);
    // The visitor needs the origin because the vertices it meets are offsets from it. The geometry
    // must have its vertices and sit in the geode before accept, or there is nothing to visit.
    coords.m_origin = origin;
    geode->addDrawable(geometry.get());
    geode->accept(coords);
    osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array(coords.m_coords.begin(), coords.m_coords.end());
    // Unit 0 is what the vertex shader reads as gl_MultiTexCoord0.
    geometry->setTexCoordArray(0, uv.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices->size())));
    osg::ref_ptr<osgUtil::Tessellator> tessellator = new osgUtil::Tessellator;
    tessellator->setBoundaryOnly(false);
    tessellator->setWindingType(osgUtil::Tessellator::TESS_WINDING_ODD);
    tessellator->setWindingType(osgUtil::Tessellator::TESS_WINDING_POSITIVE);
    tessellator->setTessellationType(osgUtil::Tessellator::TESS_TYPE_GEOMETRY);
    // Works on the primitive sets already present, so it has to follow addPrimitiveSet.
    tessellator->retessellatePolygons(*geometry);

    // Puts the origin back in double precision, undoing the subtraction made for the vertices.
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(osg::Matrixd::translate(origin));
    transform->addChild(geode.get());
    // This also keeps the transform alive after the local ref_ptr is gone.
    mapNode->addChild(transform.get());

    osg::StateSet* ss = geode->getOrCreateStateSet();
    auto* program = new earth::VirtualProgram;
    program->setMask(0xffffffffu);
    // The first argument has to be the name of the function defined in the source, here and for
    // the fragment stage.
    program->setFunction("oceanVertShader", kVertex, earth::ShaderComp::LOCATION_VERTEX_VIEW, 1.0f);
    program->setFunction("applyFrag", kFragment, earth::ShaderComp::LOCATION_FRAGMENT_LIGHTING, 1.0f);
    program->setShaderLogging(false, "shadersff.txt");
    ss->setAttributeAndModes(program, osg::StateAttribute::ON);
    auto* time = new osg::Uniform("time", 0.0f);
    time->setUpdateCallback(new updateShader);
    ss->addUniform(time, osg::StateAttribute::ON);
    // Ties a texture unit to a file and a sampler in the fragment shader. The water picture
    // appears twice because two samplers read it from separate units.
    const struct { int unit; const char* file; const char* sampler; } textures[] = {
        {0, "data/water/water.jpg", "reflection"},
        {1, "data/water/water.jpg", "defaultTex"},
        {2, "data/water/water_dudv.jpg", "refraction"},
        {3, "data/water/water_nm.jpg", "normalTex"},
    };
    for (const auto& t : textures) {
        ss->setTextureAttributeAndModes(t.unit, createTexture(QString::fromUtf8(t.file)), osg::StateAttribute::ON);
        // The unit is an int, which is the type a sampler uniform takes; it must equal the unit
        // bound just above.
        ss->addUniform(new osg::Uniform(t.sampler, t.unit), osg::StateAttribute::ON);
    }
    return transform.get();
}
