/*
 * Runs during culling to tell the point shader which octree tiles of a cloud are in use, so that a
 * point can be sized by the detail around it. The cull callback spreads itself down the tree, lets
 * the traversal stamp the tiles it enters, and at the cloud root walks those tiles level by level
 * with the visitor. The tile pass numbers tiles and writes a byte of octant bits, and the
 * transform pass adds the distance to the first child. Both passes share one counter and one
 * texture, which the vertex shader descends from the tile's number.
 */
#include <globe/PagelodCullCallBack.h>

#include <osg/ClipPlane>
#include <osg/Image>
#include <osg/Notify>
#include <osg/Uniform>
#include <osgUtil/CullVisitor>

#include <cmath>
#include <cstring>
#include <iostream>

namespace {

const char* const kCloudRoot = "PoRoot";
// The mark's length of eight is written out in the name checks below (8 characters compared, 9 in
// a full name, the digit at index 8), so a longer or shorter mark means changing those numbers
// too.
const char* const kTileMark = "ZOKTmark";

bool isCloudTile(const osg::PagedLOD& tile)
{
    return tile.getNumChildren() > 0 && tile.getChild(0)->getName().compare(0, 8, kTileMark) == 0;
}

// The octant of a tile's transform name: one digit 0-7 after the mark, or -1.
int octantOf(const std::string& name)
{
    if (name.size() != 9 || name.compare(0, 8, kTileMark) != 0 || name[8] < '0' || name[8] > '7')
        return -1;
    return name[8] - '0';
}

// The paged tile of a group child together with its points, or null.
osg::PagedLOD* childTile(osg::Node* node, osg::Transform*& points)
{
    osg::PagedLOD* tile = dynamic_cast<osg::PagedLOD*>(node);
    points = tile && tile->getNumChildren() > 0 ? tile->getChild(0)->asTransform() : nullptr;
    return points ? tile : nullptr;
}

bool inChain(const osg::Callback* cb, const osg::Callback* wanted)
{
    for (; cb; cb = cb->getNestedCallback())
        if (cb == wanted)
            return true;
    return false;
}

// depthOf descends the tile texture from vsnStart. With size 8, corner 0 and point (5,1,6) the
// cell is (1,0,1), octant 4+0+1=5; if red holds 41 (octants 0, 3, 5) the step is green plus the 2
// set bits below 5, and the corner moves to (4,0,4) for size 4. A clear bit ends the walk. Each
// level halves the spacing: spacing 1, depth 2, height 1000, slope 0.5 and view.z -100 give
// 1.5*0.25*500/50=3.75 pixels, before the clamp. A class without a colour keeps the vertex colour,
// and flagColor replaces whatever the mode chose.
const char* const kVertexShader = R"(//#version 130
#version 120
attribute vec3 position;
attribute float numberOfReturns;
attribute float returnNumber;
attribute float usingFlag;
attribute float intensity;
attribute float classfication;

uniform int vsnStart;
uniform sampler2D visibleNodes;
uniform float vHeight;
uniform float slope;
uniform float spacing;
uniform float currentNodeSize;
uniform vec3 offset;
uniform float PotreeMinSize;
uniform float PotreeMaxSize;
uniform float PotreeDrawmode;
uniform float minz;
uniform float maxz;
uniform int flag;
uniform vec3 flagColor;
uniform float origSpacing;
uniform float currentLevel;

bool classColor(float c, out vec3 rgb)
{
    int k = int(c + 0.5);
    if (k == 0 || k == 1) rgb = vec3(1.0, 1.0, 1.0);
    else if (k == 2) rgb = vec3(1.0, 127.0 / 255.0, 0.0);
    else if (k == 3) rgb = vec3(0.0, 150.0 / 255.0, 0.0);
    else if (k == 4) rgb = vec3(0.0, 210.0 / 255.0, 0.0);
    else if (k == 5) rgb = vec3(0.0, 1.0, 0.0);
    else if (k == 6) rgb = vec3(1.0, 0.0, 0.0);
    else if (k == 7) rgb = vec3(1.0, 0.0, 1.0);
    else if (k == 8) rgb = vec3(1.0, 0.0, 0.0);
    else if (k == 9) rgb = vec3(64.0 / 255.0, 64.0 / 255.0, 64.0 / 255.0);
    else if (k == 10) rgb = vec3(254.0 / 255.0, 0.0, 96.0 / 255.0);
    else if (k == 11) rgb = vec3(0.0, 0.0, 1.0);
    else if (k == 12) rgb = vec3(0.0, 254.0 / 255.0, 160.0 / 255.0);
    else if (k == 13) rgb = vec3(128.0 / 255.0, 0.0, 160.0 / 255.0);
    else if (k == 15 || k == 16) rgb = vec3(0.0, 240.0 / 255.0, 240.0 / 255.0);
    else if (k == 42) rgb = vec3(240.0 / 255.0, 240.0 / 255.0, 0.0);
    else if (k == 88) rgb = vec3(0.0, 0.0, 1.0);
    else if (k == 255) rgb = vec3(0.0, 0.0, 0.0);
    else return false;
    return true;
}

vec3 hueColor(float hue)
{
    float h = hue / 60.0;
    if (abs(h - 6.0) < 1e-8) h = 0.0;
    float sector = floor(h);
    float f = h - sector;
    float q = 1.0 - f;
    if (sector < 0.5) return vec3(1.0, f, 0.0);
    if (sector < 1.5) return vec3(q, 1.0, 0.0);
    if (sector < 2.5) return vec3(0.0, 1.0, f);
    if (sector < 3.5) return vec3(0.0, q, 1.0);
    if (sector < 4.5) return vec3(f, 0.0, 1.0);
    return vec3(1.0, 0.0, q);
}

bool bitSet(float mask, float bit)
{
    return mod(floor(mask / pow(2.0, bit)), 2.0) > 0.5;
}

float onesBelow(float mask, float bit)
{
    float n = 0.0;
    for (int i = 0; i < 8; i++)
        if (float(i) < bit && bitSet(mask, float(i))) n += 1.0;
    return n;
}

// How many levels of visible tiles lie under the point.
float depthOf(vec3 p)
{
    float index = float(vsnStart);
    vec3 corner = offset;
    float depth = 0.0;
    for (int i = 0; i <= 30; i++) {
        float s = currentNodeSize / pow(2.0, float(i));
        vec3 cell = floor((p - corner) / s + 0.5);
        float octant = floor(4.0 * cell.x + 2.0 * cell.y + cell.z + 0.5);
        vec4 t = texture2DLod(visibleNodes, vec2((index + 0.5) / 2048.0, 0.5), 0.0);
        float mask = floor(t.r * 255.0 + 0.5);
        if (!bitSet(mask, octant)) break;
        index += floor(t.g * 255.0 + 0.5) + onesBelow(mask, octant);
        depth += 1.0;
        corner += (s / 2.0) * cell;
    }
    return depth;
}

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    vec4 colour = gl_Color;
    int mode = int(PotreeDrawmode + 0.5);
    if (mode == 1) {
        vec3 rgb;
        if (classColor(classfication, rgb)) colour = vec4(rgb, 1.0);
    } else if (mode == 2) {
        float hue = 240.0 * (position.z - minz) / (maxz - minz);
        hue = min(hue, 240.0);
        if (hue < 1.0) hue = 0.0;
        colour = vec4(hueColor(hue), 1.0);
    } else if (mode == 3) {
        float grey = intensity > 255.0 ? intensity / 65536.0 : intensity / 255.0;
        colour = vec4(grey, grey, grey, 1.0);
    }
    vec4 view = gl_ModelViewMatrix * gl_Vertex;
    float size = 1.5 * (spacing / pow(2.0, depthOf(position))) * (-0.5 * vHeight) / (slope * view.z);
    gl_PointSize = clamp(size, PotreeMinSize, PotreeMaxSize);
    if (flag != 0 && int(usingFlag + 0.5) == flag) colour = vec4(flagColor, 1.0);
    gl_FrontColor = colour;
}
)";

