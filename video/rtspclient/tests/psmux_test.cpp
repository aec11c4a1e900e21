// Program stream packing: header layout, PES cutting and time stamps.
#include "streamclient/CPSPackaging.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint64_t readTimestamp(const uint8_t* p)
{
    return (uint64_t((p[0] >> 1) & 0x07) << 30) | (uint64_t(p[1]) << 22)
           | (uint64_t(p[2] >> 1) << 15) | (uint64_t(p[3]) << 7) | (p[4] >> 1);
}

uint64_t readScr(const uint8_t* p)
{
    return (uint64_t((p[4] >> 3) & 0x07) << 30) | (uint64_t(p[4] & 0x03) << 28)
           | (uint64_t(p[5]) << 20) | (uint64_t(p[6] >> 3) << 15) | (uint64_t(p[6] & 0x03) << 13)
           | (uint64_t(p[7]) << 5) | (p[8] >> 3);
}

} // namespace

TEST(PSPackaging, KeyFrameCarriesAllHeadersAndCutsPes)
{
    CPSPackaging ps;
    ps.reset();
    std::vector<uint8_t> unit(61441);
    for (size_t i = 0; i < unit.size(); ++i)
        unit[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> out(CPSPackaging::requiredSize(int(unit.size())));
    int outLength = 0;
    const int n = ps.packKeyFrame(unit.data(), int(unit.size()), out.data(), &outLength, 3600);
    ASSERT_EQ(n, 14 + 18 + 30 + 19 + 61440 + 19 + 1);
    EXPECT_EQ(outLength, n);
    EXPECT_EQ(n, static_cast<int>(out.size()));

    const uint8_t packStart[] = {0, 0, 1, 0xBA};
    EXPECT_EQ(0, memcmp(out.data(), packStart, 4));
    EXPECT_EQ(readScr(out.data()), 0u);
    EXPECT_EQ(out[9], 0x01);
    EXPECT_EQ(out[13], 0xF8);
    const uint8_t sys[] = {0, 0, 1, 0xBB, 0, 0x0C};
    EXPECT_EQ(0, memcmp(out.data() + 14, sys, sizeof sys));
    const uint8_t map[] = {0, 0, 1, 0xBC, 0, 0x18};
    EXPECT_EQ(0, memcmp(out.data() + 32, map, sizeof map));
    EXPECT_EQ(out[32 + 26], 0x23);

    const uint8_t* pes1 = out.data() + 62;
    const uint8_t* pes2 = pes1 + 19 + 61440;
    for (const uint8_t* pes : {pes1, pes2}) {
        EXPECT_EQ(pes[3], 0xE0);
        EXPECT_EQ(pes[6], 0x88);
        EXPECT_EQ(pes[7], 0xC0);
        EXPECT_EQ(pes[8], 0x0A);
        EXPECT_EQ(pes[9] >> 4, 0x3);
        EXPECT_EQ(pes[14] >> 4, 0x1);
        EXPECT_EQ(readTimestamp(pes + 9), 3600u);
        EXPECT_EQ(readTimestamp(pes + 14), 3600u);
    }
    EXPECT_EQ((pes1[4] << 8) | pes1[5], 61440 + 13);
    EXPECT_EQ((pes2[4] << 8) | pes2[5], 1 + 13);
    EXPECT_EQ(0, memcmp(pes1 + 19, unit.data(), 61440));
    EXPECT_EQ(pes2[19], unit[61440]);
}

TEST(PSPackaging, PlainFramesAdvanceTheClocks)
{
    CPSPackaging ps;
    ps.reset();
    std::vector<uint8_t> unit(100, 0x41), out(CPSPackaging::requiredSize(100));
    int len = 0;
    ASSERT_EQ(ps.packKeyFrame(unit.data(), 100, out.data(), &len, 3600), 62 + 19 + 100);
    ASSERT_EQ(ps.packFrame(unit.data(), 100, out.data(), &len, 3000), 14 + 19 + 100);
    EXPECT_EQ(readScr(out.data()), 3600u) << "SCR is the time stamp before this unit's step";
    EXPECT_EQ(readTimestamp(out.data() + 14 + 9), 6600u);
    // A unit of exactly one piece is one PES packet.
    std::vector<uint8_t> piece(CPSPackaging::kPesPiece, 1), big(CPSPackaging::requiredSize(CPSPackaging::kPesPiece));
    EXPECT_EQ(ps.packFrame(piece.data(), int(piece.size()), big.data(), &len, 1),
              14 + 19 + CPSPackaging::kPesPiece);
    EXPECT_EQ(ps.packFrame(nullptr, 10, big.data(), &len, 1), -1);
    EXPECT_EQ(ps.packFrame(piece.data(), 10, nullptr, &len, 1), -1);
    ps.reset();
    ASSERT_GT(ps.packFrame(unit.data(), 100, out.data(), &len, 3600), 0);
    EXPECT_EQ(readScr(out.data()), 0u);
}
