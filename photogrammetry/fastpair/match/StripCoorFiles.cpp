// CMatchUtil: the files the strip mosaic passes hand on.
#include "fastpair/MatchRecords.h"

#include "fastpair/PairMatch.h"
#include "fastpair/Records.h"

#include "MatchFiles.h"
#include "TextIO.h"

#include "compat/files.h"

#include <cstdio>

using namespace fastpair;

namespace {

// Reads and writes the small text files that carry transforms and tie points between the strip
// passes. A strip transform file has one head line of six integers, which are the strip mosaic's
// size, the first image's size and the minimum offsets, followed by one row of six numbers per
// image. Write_StripCoorHead replaces the file, so it comes first, and Write_StripCoorRow then
// adds rows in image order. Fun_TransBetStripPoints moves pair points into strip coordinates in a
// companion file beside the pair file.
bool readLines(const CString& path, std::vector<std::string>& lines)
{
    CStdioFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeText))
        return false;
    CString line;
    while (file.ReadString(line))
        lines.push_back(line.str());
    return true;
}

std::string readWhole(const CString& path)
{
    std::vector<std::string> lines;
    std::string text;
    if (readLines(path, lines))
        for (const std::string& l : lines)
            text += l + "\n";
    return text;
}

// The transform rows after the first line.
void readRows(const std::vector<std::string>& lines, std::vector<std::array<double, 6>>& rows)
{
    // Index 0 is the head line. A line without six numbers adds no row.
    for (size_t k = 1; k < lines.size(); ++k) {
        std::array<double, 6> r{};
        if (ScanLine(lines[k], "%lf%lf%lf%lf%lf%lf", {&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]}) == 6)
            rows.push_back(r);
    }
}

// The stem of an image name (up to its last dot).
CString stem(const CString& name)
{
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

} // namespace

bool CMatchUtil::Read_MatchFile(CString path, int& first, int& second, int& count, std::vector<DoubCpoint>& matches)
{
    std::vector<DoubCpoint> read;
    int a = 0, b = 0;
    // The :: picks the free function; without it the name would find this member.
    if (!::Read_MatchFile(path, a, b, read))
        return false;
    first = a;
    second = b;
    count = int(read.size());
    matches.swap(read);
    return true;
}

// matches grows by the file's points, while first, second and count describe the last file read.
bool CMatchUtil::Read_MatchFileAppend(CString path, int& first, int& second, int& count,
                                      std::vector<DoubCpoint>& matches)
{
    std::vector<DoubCpoint> read;
    if (!Read_MatchFile(path, first, second, count, read))
        return false;
    matches.insert(matches.end(), read.begin(), read.end());
    return true;
}

bool CMatchUtil::Fun_TransBetStripPoints(const std::vector<std::array<double, 6>>& C,
                                         const std::vector<ListFormat>& strip,
                                         const std::vector<std::vector<CString>>& betLists, int minX, int minY,
                                         double ratio)
{
    bool ok = true;
    for (size_t i = 0; i < strip.size() && i < C.size(); ++i) {
        const CString own = stem(FileNameOf(strip[i].imagePath));
        for (const std::vector<CString>& list : betLists)
            for (const CString& path : list) {
                if (path.IsEmpty())
                    continue;
                // <A>&&<B>.txt: A before the last '&', B after it less ".txt".
                const CString name = FileNameOf(path);
                // For A1&&B7.txt the last '&' is at index 3, so Left(2) is A1 and Mid(4) is
                // B7.txt. The second stem() takes off an image extension, as in B7.tif.txt, and
                // leaves a plain B7 alone.
                const int amp = name.ReverseFind('&');
                if (amp < 1)
                    continue;
                const CString a = stem(name.Left(amp - 1));
                const CString b = stem(stem(name.Mid(amp + 1)));
                // The call stands before && ok so that one failed file does not stop the others
                // from being transformed.
                if (own == a)
                    ok = Fun_TransBetStripSide(C[i], path, minX, minY, 0, ratio) && ok;
                if (own == b)
                    ok = Fun_TransBetStripSide(C[i], path, minX, minY, 1, ratio) && ok;
            }
    }
    return ok;
}

