/*
 * Shows one model at a position, with size and orientation taken from the style's model symbol.
 * build() empties the position transform and hangs the model below it again, under a matrix made
 * by support::modelMatrix and, if asked for, a transform that holds its size on screen. It runs at
 * construction and whenever the style changes.
 */
#include <earth/ModelNode.h>

#include "AnnotationSupport.h"

#include <osg/AutoTransform>
#include <osg/Notify>
#include <osgDB/Options>
#include <osgDB/ReadFile>

namespace earth {
namespace Annotation {

ModelNode::ModelNode(MapNode* mapNode, const Symbology::Style& style, const osgDB::Options* readOptions)
    : _readOptions(readOptions)
{
    _style = style;
    AnnotationNode::setMapNode(mapNode);
    build();
}

void ModelNode::setStyle(const Symbology::Style& style)
{
    _style = style;
    build();
    // The position's transform is brought up to date once the new model hangs below it.
    updateTransform();
}


void ModelNode::build()
{
    // Cleared first, so a style without a model symbol, or with an unreadable model, leaves
    // nothing drawn instead of the old model.
    _paxform->removeChildren(0, _paxform->getNumChildren());
    _model = nullptr;
    const Symbology::ModelSymbol* sym = _style.get<Symbology::ModelSymbol>();
    if (!sym)
        return;
    // A node in the symbol is used as it is, without a copy, which lets many ModelNodes share one.
    _model = sym->getModel();
    if (!_model.valid() && sym->url().isSet() && !sym->url()->eval().empty()) {
        _model = osgDB::readRefNodeFile(sym->url()->eval(), _readOptions.get());
        if (!_model.valid())
            OSG_WARN << "earth: model \"" << sym->url()->eval() << "\" cannot be read" << std::endl;
    }
    if (!_model.valid())
        return;
    osg::ref_ptr<osg::MatrixTransform> orient = new osg::MatrixTransform(support::modelMatrix(*sym));
    orient->addChild(_model.get());
    if (*sym->autoScale()) {
        osg::ref_ptr<osg::AutoTransform> screen = new osg::AutoTransform();
        screen->setAutoScaleToScreen(true);
        // The orientation stays inside the screen-size transform, so the symbol's own scale and
        // rotation still count.
        screen->addChild(orient.get());
        _paxform->addChild(screen.get());
    } else {
        _paxform->addChild(orient.get());
    }
}

namespace support {

namespace {
double value(const optional<Symbology::NumericExpression>& e, double fallback)
{
    return e.isSet() ? e->eval() : fallback;
}
} // namespace

osg::Matrixd modelMatrix(const Symbology::ModelSymbol& sym)
{
    const double s = value(sym.scale(), 1.0);
    // The overall scale multiplies the one of each axis: scale 2 with scaleX 3 gives 6, 2, 2.
    // Unset values count as 1.
    const osg::Matrixd scale = osg::Matrixd::scale(s * value(sym.scaleX(), 1.0), s * value(sym.scaleY(), 1.0),
                                                   s * value(sym.scaleZ(), 1.0));
    osg::Matrixd rot;
    rot.makeRotate(osg::DegreesToRadians(value(sym.heading(), 0.0)), osg::Vec3d(0, 0, 1),
                   osg::DegreesToRadians(value(sym.pitch(), 0.0)), osg::Vec3d(1, 0, 0),
                   osg::DegreesToRadians(value(sym.roll(), 0.0)), osg::Vec3d(0, 1, 0));
    // OSG multiplies row vectors, so the left matrix acts first: the model is scaled along its own
    // axes and then turned.
    return scale * rot;
}

} // namespace support

} // namespace Annotation
} // namespace earth
