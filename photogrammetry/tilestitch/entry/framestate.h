// State of the frame calls (ImageMosaic_Kernel, ImageMosaic_Lap), one set for
// the process, unlocked: one call at a time.
#pragma once

#include "tilestitch/MatchPipeline.h"
#include "tilestitch/Mosaic.h"
#include "tilestitch/Tilestitch.h"

namespace tilestitch {

struct FrameState
{
    int frameCounter = -1;
    int lastFrameResult = 0;
    int frameFailures = 0;
    std::vector<std::vector<uint8_t>> frameSlots = std::vector<std::vector<uint8_t>>(3);
    // windowImages: the frames of the window (name = frame number);
    // groundPositions: their UTM positions; imageTransforms: ground homographies.
    MatchWindow window;
    std::vector<ExtentRecord> lapExtent;
};

FrameState& Frames();

// The in-memory match step of frame a (0 first); fills correction for a > 2.
int Fun_KernelMatchNewImage(const CString& outputPath, const uint8_t* pixels, int bands, const FramePose& pose,
                            const FrameCamera& camera, int a, std::vector<double>& correction, int previousResult);

} // namespace tilestitch
