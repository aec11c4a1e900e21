// The viewer's own camera manipulator for scenes without an earth file: it
// orbits a focal point in world coordinates with +Z up (heading 0 looks
// along +Y, 90 along +X; negative pitch looks down), pans, zooms, flies to
// viewpoints and can pause paging while the mouse drags or scrolls.
#pragma once

#include <globe/CXRevisioned.h>
#include <globe/CXViewport.h>
#include <globe/GlobeExport.h>

#include <osg/Camera>
#include <osg/observer_ptr>
#include <osgGA/CameraManipulator>

#include <mutex>

namespace osgViewer {
class View;
}

class GLOBE_EXPORT CXEarthManipulator : public osgGA::CameraManipulator
{
public:
    class GLOBE_EXPORT Settings : public CXRevisioned<osg::Referenced>
    {
    public:
        Settings();
        Settings(const Settings& rhs);
        void setMinMaxDistance(double minDistance, double maxDistance);
        double getMinDistance() const { return m_minDistance; }
        double getMaxDistance() const { return m_maxDistance; }
        void setMinMaxPitch(double minPitch, double maxPitch);
        double getMinPitch() const { return m_minPitch; }
        double getMaxPitch() const { return m_maxPitch; }
        void setOrthographic(bool value);
        bool getOrthographic() const { return m_ortho; }

    private:
        double m_minDistance, m_maxDistance, m_minPitch, m_maxPitch;
        bool m_ortho;
    };

    // Calls the manipulator's postUpdate on every update of its camera.
    class GLOBE_EXPORT CameraPostUpdateCallback : public osg::NodeCallback
    {
    public:
        explicit CameraPostUpdateCallback(CXEarthManipulator* m) : m_manipulator(m) {}
        void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

    private:
        osg::observer_ptr<CXEarthManipulator> m_manipulator;
    };

    enum TourismMode { TOURISM_UNDERGROUND = 0, TOURISM_UPGROUND = 1 };

    CXEarthManipulator();

    // Under ground: distance from -15, pitch -180..180 degrees; above ground
    // (normal): distance from 1, pitch -89.9..-1 degrees. Others: no change.
    void setTourismMode(TourismMode mode);
    double getPitchMin() const { return m_pitchMin; }
    double getPitchMax() const { return m_pitchMax; }

    Settings* getSettings() const { return m_settings.get(); }
    void applySettings(Settings* settings);

    CXViewport getViewpoint() const;
    void setViewpoint(const CXViewport& viewpoint, double duration = 0.0);
    void setHomeViewpoint(const CXViewport& viewpoint, double duration = 0.0);
    const CXOptional<CXViewport>& getHomeViewpoint() const { return m_homeViewpoint; }

    // Inverts the paging pause under the manipulator's lock.
    void changeManipulatorState();
    bool isPagingPaused() const;

    // osgGA
    void setNode(osg::Node* node) override;
    osg::Node* getNode() override { return m_node.get(); }
    const osg::Node* getNode() const override { return m_node.get(); }
    void setByMatrix(const osg::Matrixd& matrix) override;
    void setByInverseMatrix(const osg::Matrixd& matrix) override;
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;
    void home(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void home(double currentTime) override;
    void init(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    virtual void postUpdate() {}

protected:
    ~CXEarthManipulator() override;
    // Projection bookkeeping every frame (orthographic mode, settings revision).
    virtual void updateCamera(osg::Camera* camera);

private:
    void clampState();
    void pausePager(osgGA::GUIActionAdapter& aa, bool pause);

    osg::observer_ptr<osg::Node> m_node;
    osg::ref_ptr<Settings> m_settings;
    int m_appliedRevision;
    CXOptional<CXViewport> m_homeViewpoint;
    double m_homeDuration;
    CXOptional<osg::CullSettings::ComputeNearFarMode> m_savedNearFar;
    bool m_wasOrtho;
    // state
    osg::Vec3d m_centre;
    double m_heading, m_pitch, m_distance;
    double m_pitchMin, m_pitchMax; // rotation range in degrees
    // pending viewpoint until a node is set, and transitions
    CXOptional<CXViewport> m_pending;
    double m_pendingDuration;
    bool m_flying;
    CXViewport m_from, m_to;
    double m_flyStart, m_flyDuration;
    float m_lastX, m_lastY;
    mutable std::mutex m_mutex;
    bool m_pagingPaused;
};