bool CMatchUtil::Fun_TransBetStripSide(const std::array<double, 6>& C, CString pairPath, int minX, int minY, int side,
                                       double ratio)
{
    int first = 0, second = 0, count = 0;
    std::vector<DoubCpoint> matches;
    Read_MatchFile(pairPath, first, second, count, matches);
    const int dot = pairPath.ReverseFind('.');
    const CString companion = (dot < 0 ? pairPath : pairPath.Left(dot)) + "Trans.txt";
    // The other strip's pass came first: its side is kept.
    if (compat::FileExists(companion)) {
        matches.clear();
        Read_MatchFile(companion, first, second, count, matches);
    }
    for (DoubCpoint& m : matches) {
        double& x = side == 0 ? m.x1 : m.x2;
        double& y = side == 0 ? m.y1 : m.y2;
        // Both products are taken before x is overwritten, as the new y needs the old x. With
        // ratio 0.5, x = 400, a first row of C of 1, 0, 30 and minX = -100, x becomes 200 + 30 +
        // 100 = 330.
        const double sx = x * ratio, sy = y * ratio;
        x = C[0] * sx + C[1] * sy + C[2] - minX;
        y = C[3] * sx + C[4] * sy + C[5] - minY;
    }
    return Write_MatchFile(companion, matches, first, second);
}

bool CMatchUtil::Write_StripCoorHead(CString path, int W, int H, int w0, int h0, int minX, int minY)
{
    return compat::ReplaceFile(path, FormatC("%d\t%d\t%d\t%d\t%d\t%d\n", W, H, w0, h0, minX, minY));
}

// Reads the file back and rewrites it with one row more. Six decimals round a coefficient by at
// most 0.0000005, which moves a point at pixel 10000 by 0.005 pixel.
bool CMatchUtil::Write_StripCoorRow(CString path, const std::array<double, 6>& r)
{
    std::string text = readWhole(path);
    for (double v : r)
        text += FormatC("%lf\t", v);
    text += "\n";
    return compat::ReplaceFile(path, text);
}

bool CMatchUtil::Read_StripCoorSize(CString path, int& W, int& H)
{
    std::vector<std::string> lines;
    int w = 0, h = 0;
    if (!readLines(path, lines) || lines.empty() || ScanLine(lines[0], "%d%d", {&w, &h}) != 2)
        return false;
    W = w;
    H = h;
    return true;
}

bool CMatchUtil::Read_StripCoorOffset(CString path, int& minX, int& minY)
{
    std::vector<std::string> lines;
    int x = 0, y = 0;
    // %*d reads a field without storing or counting it, so a result of 2 means that fields 5 and 6
    // were found.
    if (!readLines(path, lines) || lines.empty() || ScanLine(lines[0], "%*d%*d%*d%*d%d%d", {&x, &y}) != 2)
        return false;
    minX = x;
    minY = y;
    return true;
}

bool CMatchUtil::Read_StripCoorFile(CString path, std::vector<std::array<double, 2>>& offsets,
                                    std::vector<std::array<double, 6>>& rows)
{
    int W = 0, H = 0;
    return Read_StripCoorFileSize(path, offsets, rows, W, H);
}

// rows is emptied even when the read fails, while offsets gains one entry per successful read, so
// offsets.back() belongs to the file just read.
bool CMatchUtil::Read_StripCoorFileSize(CString path, std::vector<std::array<double, 2>>& offsets,
                                        std::vector<std::array<double, 6>>& rows, int& W, int& H)
{
    rows.clear();
    std::vector<std::string> lines;
    std::array<double, 2> offset{};
    int w = 0, h = 0;
    if (!readLines(path, lines) || lines.empty() ||
        ScanLine(lines[0], "%d%d%*d%*d%lf%lf", {&w, &h, &offset[0], &offset[1]}) != 4)
        return false;
    W = w;
    H = h;
    offsets.push_back(offset);
    readRows(lines, rows);
    return true;
}
