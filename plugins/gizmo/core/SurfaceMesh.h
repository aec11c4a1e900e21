// A clearance surface ring turned into a triangle mesh: triangulated in the
// runway frame's plane (where the surfaces are laid out), lifted 0.1 m
// along the local up so that it stays visible above coinciding ground, and
// placed in model coordinates (world minus the frame's origin).
#pragma once

#include "ClearanceSurfaces.h"

#include <array>
#include <string>
#include <vector>

namespace gizmo {

class RunwayFrame;

struct SurfaceMesh
{
    SurfaceKind kind = SurfaceKind::Strip;
    std::string name;
    std::array<int, 4> colour{};
    std::vector<Vec3> frame;     // vertices in the runway frame (lifted)
    std::vector<Vec3> model;     // the same in world minus origin
    std::vector<std::array<int, 3>> triangles;
};

// The lift along the local up.
constexpr double kSurfaceLift = 0.1;

// False with a message (the ring cannot be meshed without adding points, or
// a vertex cannot be placed); the mesh then holds nothing.
bool meshSurfaceRing(const SurfaceRing& ring, const RunwayFrame& frame, SurfaceMesh& mesh, std::string& error);

// Every ring of a model; stops at the first ring that fails.
bool meshClearanceModel(const ClearanceModel& model, const RunwayFrame& frame, std::vector<SurfaceMesh>& meshes,
                        std::string& error);

} // namespace gizmo
