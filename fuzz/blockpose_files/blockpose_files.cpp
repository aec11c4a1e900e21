// Blockpose's readers on a file holding the input: the first byte picks the
// reader (image list, camera file, EO/POS file, control points, error
// ratios, orientation rows, tie and control observations), the rest is the
// file.
#include "blockpose/CVoxCube2Sb.h"
#include "blockpose/OrientationRows.h"
#include "blockpose/ProjectFiles.h"
#include "blockpose/TextRows.h"
#include "fastpair/Point.h"

#include "fuzzsupport.h"
#include "quietboxes.h"

// Keeps its lists, cameras and reporter as locals, so each input starts from empty ones and a run
// depends on its own bytes only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no reader to pick, and size - 1 below would wrap around.
    if (size < 1)
        return 0;
    fuzzsupport::quietLogs();
    fuzzsupport::quietMessageBoxes();
    blockpose::Reporter reporter;
    reporter.progress = [](const std::string&) {};
    reporter.message = [](const std::string&) {};
    // Answers at once with the value meant for unattended runs, so a question never waits for a
    // user.
    reporter.ask = [](const std::string&, bool unattended) { return unattended; };

    // Gives 0 to 10: ten numbered cases, and 10 for the default. The byte 25, for example, picks
    // reader 3.
    const int reader = data[0] % 11;
    const CString path = fuzzsupport::writeScratch("input.txt", data + 1, size - 1);
    ImageListBlock list;
    std::vector<CameraFormat> cameras;
    std::vector<POS> positions;
    std::vector<Point> points;
    CVoxCube2Sb cube;
    cube.SetReporter(reporter);
    std::vector<PointQFJH> ties, controls;
    std::vector<std::vector<PointQFJH>> lists;
    switch (reader) {
    case 0: ReadLstFile(list, path, &reporter); break;
    case 1:
        // Cameras are attached only after a successful read, here to a list that holds no images
        // read from a file.
        if (ReadCmrFile(path, cameras, &reporter))
            AttachCameraToList(list, cameras);
        break;
    case 2: ReadEoPosFile(path, positions, &reporter); break;
    case 3: ReadControlPointFile(path, points, &reporter); break;
    case 4: {
        std::vector<Motion> motions(3);
        std::vector<CString> flagged;
        ScanErrorRatios(path, motions, flagged);
        break;
    }
    case 5: {
        std::vector<Motion> rows;
        blockpose::ReadMotionRows(path, rows);
        break;
    }
    case 6: {
        std::vector<Struction> rows;
        blockpose::ReadStructionRows(path, rows);
        break;
    }
    case 7: cube.ReadVoxcTPS(path, ties, controls); break;
    case 8: cube.ReadVoxcTPS_new(path, lists); break;
    case 9: {
        std::vector<std::string> lines;
        blockpose::ReadTextLines(path, lines);
        break;
    }
    default: {
        std::vector<CString> groups;
        // Takes the row straight from memory, with its length given, because the input has no
        // closing zero.
        MatchListRow(CString(std::string(reinterpret_cast<const char*>(data + 1), size - 1)), groups);
        break;
    }
    }
    return 0;
}
