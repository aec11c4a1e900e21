// The scene nodes of a pipe kind: segments, tiles, the whole kind and the
// visibility of built tiles.
#include "CXColorVisitor.h"
#include "DBPipe.h"
#include "Fittings.h"
#include "Parallel.h"
#include "PipeTileLines.h"
#include "PipeVisitor.h"

#include <globe/CXViewer.h>
#include <lofting/Loft.h>
#include <lofting/Sweep.h>
#include <scenehub/CommandHandler.h>

#include <osg/Geode>
#include <osg/UserDataContainer>
#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osg/PositionAttitudeTransform>
#include <osg/Shape>
#include <osg/ShapeDrawable>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

struct DBPipe::TubeLook
{
    osg::ref_ptr<osgModeling::Curve> shape;
    // A tube of length 1 along local y, its vertices and normals in the
    // order its quad strip draws them: a tube of length len is the same
    // with y scaled by len.
    std::vector<osg::Vec3f> unitVertices, unitNormals;
    lofting::SweepSection section;
    osg::ref_ptr<osg::Vec3Array> normals;
    osg::ref_ptr<osg::Vec2Array> texCoords;
    std::vector<osg::ref_ptr<osg::DrawElementsUInt>> strips;
    osg::ref_ptr<osg::Vec4dArray> colors;
};

DBPipe::TubeLook* DBPipe::tubeLook(float radius)
{
    std::uint32_t key = 0;
    std::memcpy(&key, &radius, sizeof key);
    std::lock_guard<std::mutex> lock(m_lookMutex);
    std::shared_ptr<TubeLook>& look = m_tubeLooks[key];
    if (look)
        return look.get();
    look = std::make_shared<TubeLook>();
    osg::ref_ptr<osg::Vec3Array> ring = new osg::Vec3Array;
    std::vector<osg::Vec3d> section;
    for (int i = 0; i <= 360; i += 10) {
        const float angle = float(i) * float(osg::PI) / 180.0f;
        ring->push_back(osg::Vec3(std::cos(angle) * radius, std::sin(angle) * radius, 0.0f));
        section.emplace_back(ring->back());
    }
    look->shape = new osgModeling::Curve;
    look->shape->setPath(ring.get());
    look->section = lofting::SweepSection(section);
    const lofting::SweepMesh unit = lofting::sweepPrepared({osg::Vec3d(), osg::Vec3d(0, 1, 0)}, look->section);
    for (const std::vector<unsigned>& strip : unit.strips)
        for (unsigned k : strip) {
            look->unitVertices.push_back(unit.vertices[k]);
            look->unitNormals.push_back(unit.normals[k]);
        }
    look->colors = new osg::Vec4dArray;
    look->colors->push_back(
        osg::Vec4d(m_color.r() / 255.0, m_color.g() / 255.0, m_color.b() / 255.0, m_color.a() / 255.0));
    return look.get();
}

const DBPipe::TubeLook* DBPipe::lookOf(const osgModeling::Curve* shape)
{
    std::lock_guard<std::mutex> lock(m_lookMutex);
    for (const auto& entry : m_tubeLooks)
        if (entry.second->shape.get() == shape)
            return entry.second.get();
    return nullptr;
}

namespace {

// The square kilometre a coordinate lies in. A coordinate no map has (a
// row's nonsense, or not a number) falls in the outermost cell instead of
// overflowing the index.
long long cellIndex(double v)
{
    const double cell = std::floor(v / 1000.0);
    if (std::isnan(cell))
        return 0;
    return static_cast<long long>(std::max(-1e15, std::min(1e15, cell)));
}


// The shared array when it holds exactly these values, else a new one.
template <class Array, class Value>
osg::ref_ptr<Array> sharedOr(osg::ref_ptr<Array>& shared, const std::vector<Value>& values)
{
    if (shared.valid() && shared->size() == values.size() && std::equal(values.begin(), values.end(), shared->begin()))
        return shared;
    osg::ref_ptr<Array> own = new Array(values.begin(), values.end());
    return own;
}

} // namespace

