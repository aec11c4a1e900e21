// Fittings: tees ("三通", three lines), crosses ("四通", four) and elbows
// ("弯头", two). A fitting's node is an LOD (0 to 500) over a transform
// named with the record's GID at the point's position; when exactly the
// fitting's count of lines meet there, it holds per line an arm (a capsule
// 0.2 along the line, 1.1 times the pipe's radius) and a collar (a cylinder
// 1.2 times wider, centred on the arm's tip).
//
// Arms and collars of one look (shape, size, colour) are tessellated once
// per builder; each fitting gets its own drawable sharing those arrays, so
// that colouring one fitting (the highlight) leaves the others alone. Recolour
// by giving a drawable a new colour array, as the highlight does:
// ShapeDrawable::setColor writes into the shared one.
//
// While a tile is built (a FittingTileScope on the building thread), the
// arms and collars of one look in that tile share geodes instead, a few
// hundred parts each: a tile is built by one thread and its nodes are not
// shared with other tiles, so no two threads change those geodes' parents.
// The highlight gives the fitting it colours geodes of its own first
// (ductnet::ownGeodes).
#pragma once

#include "PointKinds.h"

#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>

#include <map>
#include <mutex>
#include <tuple>

// How the shapes of a fitting are drawn: A capsule open at the tip, collar
// with both caps, kind colour; B as A without a colour (white); C capsule
// rounded at both ends, collar open away from the centre, kind colour.
enum class FittingStyle { A, B, C };

class FittingBuilder
{
public:
    FittingBuilder(unsigned count, FittingStyle style) : m_count(count), m_style(style) {}

    // The LOD of one record at `centre`, arms given in order.
    osg::Node* createFitting(const CPPoint& record, const osg::Vec3d& centre, const std::vector<PipeArm>& arms,
                             const osg::Vec4d& color) const;
    // Null unless there are exactly `count` arms.
    osg::Group* createFittingGroup(const std::vector<PipeArm>& arms, const osg::Vec4d& color) const;
    osg::MatrixTransform* createArmNode(osg::Vec3d origin, osg::Vec3d tip, double radius, const osg::Vec4d& color) const;
    osg::MatrixTransform* createCollarNode(osg::Vec3d origin, osg::Vec3d tip, double radius,
                                           const osg::Vec4d& color) const;

private:
    // The look's first drawable, tessellated once.
    osg::ShapeDrawable* lookOf(bool collar, float radius, float height, const osg::Vec4& color) const;
    // The geode of a part: in a tile, the tile's one geode of the look;
    // else one of its own with a drawable sharing the look's arrays.
    osg::Geode* geodeOf(bool collar, float radius, float height, const osg::Vec4& color) const;

    unsigned m_count;
    FittingStyle m_style;
    mutable std::mutex m_shapesMutex; // tiles are built on several threads
    mutable std::map<std::tuple<bool, float, float, osg::Vec4>, osg::ref_ptr<osg::ShapeDrawable>> m_shapes;
};

// Makes the fittings built on this thread share their looks' geodes within
// one tile while it lives (scopes nest: the inner one holds).
class FittingTileScope
{
public:
    FittingTileScope();
    ~FittingTileScope();
    FittingTileScope(const FittingTileScope&) = delete;
    FittingTileScope& operator=(const FittingTileScope&) = delete;

private:
    // A geode serves at most kPartsPerGeode parts, then a new one (the same
    // look) serves the next: a node looks a parent up in its list of parents
    // when that parent goes, so one geode under every arm of a dense tile
    // made freeing the tile quadratic (seconds for a city's leaf).
    static constexpr unsigned kPartsPerGeode = 256;
    struct Shared
    {
        osg::ref_ptr<osg::Geode> geode;
        unsigned parts = 0;
    };
    std::map<const osg::ShapeDrawable*, Shared> m_geodes;
    FittingTileScope* m_outer;
    friend class FittingBuilder;
};

namespace ductnet {
// Gives every tile-shared fitting geode below `node` a copy of its own
// (drawables copied shallowly: the arrays stay shared), so that colouring
// the node leaves the rest of its tile alone.
void ownGeodes(osg::Node& node);
} // namespace ductnet

// A fitting of the kind `Kind` (one of the nine kinds with pipe connections).
template <class Kind> class DBFittingPoint : public Kind
{
public:
    DBFittingPoint(const std::string& title, unsigned count, FittingStyle style)
        : Kind(title, false), m_builder(count, style)
    {
    }
    osg::Node* createFeatureNode(CPPoint& record) override
    {
        std::vector<PipeArm> arms = this->getStartArms(record);
        const std::vector<PipeArm> ends = this->getEndArms(record);
        arms.insert(arms.end(), ends.begin(), ends.end());
        return m_builder.createFitting(record, this->getPosition(record), arms, this->getColor());
    }
    const FittingBuilder& builder() const { return m_builder; }

private:
    FittingBuilder m_builder;
};
