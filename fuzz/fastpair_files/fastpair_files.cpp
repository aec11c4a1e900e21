// Fastpair's project file readers on a file holding the input: the first
// byte picks the reader (image list, EO/POS files, camera files, point and
// tie-point files, seed file, pair match file, .GPU features, the
// densified point file, the EO files of the BlocksExchange hand-over), the
// rest is the file.
#include "fastpair/BasicOperation.h"
#include "fastpair/FeatureFiles.h"
#include "fastpair/MatchRecords.h"
#include "fastpair/SurfaceHandOver.h"

#include "fuzzsupport.h"
#include "quietboxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzsupport::quietLogs();
    fuzzsupport::quietMessageBoxes();
    const int reader = data[0] % 20;
    const std::string name = reader == 19 ? "eo.txt" : "input.txt";
    const CString path = fuzzsupport::writeScratch(name, data + 1, size - 1);

    CBasicOperation op;
    std::vector<POS> pos;
    std::vector<ListFormat> rows;
    std::vector<NewPos> newPos;
    std::vector<CameraFormat> cameras;
    std::vector<NewPoint> newPoints;
    std::vector<Point> points;
    std::vector<PTFormat> ptPoints;
    std::vector<CString> lines;
    std::vector<IndexPoint> indexPoints;
    switch (reader) {
    case 0: op.Readlst(path); break;
    case 1: op.ReadImgIndexRelation(path, rows); break;
    case 2: op.Read_EoFile(path, pos); break;
    case 3: op.Read_EoFile(path, rows); break;
    case 4: op.Read_EoFile(path, newPos); break;
    case 5: op.Fun_ReadCmrFile(path, cameras); break;
    case 6: op.ReadCmrFile_pCube(path, cameras); break;
    case 7: op.Read_Vec_File_NewPoint(path, newPoints); break;
    case 8: op.Read_Vec_File(path, ptPoints, 4, CString("a")); break;
    case 9: op.Read_Vec_File(path, points); break;
    case 10: op.Read_Vec_File_Degree_1_123(path, points); break;
    case 11: op.Read_Vec_File_Ground(path, points); break;
    case 12: op.ReadTPSFILE(path, lines, indexPoints); break;
    case 13: op.ReadSeedFile(path); break;
    case 14: op.Fun_GetPOSXYZ(path, pos); break;
    case 15: {
        CMatchUtil util;
        int first = 0, second = 0, count = 0;
        std::vector<DoubCpoint> matches;
        util.Read_MatchFile(path, first, second, count, matches);
        break;
    }
    case 16: {
        ImageFeatures features;
        Fun_ReadGpuFeatures(path, features, 1);
        break;
    }
    case 17: {
        std::vector<JmdPoint> jmd;
        Read_JmdPoints(path, jmd);
        break;
    }
    case 18: op.ReadProjLines(path, lines); break;
    default: {
        std::vector<PhotoFormat> photos;
        Write_BlocksExchange({path}, CString(fuzzsupport::scratchFolder() + "/block.xml"), photos);
        break;
    }
    }
    return 0;
}
