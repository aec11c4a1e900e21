/*
 * Checks the station's frame codec against known table and check values and against the simulated
 * camera's separate checksum code, then two static payload helpers of CTcpSocket and the loading
 * of the seed. The codec tests pass their seed to the constructor, so they do not depend on the
 * process-wide one. Only the last test changes that shared seed, and it puts the default back when
 * done.
 */
#include "ctcpsocket.h"
#include "skylooklink/framecodec.h"
#include "skylooklink/linkconfig.h"
#include "simframe.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// In a reflected table, entry 1 is not the polynomial itself; tables built most significant bit
// first would hold 0x8005 and 0x04C11DB7 there.
TEST(FrameCodec, TablesAreTheStandardReflectedOnes)
{
    EXPECT_EQ(FrameCodec::crc16Table()[1], 0xC0C1);
    EXPECT_EQ(FrameCodec::crc16Table()[255], 0x4040);
    EXPECT_EQ(FrameCodec::crc32Table()[1], 0x77073096u);
    EXPECT_EQ(FrameCodec::crc32Table()[255], 0x2D02EF8Du);
}

TEST(FrameCodec, ChecksumsStartFromTheSeedWithoutFinalXor)
{
    // With seed 0xFFFF the CRC-16 is CRC-16/MODBUS: "123456789" gives 0x4B37.
    FrameCodec modbus(0xFFFF);
    EXPECT_EQ(modbus.crc16("123456789", 9), 0x4B37);
    // The CRC-32 register starts at 0x0000FFFF and is not inverted at the end.
    for (quint16 seed : {quint16(0), quint16(0xFFFF), quint16(0x1D0F)}) {
        // The usual CRC-32 check value cannot serve here, as that variant starts at 0xFFFFFFFF and
        // inverts the result. Agreement with the simulator over three seeds takes its place.
        FrameCodec c(seed);
        const QByteArray data("camera frame check");
        EXPECT_EQ(c.crc32(data.constData(), data.size()), sim::crc32(seed, data)) << seed;
        EXPECT_EQ(c.crc16(data.constData(), data.size()), sim::crc16(seed, data)) << seed;
    }
}

TEST(FrameCodec, FrameLayout)
{
    const quint16 seed = 0x1D0F;
    FrameCodec c(seed);
    struct Case { int payload; int total; quint8 lo; };
    // The total is the payload plus 15 bytes of overhead: 36 + 15 = 51, or 0x33. All three totals
    // stay below 256, so the high length byte is 0.
    for (const Case& k : {Case{0, 15, 0x0F}, Case{20, 35, 0x23}, Case{36, 51, 0x33}}) {
        const QByteArray payload(k.payload, char(0x5C));
        const QByteArray f = c.build(7, 0x24, payload);
        // Stops on a wrong size, because the lines below index fixed positions.
        ASSERT_EQ(f.size(), k.total);
        EXPECT_EQ(quint8(f[0]), 0xAA);
        EXPECT_EQ(quint8(f[1]), k.lo);
        EXPECT_EQ(quint8(f[2]), 0x00);
        EXPECT_EQ(quint8(f[3]), 7);
        EXPECT_EQ(quint8(f[4]), 0x02);
        EXPECT_EQ(quint8(f[5]), 0x00);
        EXPECT_EQ(quint8(f[6]), 0x24);
        EXPECT_EQ(f.mid(7, 2), QByteArray(2, '\0'));
        EXPECT_EQ(le::u16(f, 9), sim::crc16(seed, f.left(9)));
        EXPECT_EQ(f.mid(11, k.payload), payload);
        EXPECT_EQ(le::u32(f, k.total - 4), sim::crc32(seed, f.left(k.total - 4)));
        EXPECT_EQ(c.check(quint16(k.total), f), 0);
    }
}

