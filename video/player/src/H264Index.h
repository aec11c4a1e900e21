// H264Index: finds the frames of a raw H.264 file (Annex-B) from its bytes,
// fed in pieces of any size. A frame runs from the start code of a slice
// (or of the parameter sets before it) to the next start code that is not a
// slice's continuation; frames count only once SPS, PPS and an IDR slice have
// come in that order. No file, no threads: the file player's indexer feeds it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <vector>

class H264Index {
public:
    struct Frame {
        int64_t start = 0; // file offsets: files beyond 2 GiB are fine
        int64_t length = 0;
        bool key = false;
    };

    // Scans the next bytes; the frames they complete are appended to `out`.
    void feed(const uint8_t* data, size_t size, std::vector<Frame>& out);
    // The stream has ended: the last frame, which ends with it, is appended.
    void finish(std::vector<Frame>& out);

private:
    void onNal(int kind, int64_t offset, std::vector<Frame>& out);

    // Start codes are found with a running count of zero bytes, so a code
    // split between two pieces is still seen.
    int m_zeros = 0;
    bool m_headerNext = false;
    int64_t m_codeStart = 0;
    int64_t m_position = 0;
    // Grouping NAL units into frames.
    bool m_pending = false, m_pendingKey = false, m_sequenceSeen = false;
    int64_t m_frameStart = 0;
    std::vector<int> m_recent;
};
