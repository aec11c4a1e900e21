// RTP depacketising: unit boundaries by timestamp, every payload kind, the
// key test and hostile packets that must be dropped without reading past them.
#include "streamclient/CRtpDemuxer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a packet with the plain 12-byte header: version 2, no padding, extension or CSRC. The
// sequence number is 1 in each packet, so these tests tell packets apart by timestamp and arrival
// order alone.
Bytes rtp(uint32_t timestamp, const Bytes& payload, int payloadType = 96)
{
    Bytes p = {0x80, static_cast<uint8_t>(payloadType), 0, 1,
               static_cast<uint8_t>(timestamp >> 24), static_cast<uint8_t>(timestamp >> 16),
               static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp),
               0, 0, 0, 1};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// The -1 values show when parse() left an output unwritten, since the tests expect 0 or 1 for
// isKey and 0 or more for delta.
struct Result {
    bool done = false;
    Bytes unit;
    int isKey = -1;
    int delta = -1;
};

Result feed(CRtpDemuxer& d, const Bytes& packet)
{
    Result r;
    uint8_t* unit = nullptr;
    int length = 0;
    r.done = d.parse(packet.data(), static_cast<int>(packet.size()), &unit, &length, &r.isKey,
                     &r.delta, 96, 90000);
    // The bytes are copied here so that the result does not depend on the demuxer's memory in
    // later calls.
    if (r.done)
        r.unit.assign(unit, unit + length);
    return r;
}

// Feeds the packets of one frame (timestamp 1000) and closes it with a packet
// of timestamp 4600; returns what the demuxer handed out.
Result frameOf(const std::vector<Bytes>& payloads)
{
    CRtpDemuxer d;
    EXPECT_TRUE(d.open());
    for (const Bytes& p : payloads)
        EXPECT_FALSE(feed(d, rtp(1000, p)).done);
    // The closing packet belongs to the next unit, so its bytes must not appear in the result; the
    // step is 4600 - 1000 = 3600.
    return feed(d, rtp(4600, {0x41, 0x9A}));
}

// Annex B start code, expected before each NAL unit but not before the later fragments of one.
const Bytes kSC = {0, 0, 0, 1};

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(RtpDemuxer, HandsOutFrameWhenTheNextTimestampArrives)
{
    CRtpDemuxer d;
    ASSERT_TRUE(d.open());
    EXPECT_FALSE(feed(d, rtp(1000, {0x65, 1, 2, 3})).done);
    Result r = feed(d, rtp(4600, {0x41, 9}));
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.delta, 3600);
    EXPECT_EQ(r.unit, cat({kSC, {0x65, 1, 2, 3}}));
    // The low five bits of the first byte are the NAL type: 0x65 gives 5, an IDR slice, while 0x41
    // gives 1.
    EXPECT_EQ(r.isKey, 1);
    // A timestamp going backwards gives a step of 0.
    r = feed(d, rtp(100, {0x41, 7}));
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.delta, 0);
    EXPECT_EQ(r.isKey, 0);
    // Wrapping forward around 2^32 is a small positive step.
    CRtpDemuxer w;
    ASSERT_TRUE(w.open());
    feed(w, rtp(0xFFFFFF00u, {0x41, 1}));
    r = feed(w, rtp(0x100, {0x41, 2}));
    ASSERT_TRUE(r.done);
    // Unsigned 32-bit subtraction: 0x100 - 0xFFFFFF00 wraps to 0x200.
    EXPECT_EQ(r.delta, 0x200);
}

