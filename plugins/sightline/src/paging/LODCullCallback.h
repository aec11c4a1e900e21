// A cull callback for paged model tiles: the first time its node is drawn
// closer than 1000 units to the eye, its textures' images are shrunk to
// 4 x 4 (textureVisitor), once.
#pragma once

#include <osg/Geode>
#include <osg/NodeCallback>
#include <osg/NodeVisitor>
#include <osg/StateSet>

#include <string>

namespace sightline {

class LODCullCallback : public osg::NodeCallback
{
public:
    explicit LODCullCallback(const std::string& name = std::string()) : m_name(name) {}
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

    class textureVisitor : public osg::NodeVisitor
    {
    public:
        explicit textureVisitor(const std::string& name = std::string())
            : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_name(name)
        {
        }
        void apply(osg::Geode& geode) override;
        virtual void apply(osg::StateSet* stateSet);

    private:
        std::string m_name;
    };

    bool done() const { return m_done == 1; }

private:
    int m_done = 0;
    std::string m_name;
};

} // namespace sightline
