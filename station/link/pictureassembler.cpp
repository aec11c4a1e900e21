#include "pictureassembler.h"

#include "skylooklink/framecodec.h"

namespace {

const QByteArray kZeroFramePattern = QByteArray::fromHex("00000000BA000000");
constexpr int kZeroFrameSize = 186;
const QByteArray kEarlierZeroPattern = QByteArray::fromHex("00000000AE00");
constexpr int kEarlierZeroFrameSize = 174;

PictureAssembler::Step step(PictureAssembler::Step::Kind kind, quint32 index = 0, const char* why = nullptr)
{
    PictureAssembler::Step s;
    s.kind = kind;
    s.index = index;
    s.why = why;
    return s;
}

} // namespace

quint32 PictureAssembler::bytesToInt(const QByteArray& four)
{
    return four.size() < 4 ? 0 : le::u32(four, 0);
}

bool PictureAssembler::zeroFrameAnalyseForNew(const QByteArray& z)
{
    auto text = [&](int at, int len) {
        QByteArray t = z.mid(at, len);
        const int nul = t.indexOf('\0');
        if (nul >= 0)
            t.truncate(nul);
        return QString::fromUtf8(t);
    };
    m_mediaSn = text(1, 12);
    m_mediaSequence = quint8(z[13]);
    m_zeroIndex = le::u32(z, 14);
    m_pictureSize = le::u32(z, 26);
    m_frameCount = le::u32(z, 30);
    m_pictureName = text(34, 150);
    return announcementAcceptable();
}

bool PictureAssembler::zeroFrameAnalyse(const QByteArray& z)
{
    QByteArray name = z.mid(34, 140);
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    m_mediaSequence = quint8(z[13]);
    m_zeroIndex = le::u32(z, 14);
    m_pictureSize = le::u32(z, 26);
    m_frameCount = le::u32(z, 30);
    m_pictureName = QString::fromUtf8(name);
    return announcementAcceptable();
}

bool PictureAssembler::announcementAcceptable() const
{
    // Every slice holds at least one byte, so the count is bounded by the size.
    return m_frameCount >= 2 && m_pictureSize > 0 && m_pictureSize <= quint32(kMaxBuffer)
           && m_frameCount - 1 <= m_pictureSize;
}

void PictureAssembler::resetTransfer()
{
    m_transferActive = false;
    m_searchStart = 0;
    m_slicesReceived = 0;
    m_mediaBuffer.clear();
    m_pictureBuffer.clear();
}

PictureAssembler::Step PictureAssembler::pass(Form form)
{
    const bool earlierForm = form == Form::Earlier;
    QByteArray& b = m_mediaBuffer;
    if (!m_transferActive) {
        // The announcement: 186 bytes with 0xAB 14 bytes before the pattern,
        // or in the earlier form 174 bytes with 0xAB 2 bytes before its own.
        const QByteArray& pattern = earlierForm ? kEarlierZeroPattern : kZeroFramePattern;
        const int lead = earlierForm ? 2 : 14;
        const int size = earlierForm ? kEarlierZeroFrameSize : kZeroFrameSize;
        int p = b.indexOf(pattern, lead);
        while (p >= lead && quint8(b[p - lead]) != 0xAB)
            p = b.indexOf(pattern, p + 1);
        if (p < lead || b.size() < p - lead + size) {
            // Nothing before a zero frame is of use; keep only a possible partial one.
            if (b.size() > kZeroFrameSize * 4)
                b.remove(0, b.size() - kZeroFrameSize);
            return step(Step::Wait);
        }
        const QByteArray z = b.mid(p - lead, size);
        const bool accepted = earlierForm ? zeroFrameAnalyse(z) : zeroFrameAnalyseForNew(z);
        resetTransfer();
        if (!accepted)
            return step(Step::Refused);
        m_transferActive = true;
        return step(Step::Announced, 1);
    }

    // Slices are taken strictly in order, so the pattern searched for is the
    // index of the next one; no per-slice lists are kept, whatever the count.
    if (m_slicesReceived >= m_frameCount)
        return step(Step::GiveUp, 0, "more slices than announced");
    QByteArray pattern;
    le::putU32(pattern, m_slicesReceived + 1);
    int from = m_searchStart;
    int c = -1;
    for (;;) {
        c = b.indexOf(pattern, from);
        if (c < 0)
            return step(Step::Wait);
        if (c == 0) {
            from = m_searchStart = 2;
            continue;
        }
        if (c == 1) {
            if (quint8(b[0]) == 0xAB) {
                b.remove(0, 174);
                from = m_searchStart = 0;
            } else {
                from = m_searchStart = 3;
            }
            continue;
        }
        if (quint8(b[c - 2]) == 0xAB)
            break;
        // The index pattern also occurs inside picture bytes: look further on.
        from = c + 1;
    }
    if (b.size() <= c + 8)
        return step(Step::Wait);
    const quint32 len = le::u32(b, c + 4);
    // Known before the slice is buffered whole: it cannot fit the picture.
    if (len < 10 || len - 10 > m_pictureSize - quint32(m_pictureBuffer.size()))
        return step(Step::GiveUp, 0, "slice longer than the rest of the announced picture");
    if (qint64(c) - 2 + len > b.size())
        return step(Step::Wait);

    m_pictureBuffer.append(b.constData() + c + 8, int(len) - 10);
    ++m_slicesReceived;
    // The slice is copied out: drop it and whatever preceded it, so the
    // buffer never holds more than the slice in flight.
    b.remove(0, c - 2 + int(len));
    m_searchStart = 0;

    if (m_slicesReceived == m_frameCount - 1 && quint32(m_pictureBuffer.size()) == m_pictureSize) {
        Step done = step(Step::Done);
        done.picture = m_pictureBuffer;
        resetTransfer();
        return done;
    }
    if (m_slicesReceived >= m_frameCount) {
        // Even the one slice asked for past the announced count did not make
        // the size right: the pattern list is used up.
        return step(Step::GiveUp, 0, "size does not match the announcement");
    }
    return step(Step::Fetch, m_slicesReceived + 1);
}
