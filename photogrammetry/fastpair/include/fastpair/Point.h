// The image and ground point of strip matching.
#pragma once

#include "fastpair/FastpairExport.h"

#include "compat/cstring.h"

class FASTPAIR_EXPORT Point
{
public:
    Point() = default;
    Point(CString name, double x, double y, int attribute);
    Point(CString name, double x, double y, int attribute, int degree);
    Point(CString name, double x, double y, double z);
    Point(CString name, double x, double y, double z, int degree);
    virtual ~Point();
    Point(const Point&) = default;
    Point& operator=(const Point&) = default;

    CString name;
    double x = 0.0;          // image column, or ground X
    double y = 0.0;          // image row, or ground Y
    double z = 0.0;          // ground height
    int attribute = 0;       // code of an image point row
    int degree = 0;          // number of images that see the point
    double leftX = 0.0, leftY = 0.0;     // position on the left image of a pair
    double rightX = 0.0, rightY = 0.0;   // position on the right image
    CString text1, text2;                // further texts of strip matching
    int controlFlag = 0;                 // control flag of a control point row
};
