// The camera link's media channel: PictureAssembler fed in pieces, as
// CTcpSocket drives it (passes after each piece while they make progress).
// Input: a byte choosing the form (odd: the earlier one), then records,
// each a byte saying what follows:
//   0  an announcement: serial (12 bytes), sequence (1), picture size (u32),
//      frame count (u32), name (20 bytes);
//   1  a slice: sequence (1), index (u32), byte count n (u16), a byte (odd:
//      the length field is n + 10, even: a u32 that follows), n bytes;
//   2+ raw bytes, as many as the next byte says.
#include "pictureassembler.h"
#include "skylooklink/framecodec.h"

#include "fuzzsupport.h"

namespace {

QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), int(s.size()));
}

QByteArray announcement(fuzzsupport::ByteReader& in, bool earlier)
{
    QByteArray z(earlier ? 174 : 186, '\0');
    z[0] = char(0xAB);
    const QByteArray sn = bytes(in.bytes(12));
    if (!earlier)
        z.replace(1, sn.size(), sn);
    z[13] = char(in.u8());
    const QByteArray pattern = QByteArray::fromHex(earlier ? "00000000AE00" : "00000000BA000000");
    z.replace(earlier ? 2 : 14, pattern.size(), pattern);
    QByteArray numbers;
    le::putU32(numbers, in.u32());
    le::putU32(numbers, in.u32());
    z.replace(26, 8, numbers);
    const QByteArray name = bytes(in.bytes(20));
    z.replace(34, name.size(), name);
    return z;
}

QByteArray slice(fuzzsupport::ByteReader& in)
{
    QByteArray s;
    s.append(char(0xAB));
    s.append(char(in.u8()));
    le::putU32(s, in.u32());
    const uint16_t n = in.u16();
    const quint32 length = (in.u8() & 1) ? quint32(n) + 10 : in.u32();
    le::putU32(s, length);
    s.append(bytes(in.bytes(n)));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    fuzzsupport::ByteReader in(data, size);
    const bool earlier = in.u8() & 1;
    const PictureAssembler::Form form = earlier ? PictureAssembler::Form::Earlier : PictureAssembler::Form::Current;
    PictureAssembler assembler;
    while (!in.empty()) {
        const uint8_t op = in.u8();
        if (op == 0)
            assembler.append(announcement(in, earlier));
        else if (op == 1)
            assembler.append(slice(in));
        else
            assembler.append(bytes(in.bytes(in.u8())));
        for (int passes = 0; passes < 1000; ++passes) {
            const PictureAssembler::Step s = assembler.pass(form);
            if (s.kind == PictureAssembler::Step::Wait)
                break;
            if (s.kind == PictureAssembler::Step::Done && s.picture.size() != int(assembler.pictureSize()))
                __builtin_trap();
            if (s.kind == PictureAssembler::Step::GiveUp)
                assembler.abandon();
        }
        if (assembler.buffered() > PictureAssembler::kMaxBuffer)
            __builtin_trap();
    }
    return 0;
}