TEST(FrameCodec, OnlyTheFrameCheckDecides)
{
    FrameCodec c(0x1D0F);
    QByteArray f = c.build(1, 0x95, QByteArray(1, '\x01'));
    QByteArray badHeader = f;
    // Flips the low byte of the stored CRC-16 and leaves the CRC-32 as it was, so the latter no
    // longer matches.
    badHeader[9] = char(badHeader[9] ^ 0xFF);
    EXPECT_EQ(c.check(16, badHeader), -1) << "header check is covered by the frame check";
    // Recompute the frame check over the wrong header: accepted.
    QByteArray rechecked = badHeader.left(12);
    // Twelve bytes are the 11-byte header and one payload byte; with the four appended here the
    // frame is 16 long again.
    le::putU32(rechecked, c.crc32(rechecked.constData(), 12));
    // Passing with a wrong CRC-16 shows that check() looks at the CRC-32 alone.
    EXPECT_EQ(c.check(16, rechecked), 0);
    EXPECT_EQ(c.check(16, sim::breakCrc(f)), -1);
    EXPECT_EQ(c.check(16, f.left(15)), -1) << "a short frame never passes";
    EXPECT_EQ(FrameCodec(0x0000).check(16, f), -1) << "another seed does not match";
}

TEST(FrameCodec, SequenceSkips255)
{
    EXPECT_EQ(FrameCodec::nextSequence(1), 2);
    EXPECT_EQ(FrameCodec::nextSequence(253), 254);
    EXPECT_EQ(FrameCodec::nextSequence(254), 0);
    EXPECT_EQ(FrameCodec::nextSequence(0), 1);
}

TEST(FrameCodec, HexText)
{
    EXPECT_EQ(FrameCodec::toHexText(QByteArray::fromHex("AA1000")), QStringLiteral("0xAA,0x10,0x00"));
    EXPECT_EQ(FrameCodec::toHexText(QByteArray()), QString());
}

TEST(CameraCommands, TimeCorrectionPayload)
{
    // The payload is six 16-bit numbers from year to second, so 2024, or 0x07E8, is sent as E8 07.
    const QByteArray p = CTcpSocket::timeCorrectionPayload(
        QDateTime(QDate(2024, 5, 23), QTime(10, 29, 38)));
    ASSERT_EQ(p.size(), 12);
    const int expect[] = {2024, 5, 23, 10, 29, 38};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(le::u16(p, 2 * i), expect[i]) << i;
}

TEST(CameraCommands, DottedQuadAcceptsOnlyIPv4)
{
    struct Case { const char* text; bool ok; QByteArray bytes; };
    // Four parts must remain after empty ones are dropped, each from 0 to 255. A sign or a
    // trailing space is refused, though a lenient number parser might take it.
    const Case cases[] = {
        {"192.168.1.20", true, QByteArray::fromHex("C0A80114")},
        {"10..0.1.2", true, QByteArray::fromHex("0A000102")}, // empty parts are dropped
        {"0.0.0.0", true, QByteArray::fromHex("00000000")},
        {"192.168.1", false, {}},
        {"1.2.3.4.5", false, {}},
        {"256.1.1.1", false, {}},
        {"a.b.c.d", false, {}},
        {"1.2.3.-4", false, {}},
        {"1.2.3.4 ", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        QByteArray out;
        EXPECT_EQ(CTcpSocket::dottedQuad(QString::fromLatin1(c.text), &out), c.ok) << c.text;
        // The output is compared only on success; its content after a refusal is left open.
        if (c.ok)
            EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(LinkConfig, SeedComesFromTheSettings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.dll");
    {
        // The inner scope destroys the writer, which flushes the value to the file before the next
        // QSettings opens the same path.
        QSettings s(path, QSettings::IniFormat);
        s.setValue("LINK_CONFIG/crcSeed", "0x1D0F");
    }
    QSettings s(path, QSettings::IniFormat);
    ASSERT_TRUE(LinkConfig::load(s));
    // load() also returns true when the key is absent, so only the seed itself proves the value
    // was read.
    EXPECT_EQ(LinkConfig::crcSeed(), 0x1D0F);
    // 70000 parses as a number but exceeds 65535, so this reaches the range check and not the
    // parse failure.
    s.setValue("LINK_CONFIG/crcSeed", "70000");
    EXPECT_FALSE(LinkConfig::load(s));
    EXPECT_EQ(LinkConfig::crcSeed(), 0x1D0F) << "a bad value keeps the seed";
    LinkConfig::setCrcSeed(LinkConfig::kDefaultCrcSeed);
}
