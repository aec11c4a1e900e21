// CPSPackaging: wraps H.264 access units into an MPEG-2 program stream (pack
// header, system header, program stream map, PES packets of 61440 bytes).
#pragma once

#include "streamclient/StreamclientExport.h"

#include <stdint.h>

class STREAMCLIENT_API CPSPackaging {
public:
    static constexpr int kPesPiece = 61440;

    CPSPackaging();
    virtual ~CPSPackaging();

    // Clocks and step back to 0.
    void reset();

    // Writes pack header, system header, stream map and the PES packets of
    // the unit to `out` (sized by requiredSize); returns the bytes written
    // (also in outLength), -1 when data or out is null. `step` is the unit's
    // duration in 90 kHz ticks.
    int packKeyFrame(const uint8_t* data, int length, uint8_t* out, int* outLength, int step);
    // The same with the pack header and PES packets only.
    int packFrame(const uint8_t* data, int length, uint8_t* out, int* outLength, int step);

    // Output size for a unit of `length` bytes, key frame headers included.
    static int requiredSize(int length);

private:
    int pack(const uint8_t* data, int length, uint8_t* out, int* outLength, int step, bool key);

    uint64_t m_scr = 0;
    uint64_t m_dts = 0;
    uint64_t m_pts = 0;
    int32_t m_step = 0;
};
