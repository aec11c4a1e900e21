// CCorrePhoto: prepares the photos of a project before strip matching:
// lens distortion correction, 8-bit copies, turns by strip and reduced
// (pyramid) copies. Runs report on the host's progress bar and status line
// and tell failed images in one message at the end.
#pragma once

#include "fastpair/ImageRead.h"

#include <memory>
#include <mutex>

class FASTPAIR_EXPORT CCorrePhoto
{
public:
    CCorrePhoto();
    CCorrePhoto& operator=(const CCorrePhoto& other);
    ~CCorrePhoto();

    // Lens distortion correction of every image of the run.
    bool CorrectAllIMagesOMP(ProcessInput_RotPy* run);
    // One image, inverse (DU) or forward (UD) direction; true when written.
    bool CorrectionDU(CImageReadPyramid* reader, unsigned char* output, ProcessInput_RotPy* run, int index);
    bool CorrectionUD(CImageReadPyramid* reader, unsigned char* output, ProcessInput_RotPy* run, int index);

    // Distorted position of an ideal one (relative to the principal point).
    bool CorrectionDU_ImgPointPixel(double& x, double& y);
    // Inverse resampling of the reader's whole image, one member per mode.
    bool CorrectionDU_ImgPoint_DeletePriprs(CImageReadPyramid* reader, unsigned char* output);
    bool CorrectionDU_ImgPoint_NODELPriprs(CImageReadPyramid* reader, unsigned char* output);
    bool CorrectionDU_ImgPixel_DELGCPLButton(CImageReadPyramid* reader, unsigned char* output);
    bool CorrectionDU_ImgPixel_NODELGCPLButton(CImageReadPyramid* reader, unsigned char* output);
    bool CorrectionDU_ImgPixel_DELGCPLTOP(CImageReadPyramid* reader, unsigned char* output);
    bool CorrectionDU_ImgPixel_NODELGCPLTOP(CImageReadPyramid* reader, unsigned char* output);
    bool CorrectionDU_ImgPixel_DELGCPCENTRE(CImageReadPyramid* reader, unsigned char* output);
    bool CorrectionDU_ImgPixel_NODELGCPCENTRE(CImageReadPyramid* reader, unsigned char* output);

    // Preparation runs.
    bool ConvertImageBits(ProcessInput_RotPy* run);
    bool RotateAllImages(ProcessInput_RotPy* run, std::vector<RotAngle>& rotations, double& width, double& height);
    bool CreatePyramidImages(ProcessInput_RotPy* run, CString ignored, CString folder, std::vector<CString>& names,
                             int batchSize, int width, int height, int bands);
    bool CreatePyramidImages_Zoom(ProcessInput_RotPy* run, CString folder, int batchSize, int width, int height,
                                  int bands, int factor);

    // The lens parameter set: principal point, radial terms k0..k7 of
    // D(r) = sum kn r^n, decentring P1, P2, affinity b1, shear b2, pixel size.
    double x0 = 0, y0 = 0;
    double k0 = 0, k1 = 0, k2 = 0, k3 = 0, k4 = 0, k5 = 0, k6 = 0, k7 = 0;
    double P1 = 0, P2 = 0, b1 = 0, b2 = 0;
    double psx = 0, psy = 0;
    std::shared_ptr<std::mutex> lock;   // the writer lock, shared by copies
};