// Alpha falls from 1 at the sprite's centre to 0.25 at the rim of the circle (distance 0.5) and
// would be negative in the corners of the square (1-1.5*0.707), hence the max. With isCircle set,
// fragments outside that rim are discarded.
const char* const kFragmentShader = R"(//#version 130
#version 120
uniform bool isCircle;
void main()
{
    vec4 colour = gl_Color;
    if (isCircle && length(2.0 * gl_PointCoord - 1.0) > 1.0) discard;
    colour.a = max(0.0, 1.0 - 1.5 * length(gl_PointCoord - 0.5));
    gl_FragColor = colour;
}
)";

} // namespace

// ---------------------------------------------------------------- pagelodVisitor
pagelodVisitor::pagelodVisitor(osg::Texture2D* texture)
    : osg::NodeVisitor(TRAVERSE_NONE), m_count(0), m_texture(texture),
      m_data(texture && texture->getImage() ? texture->getImage()->data() : nullptr), m_next(1),
      m_firstChild(MaxTiles, -1)
{
}

void pagelodVisitor::apply(osg::PagedLOD& tile)
{
    // The number is taken before the tests, so it equals the tile's place in the breadth-first
    // queue. The parent counted on that place when it recorded m_next for its first child.
    const int n = m_count++;
    if (!m_data || !isCloudTile(tile))
        return;
    if (osg::Transform* points = tile.getChild(0)->asTransform())
        points->getOrCreateStateSet()->addUniform(new osg::Uniform("vsnStart", n), osg::StateAttribute::ON);
    else
        std::cout << "pagelod第一个子节点不为geode 000" << std::endl;
    // Child 1 holds the finer tiles, and its frame number equals the current one only if this
    // frame's cull went into it. Otherwise the mask stays 0 and the shader stops at this tile.
    if (tile.getNumChildren() != 2 || tile.getFrameNumber(1) != getTraversalNumber())
        return;
    osg::Group* finer = tile.getChild(1)->asGroup();
    if (!finer) {
        std::cout << "pagelod最后一个子节点不为group节点" << std::endl;
        return;
    }
    unsigned mask = 0;
    for (unsigned i = 0; i < finer->getNumChildren(); ++i) {
        osg::Transform* points = nullptr;
        osg::PagedLOD* child = childTile(finer->getChild(i), points);
        if (!child)
            continue;
        const int k = octantOf(points->getName());
        // the shader finds one child per octant: names it cannot place are
        // left out, and so is everything past the last texel
        if (k < 0 || (mask & (1u << k)) || m_next >= MaxTiles)
            continue;
        // Queued children take consecutive numbers, so the first number and the bits are enough to
        // find them: with bits 0, 3 and 5 set and first number 10, octant 5 is 12. This holds
        // while the group lists its children in ascending octant order.
        mask |= 1u << k;
        if (m_firstChild[n] < 0)
            m_firstChild[n] = m_next;
        ++m_next;
        m_tiles.push_back(child);
        m_transforms.push_back(points);
    }
    texel(n)[0] = static_cast<unsigned char>(mask);
}

