// Pictures of an inspection observation for the globe: its surface model
// coloured by height, its orthophoto and its anomaly patches, each an image
// with the four geographic corners it is draped over.
//
// The files are in the projected system of the station's projection text
// (EPSG code, PROJ string or WKT): their corners are taken from that system
// into the map's geographic one. Surface models (ESRI ASCII grids) and
// orthophotos (GeoTIFF, or an image with a world file) are read with GDAL,
// at most maxSide pixels a side (larger files are read reduced). Heights are
// coloured with the surface model's ramp over the file's own range; a
// no-data cell is transparent, and so is an orthophoto pixel that is black
// in every band (the empty margin) unless the file has its own alpha band.
//
// Each function answers false with the reason in *why (GDAL's own text
// where it has one) and leaves `out` untouched.
#pragma once

#include <osg/Image>
#include <osg/Vec2d>
#include <osg/ref_ptr>

#include <string>

class SdiffData;
namespace earth {
class SpatialReference;
}

struct DrapedImage
{
    osg::ref_ptr<osg::Image> image;  // RGBA, row 0 at the bottom
    // Longitude, latitude in degrees of the map's geographic system.
    osg::Vec2d lowerLeft, lowerRight, upperLeft, upperRight;

    // West, south, east, north of the corners.
    void bounds(double& west, double& south, double& east, double& north) const;
};

namespace drapedimages {

constexpr int maxSide = 2048;

// The station's system; null, with the reason, for an empty text or one
// that names no system.
const earth::SpatialReference* stationSystem(const std::string& projection, std::string* why);

bool surfaceModel(const std::string& path, const earth::SpatialReference* station,
                  const earth::SpatialReference* geographic, DrapedImage& out, std::string* why);
bool orthophoto(const std::string& path, const earth::SpatialReference* station,
                const earth::SpatialReference* geographic, DrapedImage& out, std::string* why);
// One anomaly patch from its coloured sub-grid (SdiffData::rgba, made by
// Ko_DiffData::ComputDiffcolor); false when it has no colours.
bool anomalyPatch(const SdiffData& patch, const earth::SpatialReference* station,
                  const earth::SpatialReference* geographic, DrapedImage& out, std::string* why);

// The corners of a patch's sub-grid, without its image.
bool patchCorners(const SdiffData& patch, const earth::SpatialReference* station,
                  const earth::SpatialReference* geographic, DrapedImage& out, std::string* why);

} // namespace drapedimages
