// The picture assembler from tables: the test plays the camera, answering
// each fetch with the slice asked for, cut into reads as a table row says.
// Announcements and slices are built by the simulated camera's own code
// (testing/simcamera), written apart from the station's.
#include "pictureassembler.h"
#include "simframe.h"
#include "simmedia.h"

#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray noise(int size, quint32 seed)
{
    QByteArray b(size, '\0');
    QRandomGenerator rng(seed);
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}

struct Camera
{
    QByteArray picture;
    int sliceSize = 4096;
    qint64 sizeDelta = 0;       // announced size = real size + delta
    qint64 frameCountDelta = 0; // announced frame count = real count + delta
    QByteArray before;          // in the read of the announcement, ahead of it
    QByteArray behind;          // in the read of the announcement, behind it
    int readSize = 0;           // 0: every frame in one read; else reads of this many bytes
    std::function<QByteArray(quint32)> beforeSlice; // bytes sent ahead of slice i

    QList<QByteArray> slices() const
    {
        QList<QByteArray> out;
        for (int at = 0; at < picture.size(); at += sliceSize)
            out << sim::buildMediaSlice(quint32(out.size() + 1), picture.mid(at, sliceSize));
        return out;
    }
};

// What came of one picture: the fetches in order and how it ended.
struct Outcome
{
    QList<quint32> fetches;
    QString end; // "done", "wait" (the assembler waits on) or the reason given up
    QByteArray picture;
};

Outcome run(const Camera& cam, PictureAssembler& a)
{
    const QList<QByteArray> slices = cam.slices();
    const QByteArray zero = sim::buildZeroFrame("SNTABLE0001", 5, quint32(cam.picture.size() + cam.sizeDelta),
                                                quint32(slices.size() + 1 + cam.frameCountDelta), "table.jpg");
    QList<QByteArray> reads;
    auto send = [&](const QByteArray& bytes) {
        for (int at = 0; at < bytes.size(); at += cam.readSize ? cam.readSize : bytes.size())
            reads << bytes.mid(at, cam.readSize ? cam.readSize : bytes.size());
    };
    send(cam.before + zero + cam.behind);
    Outcome out;
    while (!reads.isEmpty()) {
        a.append(reads.takeFirst());
        const PictureAssembler::Step s = a.pass(PictureAssembler::Form::Current);
        switch (s.kind) {
        case PictureAssembler::Step::Wait:
            break;
        case PictureAssembler::Step::Announced:
        case PictureAssembler::Step::Fetch:
            out.fetches << s.index;
            if (s.index >= 1 && int(s.index) <= slices.size())
                send((cam.beforeSlice ? cam.beforeSlice(s.index) : QByteArray()) + slices[int(s.index) - 1]);
            break;
        case PictureAssembler::Step::Done:
            out.end = "done";
            out.picture = s.picture;
            return out;
        case PictureAssembler::Step::Refused:
            out.end = "refused";
            return out;
        case PictureAssembler::Step::GiveUp:
            out.end = QString::fromLatin1(s.why);
            return out;
        }
    }
    out.end = "wait";
    return out;
}

QList<quint32> upTo(quint32 n)
{
    QList<quint32> l;
    for (quint32 i = 1; i <= n; ++i)
        l << i;
    return l;
}

} // namespace

