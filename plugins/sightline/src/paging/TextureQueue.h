// Textures loaded off the frame: requests (a texture, weakly held, and an
// image file) go into a queue; a loader thread reads the images (falling
// back to the ".png" of the same name) and hands them back; the update
// traversal puts them on their textures. The loader sleeps while the queue
// is empty (no polling).
#pragma once

#include <osg/Image>
#include <osg/Texture2D>
#include <osg/observer_ptr>

#include <OpenThreads/Thread>
#include <osgDB/Archive>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sightline {

struct TextureRequest {
    osg::observer_ptr<osg::Texture2D> texture;
    std::string fileName;
};

struct LoadedTexture {
    osg::observer_ptr<osg::Texture2D> texture;
    osg::ref_ptr<osg::Image> image;
};

class TextureQueue : public osg::Referenced
{
public:
    bool isEmpty() const;
    void addRequests(const std::vector<TextureRequest>& requests);
    bool takeFirstRequest(TextureRequest& out);
    // Sleeps while the queue is empty and not released; true when woken by
    // a request, false when released for good.
    bool waitWhileEmpty();
    void release();

    void addLoadedTexture(const TextureRequest& request, osg::Image* image);
    std::vector<LoadedTexture> takeLoadedTextures();
    // Update traversal: puts the loaded images on their textures (those
    // still alive); the number applied.
    int applyLoadedTextures();

    // For tests: how often the loader went to sleep.
    int sleeps() const { return m_sleeps; }

private:
    mutable std::mutex m_requestMutex;
    std::condition_variable m_wake;
    std::deque<TextureRequest> m_requests;
    bool m_released = false;
    std::atomic<int> m_sleeps{0};
    std::mutex m_loadedMutex;
    std::vector<LoadedTexture> m_loaded;
};

class TextureThread : public osg::Referenced, public OpenThreads::Thread
{
public:
    explicit TextureThread(TextureQueue* queue);
    ~TextureThread() override;
    void run() override;
    int cancel() override;
    void setDone(bool done) { m_done = done; }

    // Images kept in an archive (".osga"): the archive is opened once (read
    // mode, index blocks of 4096 bytes) and kept, a failed open as null, so
    // a name that failed is not tried again. Safe from any thread.
    osgDB::Archive* getArchive(const std::string& archiveName);
    // The image file of the archive, or null when the archive or the image
    // cannot be read.
    osg::ref_ptr<osg::Image> readImageFromArchive(const std::string& archiveName, const std::string& imageName);

private:
    osg::ref_ptr<TextureQueue> m_queue;
    std::atomic<bool> m_done{false};
    std::mutex m_archiveMutex;
    std::map<std::string, osg::ref_ptr<osgDB::Archive>> m_archives;
};

} // namespace sightline