bool DBPipe::segmentFrame(const CPPipeLine& r, osg::Matrixd& out, double& len)
{
    const double zs = getStartHeight(r), ze = getEndHeight(r);
    const osg::Vec3d p1(r.m_startX, r.m_startY, zs), p2(r.m_endX, r.m_endY, ze);
    len = (p2 - p1).length();
    if (!(len >= 1e-6)) // also refuses NaN
        return false;
    osg::Vec3d dir = (p2 - p1) / len;
    const bool vertical = dir == osg::Vec3d(0, 0, 1) || dir == osg::Vec3d(0, 0, -1);
    const osg::Vec3d ref = vertical ? osg::Vec3d(1, 0, 0) : osg::Vec3d(0, 0, 1);
    osg::Vec3d side = ref ^ dir;
    side.normalize();
    osg::Vec3d up = dir ^ side;
    up.normalize();
    // Local X along up, Y along the segment, Z along side; origin P1.
    out.set(up.x(), up.y(), up.z(), 0, dir.x(), dir.y(), dir.z(), 0, side.x(), side.y(), side.z(), 0, p1.x(), p1.y(),
            p1.z(), 1);
    return true;
}

osg::Node* DBPipe::createSegment(const CPPipeLine& r, osg::Matrixd& out)
{
    double len = 0;
    if (!segmentFrame(r, out, len))
        return nullptr;
    const osg::Vec3 end(0.0f, float(len), 0.0f);

    const std::vector<std::string> pieces = Scenehub::splitStr(r.m_sectionSize, "X");
    if (pieces.size() == 2) {
        const float a = float(std::atof(pieces[0].c_str()) / 1000.0), b = float(std::atof(pieces[1].c_str()) / 1000.0);
        osg::ref_ptr<osg::ShapeDrawable> box = new osg::ShapeDrawable(new osg::Box(end / 2.0f, b, float(len), a));
        box->setColor(colorF());
        osg::Geode* geode = new osg::Geode;
        geode->addDrawable(box.get());
        return geode;
    }
    if (pieces.size() != 1)
        return nullptr;
    const float radius = float(std::atof(pieces[0].c_str()) / 2000.0);
    return createTube(osg::Vec3d(), osg::Vec3d(end), tubeLook(radius)->shape);
}

osg::Node* DBPipe::createTube(osg::Vec3d start, osg::Vec3d end, osg::ref_ptr<osgModeling::Curve> shape)
{
    osg::ref_ptr<osgModeling::Curve> path = new osgModeling::Curve;
    path->addPathPoint(osg::Vec3(start));
    path->addPathPoint(osg::Vec3(end));
    osg::ref_ptr<osgModeling::Loft> loft = new osgModeling::Loft;
    loft->setProfile(path.get());
    loft->addShape(shape.get());
    // A kind's own cross-section: swept with the section read once, and the
    // arrays every tube of that diameter has alike taken from the first one.
    // The loft holds what its update would have built.
    TubeLook* look = const_cast<TubeLook*>(lookOf(shape.get()));
    if (!look) {
        loft->update(false);
        osg::ref_ptr<osg::Vec4dArray> colors = new osg::Vec4dArray;
        colors->push_back(
            osg::Vec4d(m_color.r() / 255.0, m_color.g() / 255.0, m_color.b() / 255.0, m_color.a() / 255.0));
        loft->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
    } else {
        const std::vector<osg::Vec3d> points = {osg::Vec3d(osg::Vec3(start)), osg::Vec3d(osg::Vec3(end))};
        const lofting::SweepMesh mesh = lofting::sweepPrepared(points, look->section);
        std::lock_guard<std::mutex> lock(m_lookMutex);
        if (!look->normals.valid() && !mesh.empty()) {
            look->normals = new osg::Vec3Array(mesh.normals.begin(), mesh.normals.end());
            look->texCoords = new osg::Vec2Array(mesh.texCoords.begin(), mesh.texCoords.end());
            for (const std::vector<unsigned>& strip : mesh.strips)
                look->strips.push_back(new osg::DrawElementsUInt(GL_QUAD_STRIP, strip.begin(), strip.end()));
        }
        loft->setVertexArray(new osg::Vec3Array(mesh.vertices.begin(), mesh.vertices.end()));
        loft->setNormalArray(sharedOr(look->normals, mesh.normals).get(), osg::Array::BIND_PER_VERTEX);
        loft->setTexCoordArray(0, sharedOr(look->texCoords, mesh.texCoords).get(), osg::Array::BIND_PER_VERTEX);
        bool same = look->strips.size() == mesh.strips.size();
        for (size_t i = 0; same && i < mesh.strips.size(); ++i)
            same = look->strips[i]->size() == mesh.strips[i].size() &&
                   std::equal(mesh.strips[i].begin(), mesh.strips[i].end(), look->strips[i]->begin());
        for (size_t i = 0; i < mesh.strips.size(); ++i)
            loft->addPrimitiveSet(same ? look->strips[i].get()
                                       : new osg::DrawElementsUInt(GL_QUAD_STRIP, mesh.strips[i].begin(),
                                                                   mesh.strips[i].end()));
        loft->setColorArray(look->colors.get(), osg::Array::BIND_OVERALL);
    }
    osg::Geode* geode = new osg::Geode;
    geode->addDrawable(loft.get());
    return geode;
}

