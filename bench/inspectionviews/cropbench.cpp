// Reads one window of an orthophoto the way the zoom views' reader does
// (CImageRead::Open, then GetImgData_Scale at the window's own size: 8-bit,
// pixel-interleaved, rows padded to 4 bytes) and writes its bytes, so that
// a whole run compares with `gdal_translate -of ENVI -co INTERLEAVE=BIP
// -srcwin X Y W H` (the same bytes when W x bands is a multiple of 4).
//
// usage: inspection_crop_bench ORTHO X Y W H OUT
#include "patrolcore/CImageRead.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s ORTHO X Y W H OUT\n", argv[0]);
        return 2;
    }
    const LOCAL_SIZE window{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
    CImageRead reader;
    std::string error;
    if (!reader.Open(argv[1], error) || !reader.GetImgData_Scale(window, window.width, window.height, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const size_t bytes = size_t(CImageRead::RowBytes(window.width, reader.GetBandsCount())) * size_t(window.height);
    std::ofstream out(argv[6], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(reader.m_data), std::streamsize(bytes));
    return out ? 0 : 1;
}
