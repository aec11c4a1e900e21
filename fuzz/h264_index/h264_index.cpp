// The file player's H.264 indexer (H264Index): the input is the file, fed
// whole and in pieces of 1 to 64 bytes (the first byte sets the size); both
// must give the same frames, in order, inside the file.
#include "H264Index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = data[0] % 64 + 1;
    ++data;
    --size;
    std::vector<H264Index::Frame> whole, pieces;
    H264Index a;
    a.feed(data, size, whole);
    a.finish(whole);
    H264Index b;
    for (size_t at = 0; at < size; at += piece)
        b.feed(data + at, size - at < piece ? size - at : piece, pieces);
    b.finish(pieces);
    if (whole.size() != pieces.size())
        __builtin_trap();
    int64_t end = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        const H264Index::Frame& f = whole[i];
        if (f.start != pieces[i].start || f.length != pieces[i].length || f.key != pieces[i].key)
            __builtin_trap();
        if (f.start < end || f.length <= 0 || f.start + f.length > int64_t(size))
            __builtin_trap();
        end = f.start + f.length;
    }
    return 0;
}
