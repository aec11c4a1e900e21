/*
 * Each run walks the subtree with a nested visitor that appends the paged nodes it meets to
 * m_nodes, then continues the ordinary traversal.
 */
#include "BuildCallback.h"

namespace sightline {

BuildCallback::GeodeVisitor::GeodeVisitor(BuildCallback* callback)
    : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN), m_callback(callback)
{
}

void BuildCallback::GeodeVisitor::apply(osg::PagedLOD& node)
{
    m_callback->m_nodes.push_back(&node);
}

void BuildCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    GeodeVisitor visitor(this);
    node->accept(visitor);
    traverse(node, nv);
}

} // namespace sightline
