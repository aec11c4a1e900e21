/*
 * Carries texture requests to a loader thread and the images back. Requests and loaded images have
 * separate mutexes, so collecting results in the update traversal does not wait for threads that
 * are queueing requests. TextureThread sleeps in waitWhileEmpty, reads one file at a time and
 * posts it with addLoadedTexture; applyLoadedTextures later empties that list. Textures are held
 * weakly on the whole way, so one deleted meanwhile is skipped.
 */
#include "TextureQueue.h"

#include <osgDB/Archive>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

namespace sightline {

bool TextureQueue::isEmpty() const
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    return m_requests.empty();
}

void TextureQueue::addRequests(const std::vector<TextureRequest>& requests)
{
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.insert(m_requests.end(), requests.begin(), requests.end());
    }
    // Notifying after the lock is released lets a woken thread take the mutex at once.
    m_wake.notify_all();
}

bool TextureQueue::takeFirstRequest(TextureRequest& out)
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    if (m_requests.empty())
        return false;
    out = m_requests.front();
    m_requests.pop_front();
    return true;
}

bool TextureQueue::waitWhileEmpty()
{
    std::unique_lock<std::mutex> lock(m_requestMutex);
    if (m_requests.empty() && !m_released)
        ++m_sleeps;
    // The condition is tested under the lock before sleeping and after each wake, so a request
    // added just before the wait is not missed and a spurious wake does no harm.
    m_wake.wait(lock, [this] { return !m_requests.empty() || m_released; });
    return !m_released;
}

void TextureQueue::release()
{
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_released = true;
    }
    m_wake.notify_all();
}

void TextureQueue::addLoadedTexture(const TextureRequest& request, osg::Image* image)
{
    std::lock_guard<std::mutex> lock(m_loadedMutex);
    m_loaded.push_back({request.texture, image});
}

std::vector<LoadedTexture> TextureQueue::takeLoadedTextures()
{
    std::vector<LoadedTexture> out;
    std::lock_guard<std::mutex> lock(m_loadedMutex);
    // The swap keeps the lock short and leaves an empty list for the loader; the textures are then
    // updated without the lock.
    out.swap(m_loaded);
    return out;
}

int TextureQueue::applyLoadedTextures()
{
    int applied = 0;
    for (const LoadedTexture& loaded : takeLoadedTextures()) {
        osg::ref_ptr<osg::Texture2D> texture;
        if (!loaded.texture.lock(texture) || !loaded.image.valid())
            continue;
        texture->setImage(loaded.image.get());
        // Lets the texture drop its reference to the image once it has been uploaded to the
        // graphics context.
        texture->setUnRefImageDataAfterApply(true);
        ++applied;
    }
    return applied;
}

TextureThread::TextureThread(TextureQueue* queue) : m_queue(queue) {}

TextureThread::~TextureThread()
{
    // The loader has to end before the queue reference and the archive map are destroyed.
    cancel();
}

void TextureThread::run()
{
    while (!m_done) {
        if (!m_queue->waitWhileEmpty() || m_done)
            break;
        TextureRequest request;
        // Waiting and taking are two separate locks, so another taker may have emptied the queue
        // in between; the loop then waits again.
        if (!m_queue->takeFirstRequest(request))
            continue;
        osg::ref_ptr<osg::Texture2D> texture;
        if (!request.texture.lock(texture))
            continue;
        osg::ref_ptr<osg::Image> image =
            osgDB::readRefImageFile(request.fileName, osgDB::Registry::instance()->getOptions());
        if (!image.valid()) {
            const size_t dot = request.fileName.rfind('.');
            // "a/roof.dds" is retried as "a/roof.png"; a name without a dot gets ".png" appended.
            image = osgDB::readRefImageFile(request.fileName.substr(0, dot) + ".png",
                                            osgDB::Registry::instance()->getOptions());
        }
        if (image.valid())
            m_queue->addLoadedTexture(request, image.get());
    }
}

osgDB::Archive* TextureThread::getArchive(const std::string& archiveName)
{
    // Held while the archive opens, so two threads asking for the same name do not open it twice.
    std::lock_guard<std::mutex> lock(m_archiveMutex);
    auto found = m_archives.find(archiveName);
    if (found == m_archives.end())
        found = m_archives.emplace(archiveName, osgDB::openArchive(archiveName, osgDB::ReaderWriter::READ, 4096)).first;
    return found->second.get();
}

osg::ref_ptr<osg::Image> TextureThread::readImageFromArchive(const std::string& archiveName, const std::string& imageName)
{
    osgDB::Archive* archive = getArchive(archiveName);
    if (!archive)
        return nullptr;
    osgDB::ReaderWriter::ReadResult result = archive->readImage(imageName);
    return result.getImage();
}

int TextureThread::cancel()
{
    if (isRunning()) {
        // The flag is set before the release so that the woken loop ends; join() then waits for an
        // image still being read. The queue stays released afterwards.
        m_done = true;
        m_queue->release();
        join();
    }
    return 0;
}

} // namespace sightline
