// CBasicOperation: a matching project's files. It holds the image list once
// read (rows grouped by strip) and reads and writes the project's list,
// orientation, camera and point files. Failures are told through the
// message-box service (compat/messagebox.h) and a false or empty result.
#pragma once

#include "fastpair/Records.h"

#include <memory>
#include <mutex>
#include <vector>

struct CvPoint2D64f;

class FASTPAIR_EXPORT CBasicOperation
{
public:
    CBasicOperation();
    CBasicOperation(const CBasicOperation&);
    CBasicOperation& operator=(const CBasicOperation&);
    ~CBasicOperation();

    // --- image list --------------------------------------------------------
    // Reads a .lst file and groups its rows by strip; false (with a message)
    // when the file does not open or a row is malformed.
    bool Readlst(CString path);
    // Captured groups of the first match of an expression in the engine's
    // syntax ({} groups, [] classes, . * +); empty when it does not compile
    // (with a message) or does not match. Texts over 4096 characters never
    // match: the expression engine recurses once per character.
    std::vector<CString> LineMatch(CString text, CString pattern);
    bool LineMatch(CString text, CString pattern, std::vector<CString>& groups);

    // --- list conversion and strip files ---------------------------------
    void ChangLstBF();
    bool ReadImgIndexRelation(CString path, std::vector<ListFormat>& rows);
    void GetAllFilePath1(CString folder, std::vector<CString>& files);
    int IsExistBlockPrjInMainPrj(CString path);
    void myDeleteDirectory(CString folder);
    void GetAllFilePath(CString folder, std::vector<CString>& files);
    void GetAllFilePath(CString folder, std::vector<CString>& files, std::vector<CString>& strips);
    void GetStripFiles(CString strip, CString folder, std::vector<CString>& files);
    void GetStripImgFiles(CString strip, CString folder, std::vector<CString>& files);
    void GetAllImgFiles(CString folder, std::vector<CString>& files);
    void GetStripGrdFiles(CString strip, CString folder, std::vector<CString>& files);
    void GetStripImgIndex(CString strip, std::vector<CString>& ids);
    void GetStripAttFiles(CString strip, CString folder, std::vector<CString>& files);

    // --- orientation and camera files -----------------------------------
    bool Fun_GetPOSXYZ(CString path, std::vector<POS>& rows);
    bool Read_EoFile(CString path, std::vector<POS>& rows);
    bool Read_EoFile(CString path, std::vector<ListFormat>& rows);
    bool Read_EoFile(CString path, std::vector<NewPos>& rows);
    bool ChangLstBF_Eo(CString eoPath);
    bool Fun_ReadCmrFile(CString path, std::vector<CameraFormat>& cameras);
    void ReadCmrFile_pCube(CString path, std::vector<CameraFormat>& cameras);
    bool Fun_GetIMagePriPs(std::vector<CameraFormat>& cameras);

    // --- point files --------------------------------------------------------
    void Read_Vec_File_NewPoint(CString path, std::vector<NewPoint>& points);
    void Read_Vec_File1_NewPoint(CString path, std::vector<NewPoint>& points);
    void Read_Vec_File(CString path, std::vector<PTFormat>& points, int number, CString source);
    void Read_Vec_File(CString path, std::vector<Point>& points);
    void Read_Vec_File(CString path, std::vector<Point>& points, int factor);
    void Read_Vec_File_StripIn(CString path, std::vector<Point>& points);
    void ReadVecFile1(CString path, std::vector<Point>& points);
    void Read_Vec_File_1(CString path, std::vector<Point>& points);
    void Read_Vec_File_Degree(CString path, std::vector<Point>& points);
    void Read_Vec_File_Degree_1(CString path, std::vector<Point>& points);
    void Read_Vec_File_Degree_123(CString path, std::vector<Point>& points);
    void Read_Vec_File_Degree_1_123(CString path, std::vector<Point>& points);
    void Read_Std_Vec_File(CString path, std::vector<Point>& points);
    void Read_Std_Vec_File_Degree(CString path, std::vector<Point>& band1, std::vector<Point>& band2,
                                  std::vector<Point>& band3, std::vector<Point>& band4, std::vector<Point>& band5);
    void Read_Vec_File_Ground(CString path, std::vector<Point>& points);
    void Read_Vec_File_Ground_Degree(CString path, std::vector<Point>& points);
    void Read_Vec_File(CString path, std::vector<CString>& lines);

    void Write_Vec_File_NewPoint(CString path, std::vector<NewPoint>& points);
    void Write_Vec_File_NewPoint_A(CString path, std::vector<NewPoint>& points);
    void Write_Vec_File(CString path, std::vector<Point> points);
    void Write_Vec_File(CString path, std::vector<Point> points, int factor);
    void Write_Vec_File_N(CString path, std::vector<Point> points, int factor);
    void Write_Vec_File_A(CString path, std::vector<Point> points);
    void Write_Vec_File_Degree(CString path, std::vector<Point> points);
    void Write_Vec_File_Degree_A(CString path, std::vector<Point> points);
    void Write_Vec_File_Degree_A(CString path, std::vector<Point> points, int degree);
    void Write_Vec_GroundFile(CString path, std::vector<Point> points);
    void Write_Vec_GroundFile_A(CString path, std::vector<Point> points);
    void Write_Vec_GroundFile_Degree(CString path, std::vector<Point> points);
    void Write_Vec_File(CString path, std::vector<CString> lines);
    void Write_Vec_File_A(CString path, std::vector<CString> lines);
    void WriteVecFile(CString path, std::vector<Point> points);

