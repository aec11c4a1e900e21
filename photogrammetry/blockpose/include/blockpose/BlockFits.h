// Fits between a block and ground coordinates: the robust affine fit that
// gives the axis matrix, and the linearised similarities onto control points
// and onto measured camera positions.
#pragma once

#include "blockpose/BlockposeExport.h"
#include "compat/cstring.h"

#include <vector>

struct Struction;

// Axis matrix (each -1, 0 or 1) turning the source set's X, Y into the target
// set's axis directions: target ~ [o0 o1; o2 o3] source. Pairs by position,
// over the shorter list. Fewer than three pairs give (1, 0, 0, 1).
BLOCKPOSE_EXPORT void Fun_AffineWeightedFit(const std::vector<Struction>& target, const std::vector<Struction>& source,
                                            float* axes);

// The axis matrix of the adjustments: the affine fit when the source set
// spreads in two directions and the fit is a quarter turn (0, 90, 180 or 270
// degrees). Block and ground frames are both right-handed with the height
// kept, so a mirror or a degenerate matrix (both rows on one source axis)
// cannot be right, and along a line (centres of a single strip) the fit's
// cross axis is only noise; then the quarter turn nearest the in-plane
// rotation that carries the centred source onto the centred target.
BLOCKPOSE_EXPORT void BlockAxes(const std::vector<Struction>& target, const std::vector<Struction>& source,
                                float* axes);

// Carries a free block onto control points by a linearised similarity.
// Every value in the block's frame (the control points as intersected, whose
// Z is negated in place, the structure file's points and the camera file's
// centres) is taken with Z negated, as the ground points are; the result
// lists the transformed structure points, then the cameras (named by image).
// rotation: the nine values of the linearised rotation. Fewer than two
// control points: a message, the identity, nothing appended.
BLOCKPOSE_EXPORT void Fun_FreeNetworkToControl(std::vector<Struction>& blockPoints,
                                               const std::vector<Struction>& groundPoints, CString structureFile,
                                               CString cameraFile, const std::vector<Struction>& referenceCameras,
                                               std::vector<Struction>& result, double* rotation);

// Carries the points of pointFile by the similarity from the block's camera
// centres (source) onto the measured positions (target); appends the
// transformed points, then the targets. rotation: the linearised rotation.
// Fewer than two pairs: a message, the identity, nothing appended.
BLOCKPOSE_EXPORT void Fun_FreeNetworkToGPS(const std::vector<Struction>& source, const std::vector<Struction>& target,
                                           CString pointFile, CString unused, std::vector<Struction>& out,
                                           double* rotation);