osg::Node* DBPipe::createLineNode(const CPPipeLine& r)
{
    osg::Matrixd m;
    osg::ref_ptr<osg::Node> seg = createSegment(r, m);
    if (!seg.valid())
        return nullptr;
    osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform(m);
    mt->setName(r.m_gid);
    mt->addChild(seg.get());
    osg::ref_ptr<osg::LOD> lod = new osg::LOD;
    lod->addChild(mt.get(), 0.0f, 1000.0f);
    seg->setUserData(new CPPipeLine(r, lod.get()));
    seg->setName(m_title);
    return lod.release();
}

namespace {

// One look's share of a square kilometre of a tile, while it is built.
struct MergedPart
{
    osg::ref_ptr<osg::Geometry> geometry;
    osg::ref_ptr<ductnet::PipeTileLines> lines;
    osg::ref_ptr<osg::Vec3Array> vertices, normals;
    osg::ref_ptr<osg::DrawArrayLengths> strips; // tubes; boxes are quads
};

// The six faces of a box centred at (0, len / 2, 0), b across local x, len
// along y and a along z, four corners each, counter-clockwise from outside.
void boxFaces(float a, float b, float len, std::vector<osg::Vec3f>& v, std::vector<osg::Vec3f>& n)
{
    const osg::Vec3f c(0.0f, len / 2.0f, 0.0f), h(b / 2.0f, len / 2.0f, a / 2.0f);
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            osg::Vec3f normal;
            normal[axis] = sign;
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            const float su[4] = {-1, 1, 1, -1}, sw[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                osg::Vec3f p = c;
                p[axis] += sign * h[axis];
                // the corners run the other way round on the negative face
                p[u] += su[k] * h[u] * sign;
                p[w] += sw[k] * h[w];
                v.push_back(p);
                n.push_back(normal);
            }
        }
}

} // namespace

