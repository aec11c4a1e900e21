/*
 * Puts several camera manipulators behind one, each reachable by key, with one of them current.
 * Events, matrices and fusion settings go to m_current, while node, coordinate frame callback and
 * home settings are passed to every registered manipulator. The first one added becomes current;
 * after that, a key press in handle or a call to selectMatrixManipulator carries the view over by
 * copying the old matrix into the new manipulator before m_current changes. With nothing
 * registered, calls do nothing or return neutral values.
 */
#include <globe/CXEarthManipulator.h>
#include <globe/MemoryManipulator.h>

#include <osg/ApplicationUsage>
#include <osg/Notify>

// The copy shares the registered manipulators with rhs instead of cloning them, so steering
// through one also moves the other.
MemoryManipulator::MemoryManipulator(const MemoryManipulator& rhs)
    : osg::Object(rhs), osg::Callback(rhs), osgGA::CameraManipulator(rhs), m_keyManipMap(rhs.m_keyManipMap), m_oldViewport(rhs.m_oldViewport),
      m_current(rhs.m_current)
{
}

// Works only while the current manipulator is a CXEarthManipulator. Otherwise, or when none is
// current, the cast gives null, the result is false and out is left untouched.
bool MemoryManipulator::GetViewpoint(CXViewport& out) const
{
    const CXEarthManipulator* em = dynamic_cast<const CXEarthManipulator*>(m_current.get());
    if (!em)
        return false;
    out = em->getViewpoint();
    return true;
}

bool MemoryManipulator::SetViewport(const CXViewport& vp)
{
    CXEarthManipulator* em = dynamic_cast<CXEarthManipulator*>(m_current.get());
    if (!em)
        return false;
    em->setViewpoint(vp, 0.0);
    return true;
}

void MemoryManipulator::addMatrixManipulator(int key, std::string name, osgGA::CameraManipulator* m)
{
    if (!m)
        return;
    // Reusing a key replaces its entry, but m_current holds its own reference and goes on steering
    // until another manipulator is selected.
    m_keyManipMap[key] = NamedManipulator(name, m);
    if (!m_current.valid()) {
        m_current = m;
        m_current->setHomePosition(_homeEye, _homeCenter, _homeUp, _autoComputeHomePosition);
        m_current->setNode(nullptr);
        m_current->setCoordinateFrameCallback(getCoordinateFrameCallback());
        m_current->setByMatrix(getMatrix());
    }
}

void MemoryManipulator::addNumberedMatrixManipulator(osgGA::CameraManipulator* m)
{
    if (!m)
        return;
    // The key follows from the number of entries: with two registered, the next one gets '3'.
    // After '9' come the characters that follow it, beginning with ':'.
    addMatrixManipulator('1' + static_cast<int>(m_keyManipMap.size()), m->className(), m);
}

// The index counts in the map's iteration order, not in order of addition. An index past the end
// changes nothing.
void MemoryManipulator::selectMatrixManipulator(unsigned index)
{
    unsigned i = 0;
    for (auto& entry : m_keyManipMap) {
        if (i++ != index)
            continue;
        osgGA::CameraManipulator* m = entry.second.second.get();
        m->setHomePosition(_homeEye, _homeCenter, _homeUp, _autoComputeHomePosition);
        if (m_current.valid()) {
            // Callback and node are filled in only where the target has none, so a manipulator
            // that was given its own keeps it.
            if (!m->getCoordinateFrameCallback())
                m->setCoordinateFrameCallback(m_current->getCoordinateFrameCallback());
            if (!m->getNode())
                m->setNode(m_current->getNode());
            // The view must be read while m_current is still the old manipulator; this keeps the
            // camera in place across the switch.
            m->setByMatrix(m_current->getMatrix());
        }
        m_current = m;
        return;
    }
}

osgGA::CameraManipulator* MemoryManipulator::getMatrixManipulatorWithIndex(unsigned index)
{
    unsigned i = 0;
    for (auto& entry : m_keyManipMap)
        if (i++ == index)
            return entry.second.second.get();
    return nullptr;
}

const osgGA::CameraManipulator* MemoryManipulator::getMatrixManipulatorWithIndex(unsigned index) const
{
    return const_cast<MemoryManipulator*>(this)->getMatrixManipulatorWithIndex(index);
}

osgGA::CameraManipulator* MemoryManipulator::getMatrixManipulatorWithKey(unsigned key)
{
    auto it = m_keyManipMap.find(static_cast<int>(key));
    return it == m_keyManipMap.end() ? nullptr : it->second.second.get();
}

