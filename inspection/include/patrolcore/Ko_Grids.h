// The surface model (an ESRI ASCII height grid) and the orthophoto (an image
// with a ".tfw" world file) of an observation.
#pragma once

#include "patrolcore/FiledPointsBox.h"
#include "patrolcore/PatrolExport.h"

#include <osg/Vec2f>

#include <memory>
#include <string>
#include <vector>

namespace cv {
class Mat;
}
class CImageRead;

class PATROL_EXPORT Ko_DsmData
{
public:
    int ncols = 0;
    int nrows = 0;
    double xllcorner = 0;
    double yllcorner = 0;
    float cellsize = 0;
    float nodata = -9999;
    FiledPointsBox box;
    std::vector<float> values;   // top row first
    bool loaded = false;
    std::string path;
    double minz = 0;
    double maxz = 0;
    std::vector<unsigned char> rgb;  // while colouring; not copied

    Ko_DsmData() = default;
    Ko_DsmData(std::string path, int ncols, int nrows, float xllcorner, float yllcorner, float cellsize);
    Ko_DsmData(const Ko_DsmData& o);
    Ko_DsmData& operator=(const Ko_DsmData& o);

    // Header (checked as for the dZ grid; "nodata_value" is accepted too)
    // and heights; false with nothing but the min/max start values changed.
    bool ReadZDSM(int& progress);
    bool OpenZDSM();
    void computBox();
    bool GetZ(double x, double y, double& z) const;
    double GetZ(int col, int row) const { return values[size_t(col) + size_t(row) * size_t(ncols)]; }
    bool contain(double x, double y) const;
    static uint32_t GetLinesColor(int position);
    uint32_t GetLinesColorWithH(float height) const;
    void ComputeDsmcolor();
    bool saveColorpng(std::string file, int& progress);
    void clear();
    void clearbuffer();
};

class PATROL_EXPORT Ko_DomData
{
public:
    std::string path;
    int width = 0;
    int height = 0;
    double x0 = 0;
    double y0 = 0;
    float xres = 0;
    float yres = 0;
    FiledPointsBox box;
    bool loaded = false;
    std::shared_ptr<CImageRead> reader;  // shared by copies

    Ko_DomData() = default;
    Ko_DomData(std::string path, int width, int height, float x0, float y0, float xres, float yres);

    // Opens the image and reads the world file beside it: the folder, the
    // name up to its first dot, ".tfw".
    bool ReadDOM();
    void computBox();
    osg::Vec2f GetWHbyCoor(double x, double y) const;
    static bool GetIpimg(int x, int y, int w, int h, cv::Mat& out, const cv::Mat& image);
    bool contain(double x, double y) const;
    void clear();
};
