// The command-stream reader from tables: camera bytes in, in the reads they
// arrive in; reply maps out. Frames are built by the simulated camera's own
// codec (testing/simcamera), written apart from the station's.
#include "commandstreamreader.h"
#include "simframe.h"

#include <gtest/gtest.h>

namespace {

// Differs from the link's default of 0xFFFF, so a reader that ignored its constructor argument
// would reject these frames.
constexpr quint16 kSeed = 0x1D0F;

QByteArray frame(quint8 code, const QByteArray& payload) { return sim::buildFrame(kSeed, 9, 4, code, payload); }
QByteArray ack(quint8 code, quint8 value) { return frame(code, QByteArray(1, char(value))); }
QByteArray status(const QByteArray& sn, qint16 temperature = 36)
{
    // The last number has three different bytes, so a swapped byte order in the reader would show
    // up as another value.
    return sim::buildStatus(kSeed, 9, 4, sn, 1, temperature, 0x030201);
}

// A checked 16-byte frame whose code field is (code, 1, 0): no reply.
QByteArray oddCodeField(quint8 code)
{
    // The order matters: the CRC-16 covers the first nine bytes, then comes one payload byte, and
    // the CRC-32 covers those twelve. That makes 16 bytes, the 0x10 in the length field, so only
    // the code field is unusual.
    QByteArray f = QByteArray::fromHex("AA1000090204") + char(code) + QByteArray::fromHex("0100");
    sim::put16(f, sim::crc16(kSeed, f));
    f.append(char(1));
    sim::put32(f, sim::crc32(kSeed, f));
    return f;
}

// One line per output: what it is and the value that tells it apart.
QStringList lines(const QList<CommandStreamReader::Output>& outs)
{
    QStringList out;
    for (const CommandStreamReader::Output& o : outs) {
        const QVariantMap& m = o.map;
        const int flag = m.value("flag").toInt();
        switch (o.kind) {
        case CommandStreamReader::Output::Status:
            out << QStringLiteral("status %1").arg(m.value("sn").toString());
            break;
        case CommandStreamReader::Output::Typed:
            // Flag 0 marks the temperature report that a status frame yields besides its status
            // map; other typed maps are told apart by their flag, which is the code in decimal, as
            // 0x11 gives "typed 17".
            if (flag == 0)
                out << QStringLiteral("temperature %1").arg(m.value("temperature").toInt());
            else
                out << QStringLiteral("typed %1").arg(flag);
            break;
        case CommandStreamReader::Output::Passed:
            out << QStringLiteral("passed %1 data=%2").arg(flag).arg(m.value("data").toInt());
            break;
        case CommandStreamReader::Output::BadCheck:
            out << QStringLiteral("bad check");
            break;
        }
    }
    return out;
}

} // namespace

