// The inspection core's readers of user-picked files, on a file holding the
// input: the first byte picks the ESRI ASCII grid (.asc) reader, header only
// or with its values (both name spellings of the no-data key), the
// orientation XML of an observation (Ko_EOData), the anomaly list
// (".classfi": read, ordered, coloured, written back), or the surface-model
// chain: two surface models (after a byte picking the filter parameters and
// the projection, the input split at its first zero byte) coloured and
// differenced, then
// filtered, grown into patches, measured against a line, ordered, coloured
// and both result files written, as the change detection workers do.
#include "AscGrid.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/KoRecords.h"
#include "patrolcore/Ko_EOData.h"

#include "fuzzsupport.h"

#include <cstring>

namespace {

void anomalyList(const std::string& path)
{
    Ko_DiffData d;
    d.classdiffpath = path;
    if (!d.ReadClassfi())
        return;
    d.SortDiffdata(1);
    d.ComputDiffcolor();
    d.SetShowState(100, 0);
    d.classdiffpath = fuzzsupport::scratchFolder() + "/again.classfi";
    d.Saveclassfi();
}

void surfaceChain(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    // Parameters as a station uses them, and some far outside (tiny and
    // huge areas, negative margins).
    struct Parameters
    {
        double height, area, edge;
        int buffer;
    };
    static const Parameters kParameters[] = {
        {2.0, 16.0, 20.0, 100}, {0.5, 0.25, 0.0, 10}, {1.0, 1e30, -1e30, 1}, {-1.0, 0.0, 1e-30, 0}};
    const Parameters& p = kParameters[data[0] % 4];
    ++data;
    --size;
    const uint8_t* cut = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t first = cut ? size_t(cut - data) : size;
    const size_t second = cut ? first + 1 : size;
    Ko_StationItem base, target;
    base.id = 1;
    target.id = 2;
    base.dsm.path = fuzzsupport::writeScratch("base.asc", data, first);
    target.dsm.path = fuzzsupport::writeScratch("target.asc", data + second, size - second);
    int progress = 0;
    if (base.dsm.ReadZDSM(progress)) {
        base.dsm.ComputeDsmcolor();
        base.dsm.clearbuffer();
    }
    const std::vector<osg::Vec3d> line = {{116.0, 39.0, 0.0}, {116.001, 39.001, 0.0}};
    // The steps of a change detection worker for one pair.
    if (!Ko_Station::Fun_ComputDiff(base, target, progress))
        return;
    Ko_DiffData& d = target.diff;
    d.diffpath = fuzzsupport::scratchFolder() + "/2.asc";
    d.classdiffpath = fuzzsupport::scratchFolder() + "/2.classfi";
    d.FilterdZ(p.edge, p.height, p.area, progress);
    d.ClassfiDiffData(progress);
    d.ComputDiffBufferDis(line, p.buffer, data[-1] & 4 ? "+proj=utm +zone=50 +datum=WGS84" : "", progress);
    d.SortDiffdata(0);
    if (d.SaveVz())
        d.Saveclassfi();
    d.ComputDiffcolor();
    d.SetShowState(p.buffer, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzsupport::quietLogs();
    const int reader = data[0] % 7;
    if (reader == 6) {
        surfaceChain(data + 1, size - 1);
        return 0;
    }
    const char* name = reader == 4 ? "input.xml" : reader == 5 ? "input.classfi" : "input.asc";
    const std::string path = fuzzsupport::writeScratch(name, data + 1, size - 1);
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
    case 4: {
        Ko_EOData eo(path);
        if (eo.readEO(path, progress)) {
            eo.move();
            eo.ComputM_P();
            (void)eo.GetImagebyPt(0, 0, 0);
        }
        break;
    }
    default: anomalyList(path);
    }
    return 0;
}