    // --- tie-point files --------------------------------------------------
    bool ReadTPSFILE(CString path, std::vector<CString>& lines, std::vector<IndexPoint>& points);
    bool FromSSKTPSToInStrip(CString projectPath, CString tpsPath, CString outFolder, int width, int height,
                             double pixelSizeX, double pixelSizeY, CString lstPath);
    bool ReadSeedFile(CString path);
    bool DetStripTiePoints(int seedIndex, CString folder, std::vector<BSPoint>& points, std::vector<int>& counts,
                           int angle, int width, int height, CString direction, int extentCode, void* unused);
    void FromPatBJJmdToImagePoint(CString groundPath, CString observationPath, CString orientationPath,
                                  CString residualPath);

    // --- point set operations ---------------------------------------------
    void SetDeletePointsAttribute(std::vector<Point>& a, std::vector<Point>& b, std::vector<Point>& c,
                                  std::vector<Point>& d, std::vector<Point>& e);
    void SortbyDegreee(std::vector<Point>& points);
    bool IsLetterinCstring(CString text);
    void writetxt(std::vector<Point> points, CString imagePath, CString folder, CString suffix);
    void writetxt_LPoint(std::vector<Point> points, CString imagePath, CString folder, CString suffix);
    void writetxt_RPoint(std::vector<Point> points, CString imagePath, CString folder, CString suffix);
    void writetxt_1(std::vector<Point> points, CString imagePath, CString folder, CString suffix);
    void Fun_GetOverPoints(std::vector<Point>& a, std::vector<Point>& b);
    void reject_repeatnear_point(std::vector<CvPoint2D64f>& left, std::vector<CvPoint2D64f>& right, int distance);
    void reject_repeatnear_point(std::vector<Point>& left, std::vector<Point>& right, int distance);
    void Read_Vec_File_BSPointUp(std::vector<CString> files, std::vector<BSPoint>& out);
    void Read_Vec_File_BSPoint(std::vector<CString> files, std::vector<BSPoint>& out, int number);
    void Read_Vec_File_NewPoint_Total(std::vector<CString> files, std::vector<NewPoint>& out, std::vector<int>& chosen);
    void Read_AllStripPoints(std::vector<CString> files, std::vector<NewPoint>& out, std::vector<int>& bounds);
    void Read_Vec_File_NewPoint_Total(std::vector<NewPoint> all, std::vector<NewPoint>& out, std::vector<int> strips,
                                      std::vector<int> bounds);
    void QuickFindSamePointNo(std::vector<NewPoint>& points, std::vector<NewPoint>& out, int strip);
    void Read_Vec_File_IndexPoint_Strip(std::vector<CString>& files, std::vector<IndexPoint>& out);

    // --- hand-over to surface-model generation ----------------------------
    void Fun_TransDSM(CString projectFolder, CString lstPath, CString dsmProjectPath, CString cameraPath);
    bool ReadProjLines(CString path, std::vector<CString>& lines);

    // --- image blocks, strip image paths, control points --------------------
    void CutImage(int width, int height, int columns, int rows, std::vector<LOCAL_SIZE>& windows);
    void GetStripImgFiles_Orig(CString strip, CString unused, std::vector<CString>& files);
    void Read_Vec_File_Ground_ConTrl(CString path, std::vector<Point>& points);

    // --- tie-point file of the unordered road ------------------------------
    // Writes <list folder>/Detail/<list name>.tps from the .scp point files
    // of `pointDir` (one per list row), in mm of the image plane about each
    // image's principal point. The Detail folder must exist. False when the
    // camera file cannot be read or names none of the list's cameras (the
    // file stays empty), or a point file is missing (the file ends before
    // that image).
    bool Fun_WriteTpsFile(CString lstPath, CString pointDir, CString cmrPath);

    // --- matching service -------------------------------------------------
    // Removes every pair whose point in `a` repeats that of an earlier pair.
    void reject_match_point(std::vector<CvPoint2D64f>& a, std::vector<CvPoint2D64f>& b);

    std::vector<CString> imageNames;
    std::vector<CString> imageIds;
    std::vector<ListFormat> listRows;
    std::vector<int> stripImageCounts;
    std::vector<CString> stripIds;
    int stripCount = 0;
    int imageCount = 0;
    double extraValue1 = 0.0;
    std::shared_ptr<std::mutex> lock;   // shared by copies, as the original's handle
    int bandHalfWidth = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int bandMargin = 0;
    double extraValue2 = 0.0, extraValue3 = 0.0;
    std::vector<SeedEntry> seeds;
    std::vector<CString> seedStrips;
    std::vector<int> seedFirstImages;
    std::vector<int> seedLastImages;
};