void DBPipe::addMergedLines(const std::vector<const CPPipeLine*>& records, osg::Group& lines,
                            const ductnet::SegmentPlacing& placing)
{
    // What a section text gives (read once per text, not per segment): a
    // box's sides or a tube's look, and the look's key (kind 0 tubes by
    // radius, 1 boxes by sides).
    struct Section
    {
        bool usable = false, box = false;
        float a = 0, b = 0;
        const TubeLook* tube = nullptr;
        std::pair<int, std::uint64_t> key;
        size_t vertices = 0;
    };
    std::unordered_map<std::string, Section> sections;
    auto sectionOf = [&](const std::string& text) -> const Section& {
        auto found = sections.find(text);
        if (found != sections.end())
            return found->second;
        Section section;
        const std::vector<std::string> pieces = Scenehub::splitStr(text, "X");
        section.usable = pieces.size() == 1 || pieces.size() == 2;
        if (pieces.size() == 2) {
            section.box = true;
            section.a = float(std::atof(pieces[0].c_str()) / 1000.0);
            section.b = float(std::atof(pieces[1].c_str()) / 1000.0);
            std::uint32_t ka = 0, kb = 0;
            std::memcpy(&ka, &section.a, sizeof ka);
            std::memcpy(&kb, &section.b, sizeof kb);
            section.key = {1, (std::uint64_t(ka) << 32) | kb};
            section.vertices = 24;
        } else if (pieces.size() == 1) {
            const float radius = float(std::atof(pieces[0].c_str()) / 2000.0);
            section.tube = tubeLook(radius);
            std::uint32_t kr = 0;
            std::memcpy(&kr, &radius, sizeof kr);
            section.key = {0, kr};
            section.vertices = section.tube->unitVertices.size();
        }
        return sections.emplace(text, section).first->second;
    };

    // A segment whose section gives no vertices (a diameter of zero or of no
    // number) draws nothing; it keeps a named transform of its own, drawing
    // nothing either, so that the tile still names it.
    osg::ref_ptr<osg::Group> empty = new osg::Group;
    empty->setNodeMask(0);

    // First the segments that are drawn, their frames and places, so that
    // every merged array is made at its full size once.
    struct Planned
    {
        const CPPipeLine* record;
        osg::Matrixd m;
        double len;
        const Section* section;
        MergedPart* part;
        osg::Vec3d origin;
        // its place in its part: the segment's number and its first vertex
        size_t slot;
        unsigned firstVertex;
        size_t partAt;
    };
    // by (cell x, cell y), then by look
    using Looks = std::map<std::pair<int, std::uint64_t>, MergedPart>;
    std::map<std::pair<long long, long long>, std::pair<osg::Vec3d, Looks>> cells;
    // The parts in the order their first segments come, and for each the
    // number of its segments and vertices.
    std::vector<MergedPart*> parts;
    std::unordered_map<MergedPart*, size_t> partIndex;
    std::vector<size_t> segmentsOf, verticesOf;
    std::vector<Planned> planned;
    planned.reserve(records.size());
    // the segments' frames first, on several threads (each its own)
    std::vector<osg::Matrixd> frames(records.size());
    std::vector<double> lengths(records.size());
    std::vector<char> framed(records.size());
    const size_t frameRun = 512;
    ductnet::forEachIndex((records.size() + frameRun - 1) / frameRun, [&](size_t run) {
        for (size_t i = run * frameRun; i < std::min(records.size(), (run + 1) * frameRun); ++i)
            framed[i] = segmentFrame(*records[i], frames[i], lengths[i]);
    });
    for (size_t i = 0; i < records.size(); ++i) {
        const CPPipeLine* record = records[i];
        Planned p{record, frames[i], lengths[i], nullptr, nullptr, osg::Vec3d(), 0, 0, 0};
        if (!framed[i])
            continue;
        p.section = &sectionOf(record->m_sectionSize);
        if (!p.section->usable)
            continue;
        if (p.section->vertices == 0) {
            osg::ref_ptr<osg::MatrixTransform> mark = new osg::MatrixTransform(p.m);
            mark->setName(record->m_gid);
            const osg::Vec3d start = p.m.getTrans(), end = osg::Vec3d(0, p.len, 0) * p.m;
            mark->setInitialBound(osg::BoundingSphere(osg::Vec3((start + end) / 2.0), float(p.len / 2.0)));
            empty->addChild(mark.get());
            continue;
        }
        const osg::Vec3d start = p.m.getTrans();
        const auto cellKey = std::make_pair(cellIndex(start.x()), cellIndex(start.y()));
        auto found = cells.find(cellKey);
        if (found == cells.end()) {
            // the cell's centre: vertices within 1 km of it keep 0.1 mm in floats
            const osg::Vec3d centre((cellKey.first + 0.5) * 1000.0, (cellKey.second + 0.5) * 1000.0, start.z());
            found = cells.emplace(cellKey, std::make_pair(centre, Looks())).first;
        }
        p.origin = found->second.first;
        p.part = &found->second.second[p.section->key];
        const auto entry = partIndex.emplace(p.part, parts.size());
        if (entry.second) {
            parts.push_back(p.part);
            segmentsOf.push_back(0);
            verticesOf.push_back(0);
        }
        p.partAt = entry.first->second;
        p.slot = segmentsOf[entry.first->second]++;
        p.firstVertex = unsigned(verticesOf[entry.first->second]);
        verticesOf[entry.first->second] += p.section->vertices;
        planned.push_back(p);
    }

    // With a placing: each segment's move, the segments counted cell by cell
    // and look by look as moveSegments counts them, and where each cell's
    // position goes (with its first segment).
    struct Placed
    {
        size_t firstMove = 0;
        osg::Vec3d origin, moved;
    };
    std::vector<Placed> placedParts(parts.size());
    std::vector<osg::Matrixd> moves;
    bool inPlace = false;
    if (placing) {
        size_t total = 0;
        for (auto& cell : cells)
            for (auto& look : cell.second.second) {
                placedParts[partIndex[&look.second]].firstMove = total;
                total += segmentsOf[partIndex[&look.second]];
            }
        std::vector<osg::Vec3d> middles(total);
        for (const Planned& p : planned) {
            const osg::Vec3d start = p.m.getTrans(), end = osg::Vec3d(0, p.len, 0) * p.m;
            middles[placedParts[p.partAt].firstMove + p.slot] = osg::Vec3d(osg::Vec3((start + end) / 2.0));
        }
        moves = placing(middles);
        inPlace = moves.size() == total;
        for (auto& cell : cells) {
            if (!inPlace || cell.second.second.empty())
                break;
            const osg::Vec3d origin = cell.second.first;
            const osg::Vec3d moved = origin * moves[placedParts[partIndex[&cell.second.second.begin()->second]].firstMove];
            for (auto& look : cell.second.second) {
                Placed& placed = placedParts[partIndex[&look.second]];
                placed.origin = origin;
                placed.moved = moved;
            }
        }
    }

    // Every part made at its full size; each segment then fills its own
    // places in it (its vertices, normals, run and middle), so that the
    // segments can be filled on several threads and the arrays come out the
    // same as filling them one after the other. Placed, a part holds its
    // normals packed and no middles.
    std::vector<osg::ref_ptr<osg::Vec3bArray>> packed(parts.size());
    for (size_t at = 0; at < parts.size(); ++at) {
        MergedPart& m = *parts[at];
        const size_t segments = segmentsOf[at];
        m.geometry = new osg::Geometry;
        m.lines = new ductnet::PipeTileLines;
        m.lines->kind = this;
        m.vertices = new osg::Vec3Array(unsigned(verticesOf[at]));
        if (inPlace) {
            packed[at] = new osg::Vec3bArray(unsigned(verticesOf[at]));
            packed[at]->setNormalize(true);
            packed[at]->setBinding(osg::Array::BIND_PER_VERTEX);
        } else {
            m.normals = new osg::Vec3Array(unsigned(verticesOf[at]));
            m.lines->middles.resize(segments);
        }
        m.lines->records.resize(segments);
        m.lines->first.resize(segments + 1);
        m.lines->first[0] = 0;
    }
    for (const Planned& p : planned)
        if (!p.section->box && !p.part->strips.valid())
            p.part->strips = new osg::DrawArrayLengths(GL_QUAD_STRIP, 0, unsigned(segmentsOf[p.partAt]));
    // the planar box of each segment's vertices, of which a placed cell's
    // range is made
    std::vector<osg::BoundingBoxf> planar(inPlace ? planned.size() : 0);
    auto addMergedSegment = [&](size_t at, std::vector<osg::Vec3f>& local, std::vector<osg::Vec3f>& boxNormals) {
        const Planned& p = planned[at];
        const CPPipeLine& r = *p.record;
        const osg::Matrixd& m = p.m;
        const osg::Vec3d start = m.getTrans(), end = osg::Vec3d(0, p.len, 0) * m;
        const std::vector<osg::Vec3f>* localNormals = nullptr;
        local.clear();
        boxNormals.clear();
        if (p.section->box) {
            boxFaces(p.section->a, p.section->b, float(p.len), local, boxNormals);
            localNormals = &boxNormals;
        } else {
            for (const osg::Vec3f& v : p.section->tube->unitVertices)
                local.emplace_back(v.x(), v.y() * float(p.len), v.z());
            localNormals = &p.section->tube->unitNormals;
        }
        MergedPart& part = *p.part;
        part.lines->records[p.slot] = &r;
        osg::Vec3f* vertex = &(*part.vertices)[p.firstVertex];
        if (inPlace) {
            // the planar vertex and normal in floats, then moved by the
            // segment's map and packed, as moveSegments does
            const Placed& placed = placedParts[p.partAt];
            const osg::Matrixd& move = moves[placed.firstMove + p.slot];
            const osg::Matrixd normalMove = osg::Matrixd::inverse(move);
            osg::Vec3b* normal = &(*packed[p.partAt])[p.firstVertex];
            osg::BoundingBoxf& box = planar[at];
            const bool frameAffine = ductnet::isAffine(m), moveAffine = ductnet::isAffine(move);
            for (size_t k = 0; k < local.size(); ++k) {
                const osg::Vec3 v(ductnet::affineMult(osg::Vec3d(local[k]), m, frameAffine) - p.origin);
                box.expandBy(v);
                vertex[k] = ductnet::moveVertex(v, placed.origin, move, moveAffine, placed.moved);
                // a tube's strip gives each normal twice (start, end): the
                // same normal comes out the same
                if (k > 0 && (*localNormals)[k] == (*localNormals)[k - 1]) {
                    normal[k] = normal[k - 1];
                    continue;
                }
                const osg::Vec3 n(osg::Matrixd::transform3x3(osg::Vec3d((*localNormals)[k]), m));
                normal[k] = ductnet::packNormal(ductnet::moveNormal(n, normalMove));
            }
        } else {
            part.lines->middles[p.slot] = osg::Vec3((start + end) / 2.0);
            osg::Vec3f* normal = &(*part.normals)[p.firstVertex];
            for (size_t k = 0; k < local.size(); ++k) {
                vertex[k] = osg::Vec3(osg::Vec3d(local[k]) * m - p.origin);
                normal[k] = osg::Vec3(osg::Matrixd::transform3x3(osg::Vec3d((*localNormals)[k]), m));
            }
        }
        part.lines->first[p.slot + 1] = p.firstVertex + unsigned(local.size());
        if (!p.section->box)
            (*part.strips)[p.slot] = GLsizei(local.size());
    };
    const size_t chunk = 256;
    ductnet::forEachIndex((planned.size() + chunk - 1) / chunk, [&](size_t c) {
        std::vector<osg::Vec3f> local, boxNormals;
        for (size_t at = c * chunk; at < std::min(planned.size(), (c + 1) * chunk); ++at)
            addMergedSegment(at, local, boxNormals);
    });
    // each placed part's planar box
    std::vector<osg::BoundingBoxf> partBoxes(inPlace ? parts.size() : 0);
    for (size_t at = 0; at < planar.size(); ++at)
        partBoxes[planned[at].partAt].expandBy(planar[at]);
    if (empty->getNumChildren() > 0)
        lines.addChild(empty.get());
    const osg::Vec4d colour(m_color.r() / 255.0, m_color.g() / 255.0, m_color.b() / 255.0, m_color.a() / 255.0);
    // The cells' nodes, also on several threads, added in the cells' order.
    std::vector<std::pair<osg::Vec3d, Looks>*> cellList;
    cellList.reserve(cells.size());
    for (auto& cell : cells)
        cellList.push_back(&cell.second);
    std::vector<osg::ref_ptr<osg::LOD>> cellNodes(cellList.size());
    ductnet::forEachIndex(cellList.size(), [&](size_t cellAt) {
        std::pair<osg::Vec3d, Looks>& cell = *cellList[cellAt];
        osg::ref_ptr<osg::PositionAttitudeTransform> place = new osg::PositionAttitudeTransform;
        place->setPosition(cell.first);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->setName(m_title);
        // placed: the same cell in its planar frame, a geometry of its box's
        // two corners for each look, gives the range the planar cell gives
        osg::ref_ptr<osg::PositionAttitudeTransform> planarPlace;
        osg::ref_ptr<osg::Geode> planarGeode;
        if (inPlace) {
            planarPlace = new osg::PositionAttitudeTransform;
            planarPlace->setPosition(cell.first);
            planarGeode = new osg::Geode;
            planarPlace->addChild(planarGeode.get());
        }
        for (auto& entry : cell.second) {
            MergedPart& part = entry.second;
            osg::Geometry* g = part.geometry.get();
            if (inPlace) {
                const osg::BoundingBoxf& box = partBoxes[partIndex[&part]];
                osg::ref_ptr<osg::Geometry> corners = new osg::Geometry;
                osg::ref_ptr<osg::Vec3Array> ends = new osg::Vec3Array;
                ends->push_back(box._min);
                ends->push_back(box._max);
                corners->setVertexArray(ends.get());
                corners->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 2));
                planarGeode->addDrawable(corners.get());
            }
            // Drawn from buffer objects: a display list would keep another
            // copy of every vertex, in floats (about 35 bytes a vertex with
            // Mesa, against the buffers' 15), and take seconds to compile.
            g->setUseDisplayList(false);
            g->setUseVertexBufferObjects(true);
            g->setVertexArray(part.vertices.get());
            if (inPlace) {
                part.vertices->dirty();
                g->setNormalArray(packed[partIndex[&part]].get(), osg::Array::BIND_PER_VERTEX);
            } else {
                g->setNormalArray(part.normals.get(), osg::Array::BIND_PER_VERTEX);
            }
            g->setColorArray(new osg::Vec4dArray(1, &colour), osg::Array::BIND_OVERALL);
            if (part.strips.valid())
                g->addPrimitiveSet(part.strips.get());
            else
                g->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, GLsizei(part.vertices->size())));
            osg::ref_ptr<osg::DefaultUserDataContainer> names = new osg::DefaultUserDataContainer;
            names->setUserData(part.lines.get());
            osg::UserDataContainer::DescriptionList& gids = names->getDescriptions();
            gids.reserve(part.lines->records.size());
            for (const CPPipeLine* record : part.lines->records)
                gids.push_back(record->m_gid);
            g->setUserDataContainer(names.get());
            geode->addDrawable(g);
        }
        place->addChild(geode.get());
        // Shown while the viewer is within 1000 m of some segment's centre
        // (each segment's own range), at the most: the cell's bound reaches
        // round all of them.
        osg::ref_ptr<osg::LOD> lod = new osg::LOD;
        const float radius = planarPlace.valid() ? planarPlace->getBound().radius() : place->getBound().radius();
        lod->addChild(place.get(), 0.0f, 1000.0f + radius);
        if (planarPlace.valid()) // where the first segment's map puts the cell
            place->setPosition(placedParts[partIndex[&cell.second.begin()->second]].moved);
        cellNodes[cellAt] = lod;
    });
    for (const osg::ref_ptr<osg::LOD>& lod : cellNodes)
        lines.addChild(lod.get());
}

