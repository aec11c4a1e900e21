/*
 * Describes a camera position by focal point, heading, pitch and range, with a flag that tells a
 * given position from an empty one, and defines the shared invalid extent and the texts for input
 * actions and their options.
 */
#include <globe/CXExtent.h>
#include <globe/CXRevisioned.h>
#include <globe/CXViewport.h>

CXViewport::CXViewport() : m_focalPoint(0, 0, 0), m_heading(0), m_pitch(0), m_range(1.0), m_valid(false) {}

CXViewport::CXViewport(const osg::Vec3d& focalPoint, double heading, double pitch, double range)
    : m_focalPoint(focalPoint), m_heading(heading), m_pitch(pitch), m_range(range), m_valid(true)
{
}

CXViewport::CXViewport(const CXViewport& rhs) = default;
CXViewport& CXViewport::operator=(const CXViewport& rhs) = default;
CXViewport::~CXViewport() = default;

// A tile key built without a profile takes this value as its extent.
const CXExtent CXExtent::INVALID;

const std::string s_actionNames[17] = {"null", "home", "goto", "pan", "pan-left", "pan-right", "pan-up", "pan-down",
                                       "rotate", "rotate-left", "rotate-right", "rotate-up", "rotate-down", "zoom",
                                       "zoom-in", "zoom-out", "earth-drag"};
const std::string s_actionOptionNames[6] = {"scale-x", "scale-y", "continuous", "single-axis", "goto-range-factor",
                                            "duration"};
