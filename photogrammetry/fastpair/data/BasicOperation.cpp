// CBasicOperation: the object, the image list reader and the row expressions.
#include "fastpair/BasicOperation.h"

#include "TextIO.h"

#include "compat/files.h"
#include "compat/messagebox.h"

#include <opencv2/core/types_c.h>

#include <regex>

using namespace fastpair;

CBasicOperation::CBasicOperation()
    : lock(std::make_shared<std::mutex>())
{
}

CBasicOperation::CBasicOperation(const CBasicOperation&) = default;
CBasicOperation& CBasicOperation::operator=(const CBasicOperation&) = default;
CBasicOperation::~CBasicOperation() = default;

namespace {

// The expressions of the list files use the class library's syntax: braces
// capture, parentheses only group. Translated to ECMAScript.
std::string translatePattern(const std::string& p)
{
    std::string out;
    bool inClass = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            const char e = p[++i];
            if (!inClass && e == 'd')
                out += "[0-9]";
            else if (!inClass && e == 'b')
                out += "[ \\t]";
            else
                out += std::string("\\") + e;
            continue;
        }
        if (inClass) {
            if (c == ']')
                inClass = false;
            out += c;
            continue;
        }
        switch (c) {
        case '[':
            inClass = true;
            out += c;
            if (i + 1 < p.size() && p[i + 1] == '^')
                out += p[++i];
            if (i + 1 < p.size() && p[i + 1] == ']')
                out += "\\]", ++i;
            break;
        case '{':
            out += '(';
            break;
        case '}':
            out += ')';
            break;
        case '(':
            out += "(?:";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool matchGroups(const std::string& text, const std::string& pattern, std::vector<CString>& groups, bool& compiled)
{
    groups.clear();
    std::regex re;
    try {
        re = std::regex(translatePattern(pattern), std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        compiled = false;
        return false;
    }
    compiled = true;
    std::smatch m;
    if (!std::regex_search(text, m, re))
        return false;
    for (size_t i = 1; i < m.size(); ++i)
        groups.emplace_back(m[i].str());
    return true;
}

} // namespace

std::vector<CString> CBasicOperation::LineMatch(CString text, CString pattern)
{
    std::vector<CString> groups;
    bool compiled = true;
    matchGroups(text.str(), pattern.str(), groups, compiled);
    if (!compiled)
        AfxMessageBox("正则表达式没写对吧，检查检查！", MB_OK);
    return groups;
}

bool CBasicOperation::LineMatch(CString text, CString pattern, std::vector<CString>& groups)
{
    bool compiled = true;
    return matchGroups(text.str(), pattern.str(), groups, compiled);
}

bool CBasicOperation::Readlst(CString path)
{
    static const char* kFive = "{[^ \\t]+}[ \\t]+{[^ \\t]+}[ \\t]+{[^ \\t]+}[ \\t]+{[^\\t]+}[ \\t]+{.*}";
    static const char* kThree = "{[^ \\t]+}[ \\t]+{[^ \\t]+}[ \\t]+{[^\\t]+}";

    imageIds.clear();
    imageNames.clear();
    stripImageCounts.clear();
    listRows.clear();
    stripIds.clear();

    CStdioFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText)) {
        AfxMessageBox(path + "List文件打开失败", MB_OK);
        return false;
    }
    auto rowError = [&](int line) {
        CString msg;
        msg.Format("lst文件第%d行出错，请检查！\n路径为：%s", line, path.str().c_str());
        AfxMessageBox(msg, MB_OK);
        file.Close();
        listRows.clear();
        return false;
    };

    CString line;
    int strips = 0, images = 0;
    // Header lines without their count would leave the count undefined.
    if (!file.ReadString(line) || ScanLine(line.str(), "%*s%d", {&strips}) != 1)
        return rowError(0);
    stripCount = strips;
    if (!file.ReadString(line) || ScanLine(line.str(), "%*s%d", {&images}) != 1)
        return rowError(1);
    imageCount = images;
    file.ReadString(line);

    const char* current = kFive;
    std::vector<ListFormat> rows;
    ListFormat row;
    std::vector<CString> groups;
    int i = 0;
    while (i < imageCount && file.ReadString(line)) {
        if (!LineMatch(line, current, groups)) {
            current = kThree;
            if (!LineMatch(line, current, groups))
                return rowError(i + 3);
        }
        row.imageId = groups[0];
        row.stripId = groups[1];
        row.imageName = groups[2];
        if (current == kFive) {
            row.imagePath = groups[3];
            row.cameraName = groups[4];
        }
        bool known = false;
        for (const CString& s : stripIds)
            known = known || s == groups[1];
        if (!known)
            stripIds.push_back(groups[1]);
        rows.push_back(row);
        ++i;
    }

    for (const CString& strip : stripIds) {
        stripImageCounts.push_back(0);
        for (const ListFormat& r : rows) {
            if (r.stripId != strip)
                continue;
            listRows.push_back(r);
            imageIds.push_back(r.imageId);
            imageNames.push_back(r.imageName);
            ++stripImageCounts.back();
        }
    }
    file.Close();
    stripCount = int(stripIds.size());
    imageCount = int(rows.size());
    return true;
}

void CBasicOperation::reject_match_point(std::vector<CvPoint2D64f>& a, std::vector<CvPoint2D64f>& b)
{
    std::vector<CvPoint2D64f> keptA, keptB;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        bool seen = false;
        for (const CvPoint2D64f& k : keptA)
            if (k.x == a[i].x && k.y == a[i].y) {
                seen = true;
                break;
            }
        if (seen)
            continue;
        keptA.push_back(a[i]);
        keptB.push_back(b[i]);
    }
    a.swap(keptA);
    b.swap(keptB);
}