const osgGA::CameraManipulator* MemoryManipulator::getMatrixManipulatorWithKey(unsigned key) const
{
    return const_cast<MemoryManipulator*>(this)->getMatrixManipulatorWithKey(key);
}

void MemoryManipulator::getUsage(osg::ApplicationUsage& usage) const
{
    for (const auto& entry : m_keyManipMap) {
        std::string explanation = "Select '" + entry.second.first + "' camera manipulator";
        // "Default" means whichever manipulator is current at the time of this call.
        if (entry.second.second == m_current)
            explanation += " (default)";
        usage.addKeyboardMouseBinding(std::string(1, static_cast<char>(entry.first)), explanation);
        entry.second.second->getUsage(usage);
    }
}

bool MemoryManipulator::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_current.valid())
        return false;
    bool switched = false;
    // A key already used by another handler does not switch, though the event is still passed on
    // below.
    if (!ea.getHandled() && ea.getEventType() == osgGA::GUIEventAdapter::KEYDOWN) {
        auto it = m_keyManipMap.find(ea.getKey());
        if (it != m_keyManipMap.end()) {
            OSG_INFO << "Switching to manipulator: " << it->second.first << std::endl;
            osgGA::CameraManipulator* m = it->second.second.get();
            if (!m->getNode())
                m->setNode(m_current->getNode());
            m->setByMatrix(m_current->getMatrix());
            m->init(ea, aa);
            m_current = m;
            switched = true;
        }
    }
    // After a switch, the newly chosen manipulator receives the same key event. The switch alone
    // counts as handled, even if that manipulator ignores the key.
    const bool handled = m_current->handle(ea, aa);
    return switched || handled;
}

void MemoryManipulator::setCoordinateFrameCallback(CoordinateFrameCallback* cb)
{
    _coordinateFrameCallback = cb;
    for (auto& entry : m_keyManipMap)
        entry.second.second->setCoordinateFrameCallback(cb);
}

void MemoryManipulator::setByMatrix(const osg::Matrixd& matrix)
{
    if (m_current.valid())
        m_current->setByMatrix(matrix);
}

void MemoryManipulator::setByInverseMatrix(const osg::Matrixd& matrix)
{
    if (m_current.valid())
        m_current->setByInverseMatrix(matrix);
}

osg::Matrixd MemoryManipulator::getMatrix() const
{
    return m_current.valid() ? m_current->getMatrix() : osg::Matrixd();
}

osg::Matrixd MemoryManipulator::getInverseMatrix() const
{
    return m_current.valid() ? m_current->getInverseMatrix() : osg::Matrixd();
}

osgUtil::SceneView::FusionDistanceMode MemoryManipulator::getFusionDistanceMode() const
{
    return m_current.valid() ? m_current->getFusionDistanceMode() : osgUtil::SceneView::PROPORTIONAL_TO_SCREEN_DISTANCE;
}

float MemoryManipulator::getFusionDistanceValue() const
{
    return m_current.valid() ? m_current->getFusionDistanceValue() : 1.0f;
}

// The node is not stored here: a manipulator registered later takes it from the current one when
// it is switched to.
void MemoryManipulator::setNode(osg::Node* node)
{
    for (auto& entry : m_keyManipMap)
        entry.second.second->setNode(node);
}

const osg::Node* MemoryManipulator::getNode() const
{
    return m_current.valid() ? m_current->getNode() : nullptr;
}

osg::Node* MemoryManipulator::getNode()
{
    return m_current.valid() ? m_current->getNode() : nullptr;
}

// The base class keeps the values too, so that selectMatrixManipulator can hand them to
// manipulators registered after this call.
void MemoryManipulator::setHomePosition(const osg::Vec3d& eye, const osg::Vec3d& center, const osg::Vec3d& up,
                                        bool autoComputeHomePosition)
{
    osgGA::CameraManipulator::setHomePosition(eye, center, up, autoComputeHomePosition);
    for (auto& entry : m_keyManipMap)
        entry.second.second->setHomePosition(eye, center, up, autoComputeHomePosition);
}

void MemoryManipulator::setAutoComputeHomePosition(bool flag)
{
    _autoComputeHomePosition = flag;
    for (auto& entry : m_keyManipMap)
        entry.second.second->setAutoComputeHomePosition(flag);
}

void MemoryManipulator::home(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    for (auto& entry : m_keyManipMap)
        entry.second.second->home(ea, aa);
}

void MemoryManipulator::init(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (m_current.valid())
        m_current->init(ea, aa);
}

void MemoryManipulator::computeHomePosition(const osg::Camera* camera, bool useBoundingBox)
{
    for (auto& entry : m_keyManipMap)
        entry.second.second->computeHomePosition(camera, useBoundingBox);
}