void pagelodVisitor::apply(osg::Transform& transform)
{
    const int count = m_count++;
    const osg::StateSet* ss = transform.getStateSet();
    const osg::Uniform* u = ss ? ss->getUniform("vsnStart") : nullptr;
    int v;
    if (!m_data || !u || !u->get(v) || v < 0 || v >= MaxTiles)
        return; // not a numbered tile
    if (v != count)
        std::cout << "count_与vsnStart不相等" << std::endl;
    unsigned char* t = texel(v);
    if (t[0] == 0)
        return;
    // The shader adds this distance to its own index: tile 3 with first child 10 stores 7. One
    // byte limits it to 255.
    const int offset = m_firstChild[v] - v;
    if (m_firstChild[v] < 0 || offset > 255)
        t[0] = 0; // the offset does not fit its byte: no finer tile is reachable
    else
        t[1] = static_cast<unsigned char>(offset);
}

// ---------------------------------------------------------------- pagelodCullCallBack
void pagelodCullCallBack::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    // spread over the subtree, beside any cull callback a node has already
    if (osg::Group* group = node->asGroup())
        for (unsigned i = 0; i < group->getNumChildren(); ++i) {
            osg::Node* child = group->getChild(i);
            if (!child)
                continue;
            // This runs on each cull, so the chain is searched first: adding the callback again to
            // a chain that has it could link it to itself, and the walk along nested callbacks
            // would not end. Tiles paged in since the last frame get it here, before the traversal
            // below reaches them.
            if (!child->getCullCallback())
                child->setCullCallback(this);
            else if (!inChain(child->getCullCallback(), this))
                child->addCullCallback(this);
        }
    // The subtree is culled first, because this is what stamps the paged tiles with the frame
    // number that the visitor compares.
    traverse(node, nv);

    osg::PagedLOD* root = dynamic_cast<osg::PagedLOD*>(node);
    osgUtil::CullVisitor* cv = nv ? nv->asCullVisitor() : nullptr;
    if (!root || root->getName() != kCloudRoot || root->getNumChildren() == 0 || !cv || !cv->getFrameStamp())
        return;

    // A new zeroed texture for each pass, so that no bits of an earlier frame survive. Its width
    // has to agree with the 2048 the shader divides by.
    osg::ref_ptr<osg::Texture2D> texture = createVisibleNodesTexture(pagelodVisitor::MaxTiles);
    pagelodVisitor visitor(texture.get());
    visitor.setTraversalNumber(cv->getFrameStamp()->getFrameNumber());
    if (osg::Transform* points = root->getChild(0)->asTransform())
        visitor.m_transforms.push_back(points);
    visitor.apply(*root);
    // Each level is copied out before its tiles are applied, since apply appends their children to
    // m_tiles. Going level by level keeps the children of one tile next to each other in the
    // numbering.
    while (!visitor.m_tiles.empty()) {
        const std::vector<osg::PagedLOD*> level = visitor.m_tiles;
        visitor.m_tiles.clear();
        for (osg::PagedLOD* tile : level)
            visitor.apply(*tile);
    }
    // The second pass counts from 0 again. It has to come after the whole tile pass, which sets
    // the uniforms, masks and first children that it reads.
    visitor.m_count = 0;
    for (osg::Transform* points : visitor.m_transforms)
        visitor.apply(*points);
    visitor.m_transforms.clear();

    osg::StateSet* ss = root->getOrCreateStateSet();
    const osg::StateAttribute::Values on = osg::StateAttribute::ON;
    ss->setTextureAttribute(0, texture.get());
    ss->addUniform(new osg::Uniform("visibleNodes", 0), on);

    const osg::Matrixd& p = *cv->getProjectionMatrix();
    float mode = -1.0f;
    double fovy, aspect, zNear, zFar, left, right, bottom, top;
    const bool ortho = p(3, 3) == 1.0 && p(0, 3) == 0.0 && p(1, 3) == 0.0 && p(2, 3) == 0.0;
    if (ortho && p.getOrtho(left, right, bottom, top, zNear, zFar)) {
        mode = 1.0f;
        ss->addUniform(new osg::Uniform("orthoHeight", static_cast<float>(top)), on);
    } else if (!ortho && p.getPerspective(fovy, aspect, zNear, zFar)) {
        mode = 0.0f;
        ss->addUniform(new osg::Uniform("slope", static_cast<float>(std::tan(osg::DegreesToRadians(fovy / 2)))), on);
    }
    if (const osg::Viewport* vp = cv->getViewport())
        ss->addUniform(new osg::Uniform("vHeight", static_cast<float>(vp->height())), on);
    ss->addUniform(new osg::Uniform("projectionMode", mode), on);

    if (!m_program.valid())
        m_program = createPotreeProgram();
    ss->setAttributeAndModes(m_program.get(), on);
    // Without this mode OpenGL ignores gl_PointSize, and the size worked out in the shader has no
    // effect.
    ss->setMode(0x8642 /* GL_VERTEX_PROGRAM_POINT_SIZE */, on);

    const auto* plane0 = dynamic_cast<const osg::ClipPlane*>(ss->getAttribute(osg::StateAttribute::CLIPPLANE, 0));
    if (plane0 && (ss->getMode(GL_CLIP_PLANE0) & osg::StateAttribute::ON)) {
        ss->addUniform(new osg::Uniform("isClipPlane", 1.0f), on);
        for (unsigned i = 0; i < 4; ++i) {
            const auto* plane = dynamic_cast<const osg::ClipPlane*>(ss->getAttribute(osg::StateAttribute::CLIPPLANE, i));
            const osg::Vec4d e = plane ? plane->getClipPlane() : osg::Vec4d();
            ss->addUniform(new osg::Uniform(("plane" + std::to_string(i)).c_str(), osg::Vec4f(e)), on);
        }
    } else {
        ss->addUniform(new osg::Uniform("isClipPlane", 0.0f), on);
    }
}

