// The globe's database pager with texture loading: tiles merge as the
// library's pager merges them, and a tile read from a "model_pseudo_qmv"
// file gets an LODCullCallback; a texture queue with its own loader thread
// hands images back to the update traversal.
#pragma once

#include "paging/TextureQueue.h"

#include <osgDB/DatabasePager>

#include <string>

namespace sightline {

class CXDatabasePager : public osgDB::DatabasePager
{
public:
    explicit CXDatabasePager(const std::string& name = std::string());

    void updateSceneGraph(const osg::FrameStamp& frameStamp) override;
    TextureQueue* textureQueue() const { return m_textureQueue.get(); }
    bool textureThreadRunning() const { return m_textureThread.valid() && m_textureThread->isRunning(); }

    // True for the file names whose tiles get the cull callback.
    static bool isPseudoModel(const std::string& fileName);

protected:
    ~CXDatabasePager() override;

private:
    void markPseudoModels();

    osg::ref_ptr<TextureQueue> m_textureQueue;
    std::string m_name;
    osg::ref_ptr<TextureThread> m_textureThread;
};

} // namespace sightline