osg::Node* DBPipe::createNode()
{
    std::lock_guard<std::mutex> lock(m_rootMutex);
    if (m_root.valid())
        return m_root.get();
    m_root = new osg::Group;
    m_lineGroup = new osg::Group;
    for (const CPPipeLine& r : getLines())
        if (osg::Node* node = createLineNode(r))
            m_lineGroup->addChild(node);
    CXColorVisitor colors;
    m_lineGroup->accept(colors);
    m_root->addChild(m_lineGroup.get());
    m_pointGroup = new osg::Group;
    m_plainPointGroup = new osg::Group;
    m_wellGroup = new osg::Group;
    const osg::Vec4d pointColor(m_color.r() / 255.0, m_color.g() / 255.0, m_color.b() / 255.0, m_color.a() / 255.0);
    for (const osg::ref_ptr<DBPoint>& kind : m_pointKinds) {
        kind->getColor() = pointColor;
        if (osg::Node* node = kind->createNode())
            (kind->isWell() ? m_wellGroup : m_plainPointGroup)->addChild(node);
    }
    m_plainPointGroup->accept(colors);
    m_pointGroup->addChild(m_plainPointGroup.get());
    m_pointGroup->addChild(m_wellGroup.get());
    m_root->addChild(m_pointGroup.get());
    return m_root.get();
}