TEST(RtpDemuxer, AssemblesEveryPayloadKind)
{
    const Bytes sps = {0x67, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes pps = {0x68, 1, 2, 3};
    // For the fragment cases the NAL header is rebuilt from two bytes: the top three bits of 0x7C
    // (0x60) and the low five of 0x85 (5) make 0x65. In 0x85 the high bit marks the start, in 0x45
    // the next bit marks the end. STAP-A entries carry a two-byte big-endian size, so {0, 40}
    // claims 40 bytes where 4 remain. A unit to which nothing was written is still handed out,
    // empty and not key.
    struct Case {
        const char* name;
        std::vector<Bytes> payloads;
        Bytes unit;
        int isKey;
    } cases[] = {
        {"stap-a sps pps", {cat({{24, 0, 10}, sps, {0, 4}, pps})}, cat({kSC, sps, kSC, pps}), 1},
        {"stap-a size past end stops the walk", {cat({{24, 0, 10}, sps, {0, 40}, pps})},
         cat({kSC, sps}), 1},
        {"fu-a in arrival order",
         {{0x7C, 0x85, 1, 2}, {0x7C, 0x05, 3, 4}, {0x7C, 0x45, 5}},
         cat({kSC, {0x65, 1, 2, 3, 4, 5}}), 1},
        {"fu-a out of order joined as they came",
         {{0x7C, 0x85, 1, 2}, {0x7C, 0x45, 5}, {0x7C, 0x05, 3, 4}},
         cat({kSC, {0x65, 1, 2, 5, 3, 4}}), 1},
        {"fu-b skips the order number", {{0x7D, 0x81, 0, 7, 1, 2}}, cat({kSC, {0x61, 1, 2}}), 0},
        {"aud and sei before idr is key", {{0x09, 0x10}, {0x06, 5, 1}, {0x65, 8, 8}},
         cat({kSC, {0x09, 0x10}, kSC, {0x06, 5, 1}, kSC, {0x65, 8, 8}}), 1},
        {"non-idr slice", {{0x41, 1, 2}}, cat({kSC, {0x41, 1, 2}}), 0},
        {"unused kinds write nothing", {{25, 1, 2}, {26, 1}, {27, 1}, {30, 1}, {31, 1}}, {}, 0},
        {"short fu-a dropped", {{0x7C}, {0x41, 3}}, cat({kSC, {0x41, 3}}), 0},
    };
    for (const Case& c : cases) {
        Result r = frameOf(c.payloads);
        ASSERT_TRUE(r.done) << c.name;
        EXPECT_EQ(r.unit, c.unit) << c.name;
        EXPECT_EQ(r.isKey, c.isKey) << c.name;
        EXPECT_EQ(r.delta, 3600) << c.name;
    }
}

TEST(RtpDemuxer, DropsPacketsThatDoNotHoldTheirHeader)
{
    CRtpDemuxer d;
    ASSERT_TRUE(d.open());
    feed(d, rtp(1000, {0x41, 1}));
    std::vector<Bytes> bad;
    bad.push_back(Bytes(11, 0x80));                   // shorter than the fixed header
    Bytes csrc = rtp(1000, {0x41, 2});
    // 15 CSRCs need 60 bytes after the fixed header, but only 2 follow.
    csrc[0] = 0x8F;                                    // 15 CSRCs claimed, none there
    bad.push_back(csrc);
    Bytes ext = rtp(1000, {0x41});
    ext[0] = 0x90;                                     // extension without its head
    bad.push_back(ext);
    // The length 0xFFFF counts 32-bit words, which is 262140 bytes.
    Bytes ext2 = rtp(1000, {0xBE, 0xDE, 0xFF, 0xFF, 0x41});
    ext2[0] = 0x90;                                    // extension longer than the packet
    bad.push_back(ext2);
    Bytes pad = rtp(1000, {0x41, 5, 200});
    pad[0] = 0xA0;                                     // padding longer than the payload
    bad.push_back(pad);
    // Its new timestamp would close the open unit if the payload type were not checked first.
    bad.push_back(rtp(9999, {0x41, 6}, 97));           // another payload type
    for (const Bytes& p : bad)
        EXPECT_FALSE(feed(d, p).done);

    // The bad packets with timestamp 1000 would join the open unit silently, so only its final
    // content proves that they were dropped.
    Result r = feed(d, rtp(4600, {0x41, 9}));
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.unit, cat({kSC, {0x41, 1}})) << "nothing of the bad packets was used";

    uint8_t* unit;
    int length, key, delta;
    EXPECT_FALSE(d.parse(nullptr, 20, &unit, &length, &key, &delta, 96, 90000));
    CRtpDemuxer closed; // never opened
    const Bytes ok = rtp(1, {0x41});
    EXPECT_FALSE(closed.parse(ok.data(), int(ok.size()), &unit, &length, &key, &delta, 96, 90000));
}

TEST(RtpDemuxer, PaddingAndExtensionAreSkipped)
{
    // Payload starts at 12 + 4 + 4 + 4 = 24. The last byte, 3, counts itself as padding, so of 30
    // bytes the payload ends at 27 and 3 remain.
    Bytes p = {0xB1, 96, 0, 1, 0, 0, 0x03, 0xE8, 0, 0, 0, 1, // P, X, one CSRC
               9, 9, 9, 9,                                   // CSRC
               0xBE, 0xDE, 0, 1, 7, 7, 7, 7,                 // extension of one word
               0x41, 1, 2, 0, 0, 3};                          // payload, 3 bytes padding
    CRtpDemuxer d;
    ASSERT_TRUE(d.open());
    feed(d, p);
    Result r = feed(d, rtp(4600, {0x41}));
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.unit, cat({kSC, {0x41, 1, 2}}));
}

TEST(RtpDemuxer, UnitLargerThanTheFrameBufferIsRefusedWhole)
{
    CRtpDemuxer d;
    ASSERT_TRUE(d.open());
    // 2097 packets of 1400 payload bytes: about 2.9 MB, fits.
    Bytes payload(1400, 0x55);
    payload[0] = 0x41;
    // The 50 extra packets share the timestamp, so they reach the limit within one unit.
    for (int i = 0; i < CRtpDemuxer::kMaxPacketsPerUnit + 50; ++i)
        feed(d, rtp(1000, payload));
    Result r = feed(d, rtp(2000, {0x41}));
    ASSERT_TRUE(r.done);
    // Each packet adds its 1400 payload bytes and a 4-byte start code.
    EXPECT_EQ(r.unit.size(), size_t(CRtpDemuxer::kMaxPacketsPerUnit) * 1404)
        << "packets beyond the assembly limit are not used";
    // Big packets that together exceed 3 MB.
    Bytes big(60000, 0x55);
    big[0] = 0x41;
    // These join the unit that the packet of timestamp 2000 opened above; 60 times 60004 bytes is
    // about 3.6 MB.
    for (int i = 0; i < 60; ++i)
        feed(d, rtp(2000, big));
    // The oversized unit yields no result, yet this packet must still open the next unit, which
    // timestamp 4000 then closes.
    EXPECT_FALSE(feed(d, rtp(3000, {0x41})).done);
    r = feed(d, rtp(4000, {0x41}));
    ASSERT_TRUE(r.done) << "the stream goes on after a refused unit";
    EXPECT_EQ(r.unit, cat({kSC, {0x41}}));
}
