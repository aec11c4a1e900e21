/*
 * Scans bytes for start codes and groups the NAL units behind them into frames. feed passes each
 * unit's type and offset to onNal, which ends the pending frame there, and finish ends the last
 * one. State carries over between calls, so pieces must come in file order.
 */
#include "H264Index.h"

namespace {
enum NalKind { kSlice = 1, kIdr = 5, kSps = 7, kPps = 8 };
}

void H264Index::onNal(int kind, int64_t offset, std::vector<Frame>& out)
{
    // With SPS at 0, PPS at 20, IDR at 30 and a slice at 900, the first frame is {0, 900, key}:
    // the parameter sets belong to it.
    if (m_pending) {
        if (m_sequenceSeen)
            out.push_back({m_frameStart, offset - m_frameStart, m_pendingKey});
        m_frameStart = offset;
        m_pending = false;
    }
    if (kind == kSlice || kind == kIdr) {
        m_pending = true;
        m_pendingKey = kind == kIdr;
        if (kind == kIdr && !m_sequenceSeen) {
            m_recent.push_back(kIdr);
            m_sequenceSeen = m_recent == std::vector<int>{kSps, kPps, kIdr};
            m_recent.clear();
        }
    } else if (kind == kSps) {
        m_recent.assign(1, kSps);
    } else if (kind == kPps) {
        m_recent.push_back(kPps);
    }
}

void H264Index::feed(const uint8_t* data, size_t size, std::vector<Frame>& out)
{
    for (size_t i = 0; i < size; ++i, ++m_position) {
        const uint8_t b = data[i];
        if (m_headerNext) {
            m_headerNext = false;
            onNal(b & 0x1f, m_codeStart, out);
        }
        if (b == 1 && m_zeros >= 2) {
            m_codeStart = m_position - (m_zeros >= 3 ? 3 : 2);
            m_headerNext = true;
        }
        m_zeros = b == 0 ? m_zeros + 1 : 0;
    }
}

void H264Index::finish(std::vector<Frame>& out)
{
    if (m_pending && m_sequenceSeen)
        out.push_back({m_frameStart, m_position - m_frameStart, m_pendingKey});
    m_pending = false;
}
