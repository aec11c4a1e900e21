// The hover picker: an event handler over the subgraphs given to it that,
// for every event its callback accepts, finds the tagged object under the
// mouse and calls the callback's onHit with its id, or onMiss. The pick
// runs at once, on the CPU, in the view's event traversal (no render
// target is drawn; the camera size is kept for the callers that set it).
#pragma once

#include <earth/Picker.h>

#include <vector>

namespace earth {
namespace Util {

class EARTH_EXPORT RTTPicker : public Picker
{
public:
    explicit RTTPicker(int cameraSize = 256);

    int getCameraSize() const { return _cameraSize; }
    // The subgraphs picked in.
    bool addChild(osg::Node* node);
    bool removeChild(osg::Node* node);
    unsigned getNumChildren() const { return static_cast<unsigned>(_children.size()); }

    void setDefaultCallback(Callback* callback) { _defaultCallback = callback; }
    Callback* getDefaultCallback() const { return _defaultCallback.get(); }
    // Pixels around the mouse in which lines and points count.
    void setBuffer(float pixels) { _buffer = pixels; }

    bool pick(osgViewer::View* view, float x, float y, Callback* callback) override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    const char* className() const override { return "RTTPicker"; }

protected:
    ~RTTPicker() override = default;

private:
    int _cameraSize;
    float _buffer = 2.0f;
    std::vector<osg::ref_ptr<osg::Node>> _children;
    osg::ref_ptr<Callback> _defaultCallback;
};

} // namespace Util
} // namespace earth