TEST(PictureAssembler, PicturesComeWholeWhateverTheSlicing)
{
    // Bytes full of slice-index patterns and slice heads, as picture data may hold.
    QByteArray tricky;
    for (quint32 i = 0; i < 2000; ++i)
        tricky += QByteArray(1, char(0xAB)) + char(0) + char(i % 5) + QByteArray(3, '\0');
    const QByteArray junk = noise(3000, 7) + QByteArray::fromHex("AB00000000BA000000");

    struct Case
    {
        const char* name;
        Camera cam;
        int slices;
    };
    auto cam = [](QByteArray picture, int sliceSize, std::function<void(Camera&)> more = nullptr) {
        Camera c;
        c.picture = picture;
        c.sliceSize = sliceSize;
        if (more)
            more(c);
        return c;
    };
    const QList<Case> cases = {
        {"one slice", cam(noise(300, 1), 1 << 20), 1},
        {"many slices", cam(noise(200000, 2), 4096), 49},
        {"odd slice size", cam(noise(10000, 3), 333), 31},
        {"every frame in reads of 1000 bytes", cam(noise(50000, 4), 4096, [](Camera& c) { c.readSize = 1000; }), 13},
        {"byte by byte", cam(noise(1200, 5), 500, [](Camera& c) { c.readSize = 1; }), 3},
        {"junk before the announcement", cam(noise(20000, 6), 4096, [&](Camera& c) { c.before = junk; }), 5},
        {"bytes behind the announcement are dropped",
         cam(noise(2000, 8), 512, [](Camera& c) { c.behind = sim::buildMediaSlice(1, QByteArray(100, 'x')); }), 4},
        {"index patterns and heads inside the picture", cam(tricky, 1000), 12},
        {"the index pattern ahead of its slice, without a head",
         cam(noise(9000, 11), 2000, [](Camera& c) {
             c.beforeSlice = [](quint32 i) {
                 QByteArray b(3, '\x55');
                 sim::put32(b, i);
                 return b;
             };
         }), 5},
        {"the index pattern first in the read",
         cam(noise(9000, 12), 2000, [](Camera& c) {
             c.beforeSlice = [](quint32 i) {
                 QByteArray b;
                 sim::put32(b, i);
                 return b;
             };
         }), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureAssembler a;
        const Outcome o = run(c.cam, a);
        EXPECT_EQ(o.end, "done");
        EXPECT_TRUE(o.picture == c.cam.picture) << o.picture.size() << " bytes of " << c.cam.picture.size();
        EXPECT_EQ(o.fetches, upTo(quint32(c.slices)));
        EXPECT_FALSE(a.isActive());
        EXPECT_EQ(a.serialNumber(), "SNTABLE0001");
        EXPECT_EQ(a.pictureName(), "table.jpg");
        EXPECT_EQ(a.mediaSequence(), 5u);
        EXPECT_EQ(a.buffered(), 0);
    }
}

TEST(PictureAssembler, TransfersThatCannotCompleteEndOrWait)
{
    struct Case
    {
        const char* name;
        qint64 sizeDelta;
        qint64 frameCountDelta;
        QString end;
        QList<quint32> fetches; // of a picture of 10000 bytes in 3 slices
    };
    const QList<Case> cases = {
        // The socket's watchdog ends a transfer that waits for a slice that never comes.
        {"announced size too large: the slice past the list is asked for", 100, 0, "wait", {1, 2, 3, 4}},
        {"announced size too small", -100, 0, "slice longer than the rest of the announced picture", {1, 2, 3}},
        {"more slices than announced", 0, -1, "size does not match the announcement", {1, 2, 3}},
        {"fewer slices than announced", 0, 1, "wait", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam;
        cam.picture = noise(10000, 9);
        cam.sizeDelta = c.sizeDelta;
        cam.frameCountDelta = c.frameCountDelta;
        PictureAssembler a;
        const Outcome o = run(cam, a);
        EXPECT_EQ(o.end, c.end);
        EXPECT_EQ(o.fetches, c.fetches);
        EXPECT_TRUE(o.picture.isEmpty());
        EXPECT_TRUE(a.isActive()) << "the socket ends the transfer";
        a.abandon();
        EXPECT_FALSE(a.isActive());

        // The next picture is taken as usual.
        Camera next;
        next.picture = noise(5000, 10);
        EXPECT_EQ(run(next, a).end, "done");
    }
}

TEST(PictureAssembler, AnnouncementsThatCannotBeTakenAreRefused)
{
    struct Case
    {
        const char* name;
        quint32 size;
        quint32 frameCount;
    };
    const QList<Case> cases = {
        {"no frame at all", 1000, 0},
        {"only the zero frame", 1000, 1},
        {"empty picture", 0, 3},
        {"picture over the bound", quint32(PictureAssembler::kMaxBuffer) + 1, 3},
        {"absurd size", 0xFFFFFFFFu, 70000},
        {"more slices than bytes", 1000, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureAssembler a;
        a.append(sim::buildZeroFrame("SNREFUSE001", 3, c.size, c.frameCount, "refused.jpg"));
        EXPECT_EQ(a.pass(PictureAssembler::Form::Current).kind, PictureAssembler::Step::Refused);
        EXPECT_FALSE(a.isActive());
        EXPECT_EQ(a.pictureSize(), c.size);
        EXPECT_EQ(a.frameCount(), c.frameCount);
    }
    // The smallest picture that can be taken: one slice of one byte.
    PictureAssembler a;
    a.append(sim::buildZeroFrame("SNREFUSE001", 3, 1, 2, "one.jpg"));
    EXPECT_EQ(a.pass(PictureAssembler::Form::Current).kind, PictureAssembler::Step::Announced);
}

TEST(PictureAssembler, TheEarlierAnnouncementHasNoSerialNumber)
{
    PictureAssembler a;
    a.append(sim::buildZeroFrame("SNCURRENT01", 1, 10, 2, "first.jpg"));
    ASSERT_EQ(a.pass(PictureAssembler::Form::Current).kind, PictureAssembler::Step::Announced);
    a.abandon();
    // The earlier form is found only by its own pattern, and keeps the serial number read before.
    a.append(sim::buildZeroFrame("SNCURRENT01", 1, 10, 2, "current.jpg"));
    EXPECT_EQ(a.pass(PictureAssembler::Form::Earlier).kind, PictureAssembler::Step::Wait);
    a.abandon();
    a.append(sim::buildEarlierZeroFrame(4, 10, 2, "earlier.jpg"));
    const PictureAssembler::Step s = a.pass(PictureAssembler::Form::Earlier);
    EXPECT_EQ(s.kind, PictureAssembler::Step::Announced);
    EXPECT_EQ(a.pictureName(), "earlier.jpg");
    EXPECT_EQ(a.mediaSequence(), 4u);
    EXPECT_EQ(a.serialNumber(), "SNCURRENT01");
}
