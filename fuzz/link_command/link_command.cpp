// The camera link's command channel: CommandStreamReader fed in pieces.
// Input: records, each a byte saying what follows. Below 0x80: a frame
// built with valid checksums, of the total length kLengths[byte % 7], then
// its code byte and payload (total - 15 bytes). From 0x80: raw bytes, as
// many as the byte's low 7 bits say, fed as they stand (bad checksums,
// broken heads, pieces of frames).
#include "commandstreamreader.h"
#include "fuzzsupport.h"

namespace {
const int kLengths[] = {16, 23, 27, 31, 35, 51, 200};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    fuzzsupport::ByteReader in(data, size);
    CommandStreamReader reader(0xFFFF);
    reader.setPeer(7, QStringLiteral("::ffff:127.0.0.1"), 4000);
    const FrameCodec codec(0xFFFF);
    quint8 sequence = 0;
    while (!in.empty()) {
        const uint8_t op = in.u8();
        QByteArray piece;
        if (op < 0x80) {
            const int total = kLengths[op % 7];
            const quint8 code = in.u8();
            const std::string payload = in.bytes(size_t(total - FrameCodec::kOverhead));
            QByteArray p(payload.data(), int(payload.size()));
            p.resize(total - FrameCodec::kOverhead);
            piece = codec.build(sequence, code, p);
            sequence = FrameCodec::nextSequence(sequence);
        } else {
            const std::string raw = in.bytes(op & 0x7f);
            piece = QByteArray(raw.data(), int(raw.size()));
        }
        for (const CommandStreamReader::Output& o : reader.feed(piece)) {
            if (o.kind == CommandStreamReader::Output::BadCheck)
                (void)CommandStreamReader::claimedSerial(o.frame);
        }
        if (reader.pending().size() > CommandStreamReader::kMaxReceiveBuffer)
            __builtin_trap();
    }
    return 0;
}
