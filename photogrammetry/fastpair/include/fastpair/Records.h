// Plain records that the strip matcher passes between its classes and the
// calling program: image list rows, cameras, positions, point rows, image
// windows and the parameter records of preparation and matching runs.
#pragma once

#include "fastpair/FastpairExport.h"
#include "fastpair/Point.h"

#include "compat/cstring.h"

#include <vector>

class CWnd;
class CProgressCtrl;

// One row of an image list (.lst), completed by orientation and camera data.
struct FASTPAIR_EXPORT ListFormat
{
    CString imageId;
    CString stripId;
    CString imageName;
    CString imagePath;
    CString cameraName;
    CString extraText;
    double x0 = 0.0;
    double y0 = 0.0;
    double focalLength = 0.0;
    double pixelSize = 0.0;
    int width = 0;
    int height = 0;
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
    double kappa = 0.0;
    double distance = 999999999.0;   // no distance measured
    int listIndex = -99;             // no position
};

// One camera of a camera file (.cmr).
struct FASTPAIR_EXPORT CameraFormat
{
    CString cameraName;
    CString cameraText;
    double x0 = 0.0;
    double y0 = 0.0;
    double altX0 = 0.0;   // principal point when x0 and y0 are both 0
    double altY0 = 0.0;
    double focalLength = 0.0;
    double pixelSizeX = 0.0;   // micrometres
    double pixelSizeY = 0.0;
    int width = 0;
    int height = 0;
};

// A photo's position and attitude from a POS or EO file.
struct FASTPAIR_EXPORT POS
{
    CString imageId;
    CString stripId;
    double X = 0.0, Y = 0.0, Z = 0.0;
    double angle1 = 0.0, angle2 = 0.0, angle3 = 0.0;
    CString posText;
    ListFormat listRow;
};

// One EO row as the NewPos reader keeps it.
struct FASTPAIR_EXPORT NewPos
{
    CString stripId;
    CString imageId;
    double X = 0.0, Y = 0.0;
    double Z = -9999.0;   // missing Z
    double angle1 = 0.0, angle2 = 0.0, angle3 = 0.0;
    CString text1;
    int value1 = 0;
    CString text2, text3;
    bool flag1 = false;
    CString text4;
    bool flag2 = false;
    int value2 = 0;
};

// A tie point with the image or file it belongs to.
struct FASTPAIR_EXPORT IndexPoint
{
    CString owner;
    CString name;
    double x = 0.0, y = 0.0;
    double value = 0.0;
    int attribute = 0;
    int degree = 0;
    CString label;
    int flag = 1;
};

// A between-strip point.
struct FASTPAIR_EXPORT BSPoint
{
    CString name;
    double x = 0.0, y = 0.0;
    int attribute = -1;
    CString filePath;
    CString extraText1;
    int number1 = -1;
    int number2 = -1;
    int number3 = -1;
    float weight = -1.0f;
    int number4 = -1;
    int number5 = -1;
    int number6 = -1;
    CString extraText2;
};

// A point row with a number and a text given by the caller.
struct FASTPAIR_EXPORT PTFormat
{
    CString name;
    CString source;
    double x = 0.0, y = 0.0;
    int extraInt1 = -1;
    int number = -1;
    int index = -1;
    int extraInt2 = -1;
    bool flag = false;
    int attribute = -1;
    std::vector<int> list1, list2;
};

// A point row with its row, strip and running numbers.
struct FASTPAIR_EXPORT NewPoint
{
    CString name;
    double x = 0.0, y = 0.0;
    int attribute = 0;
    int index = 0;
    int stripIndex = 0;
    int totalIndex = 0;

    // Ordered by name.
    friend bool operator<(const NewPoint& a, const NewPoint& b) { return a.name < b.name; }
};

// An image window: left column, top row, columns, rows.
struct FASTPAIR_EXPORT LOCAL_SIZE
{
    int xOffset = 0;
    int yOffset = 0;
    int width = 0;
    int height = 0;
};

// The rotation of one strip, in degrees.
struct FASTPAIR_EXPORT RotAngle
{
    CString stripId;
    int angle = 0;
    int extra1 = 0;
    int extra2 = 0;
};

