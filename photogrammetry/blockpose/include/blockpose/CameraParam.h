// One camera of the orientation core.
#pragma once

// The position is read as the centre C of x_cam = R (X - C) by the camera
// refinement and the reprojection, as the translation t of x_cam = R X + t by
// the two-view triangulation; each driver fills the form its call expects.
struct CameraParam
{
    double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};   // world to camera, row-major
    double position[3] = {0, 0, 0};
    double focal = 0;            // pixels
    double k1 = 0, k2 = 0;       // radial terms on the normalised radius
    double inverseDistortion[6] = {0, 1, 0, 0, 0, 0};   // identity
    // Per refinable parameter: position x, y, z, rotation increment x, y, z,
    // focal, k1, k2. Only the focal entries are read.
    unsigned char constrained[9] = {};
    double constraintTarget[9] = {};
    double constraintWeight[9] = {};
    double knownCalibration[9] = {};
    double knownDistortion[5] = {};
    unsigned char knownIntrinsics = 0;   // every driver clears it
    double distortionScale = 1.0;
};
