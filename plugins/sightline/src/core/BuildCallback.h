// A node callback that gathers the buildings (paged level-of-detail nodes)
// below the node it runs on, then lets the traversal go on as usual. The
// list grows with every run; nothing in the plug-in attaches one: a scene
// that wants its buildings collected while it is traversed sets it.
#pragma once

#include <osg/NodeCallback>
#include <osg/NodeVisitor>
#include <osg/PagedLOD>
#include <osg/ref_ptr>

#include <vector>

namespace sightline {

class BuildCallback : public osg::NodeCallback
{
public:
    // Appends each paged node to its callback's list without descending
    // into it.
    class GeodeVisitor : public osg::NodeVisitor
    {
    public:
        explicit GeodeVisitor(BuildCallback* callback);
        void apply(osg::PagedLOD& node) override;

    private:
        BuildCallback* m_callback;
    };

    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;
    const std::vector<osg::ref_ptr<osg::Node>>& nodes() const { return m_nodes; }

private:
    std::vector<osg::ref_ptr<osg::Node>> m_nodes;
};

} // namespace sightline