osg::ref_ptr<osg::Node> DBPipe::createNode(earth::GeoExtent extent)
{
    return createNode(extent, ductnet::SegmentPlacing());
}

osg::ref_ptr<osg::Node> DBPipe::createNode(earth::GeoExtent extent, const ductnet::SegmentPlacing& placing)
{
    osg::ref_ptr<osg::Group> tileRoot = new osg::Group, lineHolder = new osg::Group, lines = new osg::Group;
    // The records inside, as extentPipeVisitor collects them, read in place.
    addMergedLines(linesMeeting(extent), *lines, placing);
    CXColorVisitor colors;
    lines->accept(colors);
    lineHolder->addChild(lines.get());

    osg::ref_ptr<osg::Group> pointRoot = new osg::Group, plain = new osg::Group, wells = new osg::Group;
    {
        // the fittings of one look in this tile share their geodes
        const FittingTileScope shareInTile;
        for (const osg::ref_ptr<DBPoint>& kind : m_pointKinds) {
            if (osg::Node* node = kind->createNode(extent))
                (kind->isWell() ? wells : plain)->addChild(node);
        }
    }
    plain->accept(colors);
    pointRoot->addChild(plain.get());
    pointRoot->addChild(wells.get());
    tileRoot->addChild(pointRoot.get());
    tileRoot->addChild(lineHolder.get());
    // The stored visibility of the kind, given to this tile before the
    // frame loop can see it (the kind's other tiles have it already).
    PIPEVISIBLETABLE flags;
    if (g_pCXviewer)
        g_pCXviewer->getPipeVisible(m_name, flags);
    setPipeLidVisible(flags.lid);
    setPipeLipVisible(flags.lip);
    {
        std::lock_guard<std::mutex> lock(m_tileMutex);
        tileRoot->setNodeMask(flags.pipe ? ~0u : 0u);
        m_tileLineGroups.push_back(lineHolder.get());
        m_tileRoots.push_back(tileRoot.get());
    }
    return tileRoot;
}