// A strip and a range of its images (1-based positions).
struct FASTPAIR_EXPORT SeedEntry
{
    CString stripId;
    int firstImage = 0;
    int lastImage = 0;
};

// One image of a preparation run.
struct FASTPAIR_EXPORT ImageItem
{
    CString path;
    CString itemText;
    int itemValue1 = 0, itemValue2 = 0, itemValue3 = 0;
    CString correctionState;   // "Yes" or "失败"
    CString rotationState;     // "Yes" or "旋转失败"
    CString pyramidState;      // "Yes" or "No"
};

struct FASTPAIR_EXPORT RunExtrasRecord
{
    double a = 0.0, b = 0.0;
};

// Fields of the run record that the library carries but never reads.
struct FASTPAIR_EXPORT RunExtras
{
    CString texts[6];
    int ints[4] = {0, 0, 0, 0};
    CString text7;
    int int5 = 0, int6 = 0;
    double value1 = 0.0, value2 = 0.0;
    std::vector<int> intList1;
    std::vector<CString> textList1;
    std::vector<int> intList2, intList3, intList4, intList5;
    std::vector<CString> textList2;
    std::vector<int> intList6;
    std::vector<RunExtrasRecord> records;
    std::vector<Point> points;
    std::vector<RotAngle> rotations;
};

// Parameters of a photo preparation run. The caller fills it; runs change
// only `images`, `progressLower` and `progressUpper`.
struct FASTPAIR_EXPORT ProcessInput_RotPy
{
    CWnd* statusWnd = nullptr;
    CProgressCtrl* progressBar = nullptr;
    std::vector<ImageItem> images;
    std::vector<CString> convertedNames;
    std::vector<CString> correctedNames;
    CString runText;
    std::vector<double> lensParams;   // at least 16
    int pixelUnits = 0;               // 0: length units; other: pixels
    int runOption = 0;
    int pixelOrigin = 0;              // 0 upper-left, 1 lower-left, 2 centre
    int batchSize = 1;
    double imageWidth = 0.0, imageHeight = 0.0;
    int bandCount = 0;
    int progressLower = 0, progressUpper = 0;
    int movePrincipalPoint = 0;
    int correctionDirection = 0;
    CString extraText1;
    int extraInt1 = 0, extraInt2 = 0, extraInt3 = 0, extraInt4 = 0;
    bool extraFlag1 = false, extraFlag2 = false;
    CString convertFolder;
    CString rotateText;
    CString rotateFolder;
    CString extraText2, extraText3;
    std::vector<ListFormat> listRows;
    CString extraText4, extraText5, extraText6;
    int extraInt5 = 0;
    RunExtras extras;
};

// Parameters of a matching run.
struct FASTPAIR_EXPORT ProcessInput : ProcessInput_RotPy
{
    int matchInt1 = 0;
    CString matchTexts[7];
    double matchValue1 = 0.0, matchValue2 = 0.0;
    int matchInt2 = 0, matchInt3 = 0;
    double matchValue3 = 0.0, matchValue4 = 0.0;
    int matchInt4 = 0, matchInt5 = 0, matchInt6 = 0;
    double matchValue5 = 0.0;
    int matchOption = 0;
    int matchInt7 = 0, matchInt8 = 0;
    std::vector<CString> matchNames;
    CWnd* hostWnd = nullptr;   // owns the status list box
    double matchValue6 = 0.0;
    int matchInt9 = 0;
    std::vector<CameraFormat> cameras;
    bool matchFlag1 = false, matchFlag2 = false, matchFlag3 = false;
    double imageGsd = 0.0;
    double mosaicGsd = 0.0;
    int matchInt10 = 0;
    bool matchFlag4 = false;
    CString matchText8, matchText9, matchText10;
};

// Class-level allocator of the image readers: freed blocks are kept on one
// list and reused for objects no larger than the one that freed them.
class FASTPAIR_EXPORT CFreeListBase
{
public:
    CFreeListBase() {}
    CFreeListBase(const CFreeListBase& other) : next(other.next) {}
    CFreeListBase& operator=(const CFreeListBase& other)
    {
        next = other.next;
        return *this;
    }
    virtual ~CFreeListBase() {}

    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    static CFreeListBase* freelist;
    CFreeListBase* next = nullptr;
};
