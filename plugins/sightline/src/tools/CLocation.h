// 视点定位 ("907 p_Location"): asks for longitude, latitude and an eye
// distance, finds the ground there and flies the view to it in 5 s, looking
// nearly straight down.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

namespace sightline {

class CLocationDialog;

class CLocation : public e3d::Gizmo, public CXCommandHandler
{
public:
    CLocation();

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // After the dialog: flies there; false when the coordinates are off the
    // globe or nothing loaded lies under them (the view stays).
    static bool locate(double lon, double lat, double eyeKm);
};

} // namespace sightline
