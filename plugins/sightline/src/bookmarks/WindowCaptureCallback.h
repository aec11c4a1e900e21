// A camera draw callback that, once armed, reads the whole window into an
// image file at the next draw. The flag is atomic; the GUI thread may wait
// for the grab with a time-out.
#pragma once

#include <osg/Camera>
#include <osg/GL>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace sightline {

class WindowCaptureCallback : public osg::Camera::DrawCallback
{
public:
    WindowCaptureCallback(GLenum readBuffer, const std::string& fileName);

    void arm() { m_grab = 1; }
    bool armed() const { return m_grab == 1; }
    // True once the grab armed before has been written (or none is armed);
    // false after `ms` milliseconds.
    bool waitGrabbed(int ms) const;

    void operator()(osg::RenderInfo& renderInfo) const override;

private:
    GLenum m_readBuffer;
    std::string m_fileName;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_done;
    mutable std::atomic<int> m_grab{0};
};

} // namespace sightline
