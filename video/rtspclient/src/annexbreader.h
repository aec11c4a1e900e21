// The NAL unit reader of H.264 Annex-B files (the push sender's file): units
// are separated by start codes 00 00 01 or 00 00 00 01.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace streamclient {

struct AnnexbUnit {
    int startCodeLength = 0;
    int length = 0; // bytes of the unit in buf (start code removed)
    int forbidden = 0;
    int referenceLevel = 0;
    int type = 0;
    std::vector<uint8_t> buf; // sized by the caller (at least 4): the largest unit taken
};

// Reads the unit at the file's position into `unit` and leaves the file at
// the next start code. Returns the bytes taken from the file (start code and
// unit); 0 at the end, on a read failure or when `stop` is set; -1 when the
// file is not at a start code or the unit does not fit unit.buf.
int readAnnexbUnit(FILE* file, AnnexbUnit& unit, const std::atomic<bool>* stop);

} // namespace streamclient
