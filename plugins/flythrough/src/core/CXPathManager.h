// The one path store of the fly-through tools: named paths (world points)
// mirrored to "road.xml" (RoadFile.h) in the base folder, the current name
// and curve, the camera that path flight saved for its restores, and the
// target model. Frame thread and GUI thread alike (they are one thread in
// the platform host); no locks.
#pragma once

#include "Bezier3Curve.h"
#include "RoadFile.h"

#include <earth/EarthManipulator.h>
#include <earth/Viewpoint.h>

#include <QString>

#include <string>

namespace flythrough {

template <class T>
class Singleton
{
public:
    virtual ~Singleton() = default;
};

class CXPathManager : public Singleton<CXPathManager>
{
public:
    static CXPathManager* Instance();

    // Where the file lives (default "road.xml" in the current folder).
    void setFile(const QString& path);
    QString file() const { return m_file; }

    // Loads the file once per process. False when the file is damaged: the
    // paths read before the damage are kept, readError() says why, and the
    // damaged file is kept as "<file>.bak" by the next write.
    bool ReadPaths();
    QString readError() const { return m_readError; }
    // Writes every path in one atomic replacement, made only when the file
    // written reads back (with the reader) as the paths held; false
    // (writeError()) when the file could not be written or would not read
    // back so: the old file stays, the paths stay in memory.
    bool WritePaths();
    QString writeError() const { return m_writeError; }

    // False (nothing stored, the file still written) when the name is taken;
    // false, nothing stored and nothing written, for a name the file cannot
    // hold (fileHoldsName).
    bool AddPath(const std::string& name, osg::Vec3dArray* points);
    // Only a stored name; writes the file.
    bool ReplacePath(const std::string& name, osg::Vec3dArray* points);
    bool RemovePath(const std::string& name);
    // Refused (false, nothing written) when the old name is not stored, the
    // new one is not a valid name or another path has it.
    bool RenamePath(const std::string& oldName, const std::string& newName);
    PathMap GetPaths() const { return m_paths; }
    // Drops every path and state (tests).
    void reset();

    // Hides the current curve, makes `curve` current (null: none) and shows it.
    void SetCurrentCurve(CityLayout::Bezier3Curve* curve);
    CityLayout::Bezier3Curve* GetCurrentCurve() const { return m_curve.get(); }

    // The building model marked as target (-1: none), highlighted through
    // the globe's object manager.
    void SetTarget(long long id);
    void ClearTarget();
    bool GetTarget(long long& id) const;

    std::string m_currentName;
    // The earth manipulator and viewpoint of the first flight's start.
    osg::ref_ptr<earth::Util::EarthManipulator> m_savedManipulator;
    earth::Viewpoint m_savedViewpoint;

private:
    CXPathManager() = default;

    QString m_file = QStringLiteral("road.xml");
    PathMap m_paths;
    osg::ref_ptr<CityLayout::Bezier3Curve> m_curve;
    bool m_loaded = false;
    bool m_damaged = false;
    QString m_readError;
    QString m_writeError;
    long long m_target = -1;
};

} // namespace flythrough
