// The calls the flight tools make into the embedded globe (libTerrastage),
// resolved at run time; a missing library leaves every call without effect.
// Tests put their own recorder in place with setEmbeddedGlobe.
#pragma once

#include <functional>
#include <string>

namespace flightpath {

struct EmbeddedGlobe
{
    // Starts the globe on the X window `window` (w × h) with the data
    // folder, and makes the window its notify window; inside the platform
    // host the globe joins the host's own viewer (started once per process).
    std::function<void(unsigned long window, int width, int height, const std::string& folder)> start;
    // One record "longitude,latitude,kind" for the track `id`.
    std::function<void(const std::string& id, const std::string& record, const std::string& folder)> drawMapPoint;
    std::function<void(const std::string& id)> removeTrack;
    // Hides the spliced layer `id` (when it is known).
    std::function<void(const std::string& id, double lon, double lat, double heading)> hideSpliceLayer;
};

EmbeddedGlobe& embeddedGlobe();
void setEmbeddedGlobe(const EmbeddedGlobe& calls);

} // namespace flightpath
