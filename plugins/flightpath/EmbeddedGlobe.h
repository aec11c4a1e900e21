// The calls the flight tools make into the embedded globe (libTerrastage),
// resolved at run time; a missing library leaves every call without effect.
// Tests put their own recorder in place with setEmbeddedGlobe.
#pragma once

#include <functional>
#include <string>

namespace flightpath {

struct EmbeddedGlobe
{
    // One record "longitude,latitude,kind" for the track `id`.
    std::function<void(const std::string& id, const std::string& record, const std::string& folder)> drawMapPoint;
    std::function<void(const std::string& id)> removeTrack;
    // Hides the spliced layer `id` (when it is known).
    std::function<void(const std::string& id, double lon, double lat, double heading)> hideSpliceLayer;
};

EmbeddedGlobe& embeddedGlobe();
void setEmbeddedGlobe(const EmbeddedGlobe& calls);

} // namespace flightpath
