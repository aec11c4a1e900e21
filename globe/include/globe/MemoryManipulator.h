// A camera manipulator that holds others under key codes, forwards to the
// current one, switches on their key, and remembers one old viewpoint so a
// tool can give the camera back where it found it.
#pragma once

#include <globe/CXViewport.h>
#include <globe/GlobeExport.h>

#include <osgGA/CameraManipulator>

#include <map>
#include <string>

// Stores a table of camera manipulators, each with a name, and two pieces of state beside it: the
// current manipulator and one saved viewpoint. The table and the current manipulator hold separate
// counted references, so changing one does not change the other. Storing or reading the old
// viewpoint only copies a record and moves no camera. That record is invalid until a valid one is
// stored, so check isValid() before using it.
class GLOBE_EXPORT MemoryManipulator : public osgGA::CameraManipulator
{
public:
    typedef std::pair<std::string, osg::ref_ptr<osgGA::CameraManipulator>> NamedManipulator;
    // One entry per key code, walked in ascending key order and not in the order of adding. An
    // entry's ref_ptr keeps its manipulator alive while it is in the map.
    typedef std::map<int, NamedManipulator> KeyManipMap;

    MemoryManipulator() = default;
    MemoryManipulator(const MemoryManipulator& rhs);

    const char* className() const override { return "MemoryManipulator"; }

    void setOldViewport(const CXViewport& vp) { m_oldViewport = vp; }
    CXViewport getOldViewport() const { return m_oldViewport; }
    // Through the current manipulator when it is a CXEarthManipulator.
    bool GetViewpoint(CXViewport& out) const;
    bool SetViewport(const CXViewport& vp);

    void addMatrixManipulator(int key, std::string name, osgGA::CameraManipulator* m);
    void addNumberedMatrixManipulator(osgGA::CameraManipulator* m);
    unsigned getNumMatrixManipulators() const { return static_cast<unsigned>(m_keyManipMap.size()); }
    void selectMatrixManipulator(unsigned index);
    // Gives the live table, not a copy. Erasing an entry here leaves m_current as it is, so an
    // erased manipulator can still be the current one.
    KeyManipMap& getKeyManipMap() { return m_keyManipMap; }
    const KeyManipMap& getKeyManipMap() const { return m_keyManipMap; }
    osgGA::CameraManipulator* getMatrixManipulatorWithIndex(unsigned index);
    const osgGA::CameraManipulator* getMatrixManipulatorWithIndex(unsigned index) const;
    osgGA::CameraManipulator* getMatrixManipulatorWithKey(unsigned key);
    const osgGA::CameraManipulator* getMatrixManipulatorWithKey(unsigned key) const;
    // Null until a manipulator has become current. The pointer is not counted, so a caller that
    // keeps it needs its own ref_ptr.
    osgGA::CameraManipulator* getCurrentMatrixManipulator() { return m_current.get(); }
    const osgGA::CameraManipulator* getCurrentMatrixManipulator() const { return m_current.get(); }

    // osgGA; forwarders do nothing (or give the identity) without a current manipulator
    void getUsage(osg::ApplicationUsage& usage) const override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void setCoordinateFrameCallback(CoordinateFrameCallback* cb) override;
    void setByMatrix(const osg::Matrixd& matrix) override;
    void setByInverseMatrix(const osg::Matrixd& matrix) override;
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;
    osgUtil::SceneView::FusionDistanceMode getFusionDistanceMode() const override;
    float getFusionDistanceValue() const override;
    void setNode(osg::Node* node) override;
    const osg::Node* getNode() const override;
    osg::Node* getNode() override;
    void setHomePosition(const osg::Vec3d& eye, const osg::Vec3d& center, const osg::Vec3d& up,
                         bool autoComputeHomePosition = false) override;
    void setAutoComputeHomePosition(bool flag) override;
    void home(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void init(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void computeHomePosition(const osg::Camera* camera = nullptr, bool useBoundingBox = false) override;

protected:
    // Protected because instances are reference counted: hold them in a ref_ptr, never on the
    // stack or under a plain delete.
    ~MemoryManipulator() override = default;

private:
    KeyManipMap m_keyManipMap;
    CXViewport m_oldViewport;
    osg::ref_ptr<osgGA::CameraManipulator> m_current;
};