TEST(CommandStreamReader, FramesComeOutWhateverTheReadsAndTheJunk)
{
    const QByteArray sn = "SN000000001";
    const QByteArray one = status(sn);
    // The explicit length keeps the bytes after the embedded zero; 17 also counts the literal's
    // terminator. The 0xAA inside is a false head: 05 00 claims a length of 5, less than the 15
    // bytes a frame needs without payload.
    const QByteArray garbage("\x01\x02garbage\xAA\x05\x00junk", 17);
    // Every byte looks like a frame head, and two of them read as a length give 0xAAAA, or 43690,
    // so the reader keeps finding plausible starts. The noise that follows holds no head at all.
    const QByteArray flood(200 * 1024, char(0xAA));
    const QByteArray noise(100 * 1024, char(0x5A));

    struct Case
    {
        const char* name;
        QList<QByteArray> reads;
        QList<QStringList> after; // the outputs of each read
    };
    const QStringList statusOut = {"temperature 36", "status SN000000001"};
    // Codes are written in hex going in and in decimal coming out: 0x95 appears as 149. In the
    // false-head case, 23 00 claims 35 bytes; the head itself has seven, so it claims 28 more from
    // the status frame. The expected list there has the later ack ahead of the status outputs,
    // while frames that arrive together without such a head keep their stream order.
    const QList<Case> cases = {
        {"ten bytes wait, even the start of a frame", {one.left(10), one.mid(10)}, {{}, statusOut}},
        {"half a frame waits for the rest", {garbage + one.left(20), one.mid(20)}, {{}, statusOut}},
        {"a broken check drops the frame, the one behind comes out",
         {sim::breakCrc(one) + ack(0x95, 7)}, {{"bad check", "passed 149 data=7"}}},
        {"a checked frame of an unlisted code does not hold up the next",
         {frame(0x90, QByteArray(1, '\x01')) + ack(0x50, 1)}, {{"passed 80 data=1"}}},
        {"lengths no block takes for that code are dropped",
         {frame(0x77, QByteArray(20, '\x11')) + frame(0x05, QByteArray(12, '\0')) + ack(0x51, 1)},
         {{"passed 81 data=1"}}},
        {"a code field with a non-zero byte is no reply", {oddCodeField(0x20) + ack(0x23, 1)},
         {{"passed 35 data=1"}}},
        {"a false head whose length runs into the next frames",
         {QByteArray::fromHex("AA230001020304") + one + ack(0x20, 1)},
         {{"passed 32 data=1", "temperature 36", "status SN000000001"}}},
        {"frames that arrive together all come out of that read",
         {one + status(sn, -12) + ack(0x20, 1) + ack(0x20, 2) + ack(0x11, 1)},
         {{"temperature 36", "status SN000000001", "passed 32 data=1", "temperature -12",
           "status SN000000001", "passed 32 data=2", "typed 17"}}},
        {"a flood is bounded and followed by a working stream",
         {flood, noise, ack(0x24, 9)}, {{}, {}, {"passed 36 data=9"}}},
        {"the time-correction answer is taken without a report", {ack(0x43, 0) + ack(0x53, 1)},
         {{"passed 83 data=1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must stop the test here, because the loop below indexes both lists with the same i.
        ASSERT_EQ(c.reads.size(), c.after.size());
        // A new reader for each case keeps leftover bytes from reaching the next one; within a
        // case it lives across the reads, since a split frame needs the bytes already fed.
        CommandStreamReader reader(kSeed);
        for (int i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(lines(reader.feed(c.reads[i])), c.after[i]) << "read " << i;
            // Checked after each read, not just at the end, because a later read could shrink the
            // buffer again and hide an overrun.
            EXPECT_LE(reader.pending().size(), CommandStreamReader::kMaxReceiveBuffer) << "read " << i;
        }
    }
}

TEST(CommandStreamReader, MapsNameTheConnection)
{
    CommandStreamReader reader(kSeed);
    // Set before feeding, since the maps checked below carry this descriptor, address and port.
    reader.setPeer(41, "10.1.2.3", 6000);
    QByteArray work;
    // The payload is 4 + 4 + 12 = 20 bytes. The two numbers differ, so the paraOne of 1 expected
    // below cannot be the first one taken by mistake.
    sim::put32(work, 2);
    sim::put32(work, 1);
    work.append(12, '\0');
    const auto outs = reader.feed(status("SN000000002", -5) + frame(0x21, work));
    // Two outputs come from the status frame, temperature first, and one from the 0x21 frame. The
    // indexing below relies on this count.
    ASSERT_EQ(outs.size(), 3);
    const QVariantMap s = outs[1].map;
    EXPECT_EQ(s.value("descriptor").toLongLong(), 41);
    EXPECT_EQ(s.value("ip").toString(), "10.1.2.3");
    EXPECT_EQ(s.value("port").toInt(), 6000);
    EXPECT_EQ(s.value("type").toInt(), 4);
    EXPECT_EQ(s.value("tem").toInt(), -5);
    EXPECT_EQ(s.value("quality").toUInt(), 0x030201u);
    // Comparing the whole map also fails on an extra key: the temperature report carries no
    // address or port, unlike the other two.
    EXPECT_EQ(outs[0].map, QVariantMap({{"descriptor", qint64(41)}, {"flag", 0}, {"temperature", -5}}));
    EXPECT_EQ(outs[2].map.value("ip").toString(), "10.1.2.3");
    EXPECT_EQ(outs[2].map.value("paraOne").toInt(), 1);

    // A broken status frame names the serial number it claims, unchecked.
    QByteArray broken = sim::breakCrc(status("SN\x01" "00000003"));
    // The control byte 0x01 in the serial number comes back as a question mark, which keeps it out
    // of printed text.
    EXPECT_EQ(CommandStreamReader::claimedSerial(broken), "SN?00000003 (unchecked)");
    // An ack has no serial number to claim, so the result is empty.
    EXPECT_EQ(CommandStreamReader::claimedSerial(sim::breakCrc(ack(0x95, 1))), QString());
}
