// The inspection core's readers of user-picked files, on a file holding the
// input: the first byte picks the ESRI ASCII grid (.asc) reader, header only
// or with its values (both name spellings of the no-data key), or the
// orientation XML of an observation (Ko_EOData); the rest is the file.
#include "AscGrid.h"
#include "patrolcore/Ko_EOData.h"

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzsupport::quietLogs();
    const int reader = data[0] % 5;
    const std::string path = fuzzsupport::writeScratch(reader == 4 ? "input.xml" : "input.asc", data + 1, size - 1);
    AscHeader h;
    std::vector<float> values;
    std::string why;
    int progress = 0;
    switch (reader) {
    case 0: ReadAscFile(path, h, nullptr, false, nullptr, &why); break;
    case 1: ReadAscFile(path, h, &values, false, &progress, &why); break;
    case 2: ReadAscFile(path, h, &values, true, &progress, &why); break;
    case 3:
        if (ReadAscFile(path, h, &values, true, nullptr, &why) && values.size() == size_t(h.ncols) * size_t(h.nrows))
            (void)FormatAsc(h, values, nullptr);
        break;
    default: {
        Ko_EOData eo(path);
        if (eo.readEO(path, progress)) {
            eo.move();
            eo.ComputM_P();
            (void)eo.GetImagebyPt(0, 0, 0);
        }
    }
    }
    return 0;
}
