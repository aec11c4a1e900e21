// An axis-aligned rectangle (tiling arithmetic; no spatial reference).
#pragma once

#include <globe/GlobeExport.h>

// Bounds are stored exactly as given, with no check or reordering, so a swapped pair stays
// swapped.
class GLOBE_EXPORT CXExtent
{
public:
    CXExtent() : m_xMin(0), m_xMax(0), m_yMin(0), m_yMax(0) {}
    // The x pair first, then the y pair.
    CXExtent(double xMin, double xMax, double yMin, double yMax) : m_xMin(xMin), m_xMax(xMax), m_yMin(yMin), m_yMax(yMax) {}
    virtual ~CXExtent() {}

    double xMin() const { return m_xMin; }
    double xMax() const { return m_xMax; }
    double yMin() const { return m_yMin; }
    double yMax() const { return m_yMax; }
    // On a non-const extent these overloads return references, so assigning through one moves that
    // edge in place.
    double& xMin() { return m_xMin; }
    double& xMax() { return m_xMax; }
    double& yMin() { return m_yMin; }
    double& yMax() { return m_yMax; }
    void getCentroid(double& x, double& y) const
    {
        // Midpoint of each pair, overwriting both arguments: x bounds 200 and 1000 give 600.
        x = 0.5 * (m_xMin + m_xMax);
        y = 0.5 * (m_yMin + m_yMax);
    }

    static const CXExtent INVALID;

private:
    double m_xMin, m_xMax, m_yMin, m_yMax;
};