osg::Texture2D* createVisibleNodesTexture(int width)
{
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(width, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    image->setInternalTextureFormat(GL_RGBA);
    // Zero means no finer tiles, which is what the shader must read for tiles the visitor does not
    // fill in. allocateImage leaves the memory uninitialised.
    std::memset(image->data(), 0, image->getTotalSizeInBytes());
    osg::Texture2D* texture = new osg::Texture2D(image.get());
    // The shader samples at texel centres, (index+0.5)/2048, where linear filtering returns the
    // texel's bytes unmixed.
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
    return texture;
}

// Returned without a reference, so the caller has to hold it in a ref_ptr. The locations 10 to 15
// are the vertex attribute indices under which the geometry must supply its arrays, and the names
// must match the shader's spelling, classfication included.
osg::Program* createPotreeProgram()
{
    osg::Program* program = new osg::Program();
    program->setName("Potree");
    program->addBindAttribLocation("position", 10);
    program->addBindAttribLocation("numberOfReturns", 11);
    program->addBindAttribLocation("returnNumber", 12);
    program->addBindAttribLocation("usingFlag", 13);
    program->addBindAttribLocation("intensity", 14);
    program->addBindAttribLocation("classfication", 15);
    program->addShader(new osg::Shader(osg::Shader::VERTEX, kVertexShader));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kFragmentShader));
    return program;
}
