// The up-call texts the host answers (HostUpcalls::answer, as the hub's
// callback gets them from the tools): the first byte picks the command (the
// last pick takes the command's name from the input), then the argument up
// to a zero byte, then the user's answers to what the row asks: a byte
// saying whether the user accepts, and per number a u32 placing it between
// the field's limits, as the spin box keeps it. The pick after those is a
// file for "OpenKml:" instead: its first line read and taken to scene
// coordinates as the action takes it.
#include "hostpipefiles.h"
#include "hostupcalls.h"

#include "fuzzsupport.h"

#include <osg/Notify>

#include <cstdlib>
#include <cstring>

namespace {

const char* const kCommands[] = {"沿线开挖", "区域开挖", "SetUpTunnel", "通视分析", "Transect",
                                 "保存成功", "保存失败", "动画管理"};
constexpr int kCount = int(sizeof kCommands / sizeof kCommands[0]);

std::string until0(fuzzsupport::ByteReader& in)
{
    std::string s;
    while (!in.empty()) {
        const char c = char(in.u8());
        if (!c)
            break;
        s += c;
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A KML file may name web addresses: GDAL's requests go to a dead
    // loopback proxy, never off this machine.
    static bool quiet = (fuzzsupport::quietLogs(), osg::setNotifyLevel(osg::FATAL),
                         setenv("GDAL_HTTP_PROXY", "127.0.0.1:9", 1), setenv("GDAL_HTTP_TIMEOUT", "1", 1), true);
    (void)quiet;
    if (size < 1)
        return 0;
    fuzzsupport::ByteReader in(data + 1, size - 1);
    const int pick = data[0] % (kCount + 2);
    if (pick == kCount + 1) {
        const std::string path = fuzzsupport::writeScratch("line.kml", data + 1, size - 1);
        std::vector<osg::Vec3d> points;
        osg::ref_ptr<const earth::SpatialReference> srs;
        if (readKmlLine(path, points, srs))
            srs->transform(points, srs->getGeocentricSRS());
        return 0;
    }
    const std::string command = pick < kCount ? kCommands[pick] : until0(in);
    const std::string argument = until0(in);
    HostUpcalls& table = HostUpcalls::instance();
    table.setAsker([&in](const QString&, QList<HostUpcalls::Field>& fields) {
        if (!(in.u8() & 1))
            return false;
        for (HostUpcalls::Field& f : fields)
            f.value = f.minimum + (f.maximum - f.minimum) * (in.u32() / 4294967295.0);
        return true;
    });
    table.answer(command, argument, nullptr);
    table.setAsker(nullptr);
    return 0;
}
