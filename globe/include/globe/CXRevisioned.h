// A revision number on a base class, so holders notice changed settings;
// and the names of the earth manipulator's action types and options.
#pragma once

#include <globe/GlobeExport.h>

#include <osg/Referenced>

#include <string>

template <typename T> class CXRevisioned : public T
{
public:
    CXRevisioned() : m_revision(0) {}
    CXRevisioned(const CXRevisioned& rhs) : T(), m_revision(rhs.m_revision) {}

    virtual void syncRevision(int& externalRevision) const { externalRevision = m_revision; }
    virtual bool isInSync(int externalRevision) const { return externalRevision == m_revision; }
    bool isOutOfSync(int externalRevision) const { return !isInSync(externalRevision); }
    void markDirty() { ++m_revision; }
    int revision() const { return m_revision; }

protected:
    virtual ~CXRevisioned() {}

private:
    int m_revision;
};

// Indexed by action type (0 "null" .. 16 "earth-drag") and option type
// (0 "scale-x" .. 5 "duration").
GLOBE_EXPORT extern const std::string s_actionNames[17];
GLOBE_EXPORT extern const std::string s_actionOptionNames[6];
