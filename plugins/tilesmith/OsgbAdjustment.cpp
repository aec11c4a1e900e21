/*
 * Finds a layer's children by name and moves them by replacing their matrices with pure
 * translations. matching() selects the children for every pass; centre() and referencePoint()
 * supply the world points from which offsetPass() and clampPass() work out the shift. Because a
 * matrix is replaced and not multiplied, a pass overrides the one before it, and identity means
 * "as loaded".
 */
#include "OsgbAdjustment.h"

#include <earth/SpatialReference.h>

#include <osg/Drawable>
#include <osg/MatrixTransform>

#include <QTextCodec>

namespace osgbadjust {

namespace {

const char* const kSuffix = "$OSGB列表";

// Node names are compared byte for byte, so the searched name must be GBK too; without that codec
// the local 8-bit encoding is used.
QByteArray gbk(const QString& text)
{
    QTextCodec* codec = QTextCodec::codecForName("GBK");
    return codec ? codec->fromUnicode(text) : text.toLocal8Bit();
}

} // namespace

QStringList layerNames(const std::vector<QString>& osgbLayers)
{
    QStringList names;
    for (const QString& entry : osgbLayers)
        names << entry.section('$', 0, 0);
    return names;
}

std::vector<osg::MatrixTransform*> matching(osg::Group* osgb, const QString& layer)
{
    std::vector<osg::MatrixTransform*> found;
    // An empty layer would otherwise search for the bare suffix.
    if (!osgb || layer.isEmpty())
        return found;
    const std::string name = gbk(layer + QString::fromUtf8(kSuffix)).toStdString();
    for (unsigned i = 0; i < osgb->getNumChildren(); ++i) {
        auto* child = dynamic_cast<osg::MatrixTransform*>(osgb->getChild(i));
        if (child && child->getName() == name)
            found.push_back(child);
    }
    return found;
}

namespace {

// The bounds of everything below a node in double precision: each
// drawable's own box (small numbers, exact in floats) carried through the
// transforms above it. A float box in world numbers would be off by half
// a metre on the earth's surface.
class WorldBounds : public osg::NodeVisitor
{
public:
    WorldBounds() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { m_stack.push_back(osg::Matrixd::identity()); }
    void apply(osg::Transform& transform) override
    {
        // Works on a copy of the parent's matrix; popping it after the subtree gives siblings the
        // parent's matrix again.
        osg::Matrixd m = m_stack.back();
        transform.computeLocalToWorldMatrix(m, this);
        m_stack.push_back(m);
        traverse(transform);
        m_stack.pop_back();
    }
    void apply(osg::Drawable& drawable) override
    {
        const osg::BoundingBox& b = drawable.getBoundingBox();
        if (!b.valid())
            return;
        // All eight corners are needed: under a rotation, the two extreme corners alone would not
        // enclose the box.
        for (unsigned i = 0; i < 8; ++i)
            box.expandBy(osg::Vec3d(b.corner(i)) * m_stack.back());
    }
    osg::BoundingBoxd box;

private:
    std::vector<osg::Matrixd> m_stack;
};

} // namespace

osg::Vec3d centre(osg::Node* child)
{
    WorldBounds bounds;
    // The visit starts at the child, so its own matrix counts but those of nodes above it do not.
    child->accept(bounds);
    return bounds.box.center();
}

// The first entry with the layer's name decides. "A$OSGB列表*1*2*3" gives (1, 2, 3); fields after
// the fourth are ignored, and an unreadable number returns false without trying later entries.
bool referencePoint(const std::vector<QString>& adjustments, const QString& layer, osg::Vec3d& point)
{
    const QString name = layer + QString::fromUtf8(kSuffix);
    for (const QString& entry : adjustments) {
        const QStringList parts = entry.split('*');
        if (parts.size() < 4 || parts[0] != name)
            continue;
        bool okX = false, okY = false, okZ = false;
        point.set(parts[1].toDouble(&okX), parts[2].toDouble(&okY), parts[3].toDouble(&okZ));
        return okX && okY && okZ;
    }
    return false;
}

void offsetPass(osg::Group* osgb, const earth::SpatialReference* srs, const QString& layer, double offset)
{
    if (!srs)
        return;
    for (osg::MatrixTransform* child : matching(osgb, layer)) {
        const osg::Vec3d c = centre(child);
        osg::Vec3d geo, w;
        if (!srs->transformFromWorld(c, geo) || !srs->transformToWorld(osg::Vec3d(geo.x(), geo.y(), geo.z() + offset), w))
            continue;
        // w - c is only the new offset, even if c already includes an earlier shift: after 5 and
        // then 8, the child stands 8 above its loaded place, not 13.
        child->setMatrix(osg::Matrix::translate(w - c));
    }
}

int clampPass(osg::Group* osgb, const earth::SpatialReference* srs, const QString& layer,
              const std::vector<QString>& adjustments, const std::function<float(double, double)>& elevation,
              double& offset)
{
    int moved = 0;
    if (!srs)
        return moved;
    for (osg::MatrixTransform* child : matching(osgb, layer)) {
        osg::Vec3d r, rGeo, geo, g;
        if (!referencePoint(adjustments, layer, r) || !srs->transformFromWorld(r, rGeo) ||
            !srs->transformFromWorld(centre(child), geo))
            continue;
        // Without an elevation function -1 stands for "no data", which the next line turns into
        // height 0.
        const float e = elevation ? elevation(geo.x(), geo.y()) : -1.f;
        const double t = e < -1e-7 ? 0.0 : static_cast<double>(e);
        if (!srs->transformToWorld(osg::Vec3d(geo.x(), geo.y(), t), g))
            continue;
        // Terrain at 250 under a reference point at height 230 gives 20. `offset` keeps the
        // caller's value when no child is moved.
        offset = t - rGeo.z();
        // The reference point is in as-loaded coordinates, so this translation carries it exactly
        // onto g, the ground point below the child's centre.
        child->setMatrix(osg::Matrix::translate(g - r));
        ++moved;
    }
    return moved;
}

void resetPass(osg::Group* osgb, const QString& layer)
{
    for (osg::MatrixTransform* child : matching(osgb, layer))
        child->setMatrix(osg::Matrix::identity());
}

} // namespace osgbadjust
