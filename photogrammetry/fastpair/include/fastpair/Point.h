// The image and ground point of strip matching and orientation. Its fields
// keep the order that the orientation library shares; copies copy every
// field. `attribute` is the point kind (fourth column of point files and
// .tps rows, 0 for tie points); `controlFlag` is the class's last number
// (the control flag of a control point row). The further texts and numbers
// travel with the point; the matching roads neither read nor set them.
#pragma once

#include "fastpair/FastpairExport.h"

#include "compat/cstring.h"

#include <utility>

class FASTPAIR_EXPORT Point
{
public:
    // Defined here, so that a library using only the record (the block
    // orientation's control points) need not load the matching library.
    Point() = default;
    Point(CString n, double px, double py, int attr) : name(std::move(n)), x(px), y(py), attribute(attr) {}
    Point(CString n, double px, double py, int attr, int deg)
        : name(std::move(n)), x(px), y(py), attribute(attr), degree(deg)
    {
    }
    // least-squares result
    Point(CString n, double px, double py, int attr, double s)
        : name(std::move(n)), x(px), y(py), attribute(attr), score(s)
    {
    }
    Point(CString n, double px, double py, double pz) : name(std::move(n)), x(px), y(py), z(pz) {}
    Point(CString n, double px, double py, double pz, int deg) : name(std::move(n)), x(px), y(py), z(pz), degree(deg) {}
    virtual ~Point() = default;
    Point(const Point&) = default;
    Point& operator=(const Point&) = default;

    CString name;
    double x = 0.0;          // image column, or ground X
    double y = 0.0;          // image row, or ground Y
    double z = 0.0;          // ground height
    int attribute = 0;       // point kind
    double score = 0.0;      // correlation of a least-squares match
    int degree = 0;          // number of images that see the point
    CString text1, text2, text3, text4, text5;
    int number1 = 0;
    double number2 = 0.0;
    int number3 = 0;
    CString text6;
    double leftX = 0.0, leftY = 0.0;     // position on the left image of a pair
    double rightX = 0.0, rightY = 0.0;   // position on the right image
    CString text7;
    int number4 = 0;
    CString text8, text9;
    double number5 = 0.0;
    int number6 = 0;
    double number7 = 0.0;
    CString text10;
    int number8 = 0;
    CString text11;
    int controlFlag = 0;     // control flag of a control point row
};
