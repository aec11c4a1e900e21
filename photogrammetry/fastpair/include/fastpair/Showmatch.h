// CShowmatch: corresponding points of an image pair for host programs.
// Every member prepares both images (orientation, 3 x 3 Gaussian smoothing,
// Wallis enhancement with blocks of 71 every 20 pixels, deviation 55,
// contrast 0.75), detects features (SURF or the CPU SIFT of CpuSift.h),
// matches them and leaves parallel point lists: entry k of the image-1
// list and entry k of the image-2 list are one pair, x the column and y the
// row from the top-left pixel of the frame each member names.
//
// The members without output lists write m_vecPts1 and m_vecPts2 (the
// Hdn members and mulmatch_fullImage replace them, mulmatch_ImageAll and
// mulmatch_HalfImage append); the mulmatch_GetPoint_ members append to the
// caller's lists and leave the object's alone. CvPoint2D64f is OpenCV's
// record of two doubles (opencv2/core/types_c.h). Calls on one object must
// not overlap.
#pragma once

#include "fastpair/Records.h"

#include <vector>

struct CvPoint2D64f;
class GDALDataset;

class FASTPAIR_EXPORT CShowmatch
{
public:
    CShowmatch();
    CShowmatch(const CShowmatch& other);
    CShowmatch& operator=(const CShowmatch& other);
    ~CShowmatch();

    // SURF on two caller buffers of width x height grey pixels (rows padded
    // to 4 bytes, top row first), nearest descriptors, and the inliers of a
    // RANSAC fundamental matrix (3 px, 0.99). The buffers come back smoothed
    // and enhanced. Fewer than 8 matches give no pairs.
    void mulmatch_fullImage_Hdn_Rot(unsigned char* image1, unsigned char* image2, int width, int height);
    // The same; the third and fourth arguments are not used.
    void mulmatch_fullImage_Hdn(unsigned char* image1, unsigned char* image2, int, int, int width, int height);
    // The same on two whole images, each turned by its angle (0, 90, 180 or
    // 270), then duplicate image-1 points and pairs whose image-1 point lies
    // above its image-2 point dropped; four pairs or more are appended. An
    // image that cannot be read (another angle or band count) matches
    // nothing; a quarter turn without memory changes nothing.
    void mulmatch_ImageAll(GDALDataset* image1, GDALDataset* image2, int angle1, int angle2);

    // CPU SIFT with two-way ratio matching on two whole images turned by one
    // angle (image 2 read with the size of image 1; an image 2 of another
    // size matches nothing). Keeps pairs in the overlap band: image-1 points
    // in the right (overlap + 20) %, image-2 points in the left, rows at most
    // half the height apart. Replaces the object's lists.
    void mulmatch_fullImage(GDALDataset* image1, GDALDataset* image2, int overlap, int, int angle);
    // CPU SIFT on the facing colour halves of two three-band images (lower
    // half of image 1, upper half of image 2 in their turned frames),
    // duplicates and row order filtered; four pairs or more are appended.
    // When either half gives no feature (or cannot be read) the object's
    // lists are cleared.
    void mulmatch_HalfImage(GDALDataset* image1, GDALDataset* image2, int angle1, int angle2);

    // CPU SIFT on windows of two caller buffers (bytesPerPixel bytes a
    // pixel, `width` pixels a row, rows padded to 4 bytes); points in the
    // buffers' frames; three pairs or more are appended to the caller's
    // lists. _Orignal drops pairs whose image-1 point lies above its image-2
    // point, _InStrip drops duplicate image-1 points instead. The 7th, 8th,
    // 12th and 14th arguments are not used. A null buffer, or a window not
    // within its buffer's row, changes nothing.
    void mulmatch_GetPoint_Orignal(unsigned char* image1, unsigned char* image2, std::vector<CvPoint2D64f>& points1,
                                   std::vector<CvPoint2D64f>& points2, LOCAL_SIZE window1, LOCAL_SIZE window2, int,
                                   int, unsigned int bytesPerPixel1, unsigned int bytesPerPixel2, int width1, int,
                                   int width2, int);
    void mulmatch_GetPoint_InStrip(unsigned char* image1, unsigned char* image2, std::vector<CvPoint2D64f>& points1,
                                   std::vector<CvPoint2D64f>& points2, LOCAL_SIZE window1, LOCAL_SIZE window2, int,
                                   int, unsigned int bytesPerPixel1, unsigned int bytesPerPixel2, int width1, int,
                                   int width2, int);
    // CPU SIFT on two image files loaded as grey; three pairs or more are
    // appended. A file that cannot be loaded shows "<path>影像打开失败".
    void mulmatch_GetPoint_InStripAll(CString path1, CString path2, std::vector<CvPoint2D64f>& points1,
                                      std::vector<CvPoint2D64f>& points2);

    long long m_llValue = 0;        // carried with the object, not used
    double m_dValues[6] = {};       // carried with the object, not used
    std::vector<CvPoint2D64f> m_vecPts1;
    std::vector<CvPoint2D64f> m_vecPts2;
    std::vector<CString> m_vecNames1;   // not filled
    std::vector<CString> m_vecNames2;   // not filled
    std::vector<CvPoint2D64f> m_vecPts3;   // not filled
    std::vector<CvPoint2D64f> m_vecPts4;   // not filled
};
