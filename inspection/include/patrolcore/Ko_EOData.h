// The oriented source photos of one observation, read from its orientation
// XML, and the choice of the photos that see a ground point.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <string>
#include <vector>

struct PATROL_EXPORT CameraData
{
    std::string name;
    std::string model;
    int width = 0;
    int height = 0;
    double focal = 0;       // sensor units (normally mm)
    double pixelSize = 0;   // sensor units
    double x0 = 0;          // principal point offset from the image centre, x right
    double y0 = 0;          // y up
    double principalCol = 0;
    double principalRow = 0;
};

struct PATROL_EXPORT ImageData
{
    std::string name;
    int index = -1;         // the file's "Id" minus 1
    int matrixGiven = 0;    // 1: rotation came as a1 .. c3
    double X = 0, Y = 0, Z = 0;
    double omega = 0, phi = 0, kappa = 0;  // radians
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // rows a, b, c
    CameraData camera;
    // The photo's file with "/" separators: a backslash in the orientation
    // file is read as "/". Windows keeps backslashes here, but this system
    // opens the photo by this path, and on Linux a backslash is an ordinary
    // character of a file name ("photos\\a.jpg" names no file in "photos").
    std::string imagePath;
    double P[3][4] = {};
};

class PATROL_EXPORT Ko_EOData
{
public:
    std::string path;
    std::vector<ImageData> images;
    double xoffset = 0;
    double yoffset = 0;

    Ko_EOData() = default;
    explicit Ko_EOData(std::string p) : path(std::move(p)) {}

    void clear();
    // Replaces the photos by the file's; false when it does not open, has an
    // XML error in its first pass or holds no "ImagePath".
    bool readEO(std::string file, int& progress);
    void move();
    void ComputM_P();
    // Photos whose frame holds the point, in front of the camera, nearest to
    // the photo centre first (file order on ties).
    std::vector<ImageData> GetImagebyPt(double X, double Y, double Z) const;
};
