/*
 * Wraps two steps around the library pager's merge in the update traversal: waiting pseudo-model
 * tiles get their cull callback before it, and images read by the loader thread go onto their
 * textures after it.
 */
#include "CXDatabasePager.h"

#include "paging/LODCullCallback.h"

#include <OpenThreads/ScopedLock>

namespace sightline {

CXDatabasePager::CXDatabasePager(const std::string& name)
    : m_textureQueue(new TextureQueue), m_name(name), m_textureThread(new TextureThread(m_textureQueue.get()))
{
    m_textureThread->start();
}

CXDatabasePager::~CXDatabasePager()
{
    m_textureThread->cancel();
}

bool CXDatabasePager::isPseudoModel(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot != std::string::npos && fileName.compare(dot + 1, std::string::npos, "model_pseudo_qmv") == 0;
}

void CXDatabasePager::markPseudoModels()
{
    // The pager's database threads add to this list, so it is walked under its own mutex.
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(_dataToMergeList->_requestMutex);
    for (const osg::ref_ptr<DatabaseRequest>& request : _dataToMergeList->_requestList) {
        osg::ref_ptr<osg::Group> parent;
        if (!request->_loadedModel.valid() || !isPseudoModel(request->_fileName) ||
            !request->_group.lock(parent) || !dynamic_cast<osg::PagedLOD*>(parent.get()))
            continue;
        request->_loadedModel->setCullCallback(new LODCullCallback(m_name));
    }
}

void CXDatabasePager::updateSceneGraph(const osg::FrameStamp& frameStamp)
{
    // This has to come first: the base call takes the requests off the merge list, and their tiles
    // could no longer be found there.
    markPseudoModels();
    osgDB::DatabasePager::updateSceneGraph(frameStamp);
    m_textureQueue->applyLoadedTextures();
}

} // namespace sightline
