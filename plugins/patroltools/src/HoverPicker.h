// The hover picker of the editing tools: an earth RTTPicker over the map
// node, in the main view's event handlers, whose callback keeps the id of
// the tagged object under the mouse (-999 for none), sampled on mouse moves
// only. `T` is the kind of object that counts (an ImageOverlay for the
// anomaly tool, an osg::Group for the feature editor); a hit on anything
// else keeps the last id (groups) or clears it (overlays).
#pragma once

#include <earth/ObjectIndex.h>
#include <earth/RTTPicker.h>

#include <osg/ref_ptr>

#include <atomic>

class HoverPick : public earth::Util::RTTPicker::Callback
{
public:
    static constexpr int kNone = -999;

    // keepOnOther: a hit on an object of another kind keeps the last id.
    explicit HoverPick(bool (*counts)(earth::ObjectID), bool keepOnOther) : m_counts(counts), m_keep(keepOnOther) {}

    void onHit(earth::ObjectID id) override;
    void onMiss() override { m_hoverId = kNone; }
    // Without keepOnOther, an object of another kind on the ground (an
    // orthophoto under an anomaly) does not hide one that counts.
    bool counts(earth::ObjectID id) override { return m_keep || m_counts(id); }
    bool accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter&) override;

    std::atomic<int> m_hoverId{kNone};
    std::atomic<int> m_locked{0};

private:
    bool (*m_counts)(earth::ObjectID);
    bool m_keep;
};

// One picker at a time: install() removes the one installed before (so a
// repeated "addpick" leaves one picker), remove() takes it out of the view
// and frees it.
class HoverPicker
{
public:
    explicit HoverPicker(bool (*counts)(earth::ObjectID), bool keepOnOther) : m_counts(counts), m_keep(keepOnOther) {}
    ~HoverPicker() { remove(); }

    void install();
    void remove();
    bool installed() const { return m_picker.valid(); }
    // The id under the mouse; HoverPick::kNone when none or no picker.
    int hoverId() const { return m_callback ? int(m_callback->m_hoverId) : HoverPick::kNone; }
    HoverPick* callback() const { return m_callback.get(); }

private:
    bool (*m_counts)(earth::ObjectID);
    bool m_keep;
    osg::ref_ptr<earth::Util::RTTPicker> m_picker;
    osg::ref_ptr<HoverPick> m_callback;
};
