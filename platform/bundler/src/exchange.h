// The adjuster's text files: readers of the camera and point files and a
// writer that formats numbers in the C locale and replaces its file only
// once everything is written. Layouts in include/bundler/bundler.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bundler {

struct Camera
{
    int numbers = 17;            // numeric fields of the row: 17, 12 or 7
    double intrinsics[10] = {};  // f, cx, cy, aspect, skew, k1, k2, p1, p2, k3
    double q[4] = {1, 0, 0, 0};  // as in the file
    double centre[3] = {};
    std::string strip, name;
    bool finite = true;
};

struct Observation
{
    int camera = 0;
    double u = 0, v = 0;
};

struct PointRow
{
    double xyz[3] = {};
    std::string name;
    int number = 0;       // line number after the header, from 1
    int firstObservation = 0;
    int observationCount = 0;
    bool finite = true;
};

struct Block
{
    std::vector<Camera> cameras;
    std::vector<PointRow> points;
    std::vector<Observation> observations;   // point by point
};

// Splits on blanks, tabs and CRs.
void SplitFields(std::string_view line, std::vector<std::string_view>& out);

// Whole-field C-locale number parsing ("+" and exponents accepted).
bool ParseDouble(std::string_view field, double& value);
bool ParseInt(std::string_view field, int& value);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// Camera rows; a 7-number row takes f, cx, cy from calibrationFile. On
// failure `why` names the line.
bool ReadCameras(const std::string& path, const std::string& calibrationFile, std::vector<Camera>& cameras,
                 std::string* why);

// Point rows with their observations; camera indices must lie below
// cameraCount.
bool ReadPoints(const std::string& path, int cameraCount, Block& block, std::string* why);

// Text output built in memory and written through "<path>.tmp" and a rename,
// so that a reader never sees half a file.
class TextOut
{
public:
    TextOut& text(std::string_view s) { m_buf.append(s); return *this; }
    TextOut& ch(char c) { m_buf.push_back(c); return *this; }
    TextOut& fixed(double v, int decimals);
    TextOut& integer(long long v);
    bool commit(const std::string& path, std::string* why) const;

private:
    std::string m_buf;
};

// Paths may come with '\' separators.
std::string LocalPath(const char* path);

} // namespace bundler
