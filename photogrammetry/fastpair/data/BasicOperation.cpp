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

// std::regex recurses about once per character of the text; longer texts
// would overflow the stack of a thread.
constexpr size_t kLongestMatchedText = 4096;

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
    if (text.size() > kLongestMatchedText || !std::regex_search(text, m, re))
        return false;
    for (size_t i = 1; i < m.size(); ++i)
        groups.emplace_back(m[i].str());
    return true;
}

// One column of a list row: a run of characters of one class, of at least
// `least` characters; `kept` runs are the captured groups.
struct Run
{
    bool (*in)(char);
    size_t least;
    bool kept;
};

bool notBlank(char c) { return c != ' ' && c != '\t'; }
bool blank(char c) { return c == ' ' || c == '\t'; }
bool notTab(char c) { return c != '\t'; }
bool notLineEnd(char c) { return c != '\n' && c != '\r'; }

// The list rows: {[^ \t]+}[ \t]+{[^ \t]+}[ \t]+{[^ \t]+}[ \t]+{[^\t]+}[ \t]+{.*}
// and {[^ \t]+}[ \t]+{[^ \t]+}[ \t]+{[^\t]+}.
const std::vector<Run> kFiveColumns = {{notBlank, 1, true}, {blank, 1, false}, {notBlank, 1, true},
                                       {blank, 1, false},   {notBlank, 1, true}, {blank, 1, false},
                                       {notTab, 1, true},   {blank, 1, false},   {notLineEnd, 0, true}};
const std::vector<Run> kThreeColumns = {{notBlank, 1, true}, {blank, 1, false}, {notBlank, 1, true},
                                        {blank, 1, false},   {notTab, 1, true}};

// The groups that std::regex_search gives for the expression the runs
// spell (leftmost match, each run as long as the rest still allows), found
// without recursion so that rows of any length are safe.
bool matchRuns(const std::string& text, const std::vector<Run>& runs, std::vector<CString>& groups)
{
    groups.clear();
    const size_t n = text.size(), m = runs.size();
    // reach[i][p]: runs i.. match from position p (the rest of the text is free).
    std::vector<std::vector<char>> reach(m + 1, std::vector<char>(n + 1, 1));
    std::vector<size_t> later(n + 2);   // reachable positions of run i + 1 from q on
    for (size_t i = m; i-- > 0;) {
        later[n + 1] = 0;
        for (size_t q = n + 1; q-- > 0;)
            later[q] = later[q + 1] + size_t(reach[i + 1][q]);
        size_t span = 0;   // characters of the class from p on
        for (size_t p = n + 1; p-- > 0;) {
            span = (p < n && runs[i].in(text[p])) ? span + 1 : 0;
            const size_t lo = p + runs[i].least, hi = p + span;
            reach[i][p] = lo <= hi && later[lo] > later[hi + 1];
        }
    }
    size_t p = 0;
    while (p <= n && !reach[0][p])
        ++p;
    if (p > n)
        return false;
    for (size_t i = 0; i < m; ++i) {
        size_t end = p;
        while (end < n && runs[i].in(text[end]))
            ++end;
        while (!reach[i + 1][end])
            --end;
        if (runs[i].kept)
            groups.emplace_back(text.substr(p, end - p));
        p = end;
    }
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

    const std::vector<Run>* current = &kFiveColumns;
    std::vector<ListFormat> rows;
    ListFormat row;
    std::vector<CString> groups;
    int i = 0;
    while (i < imageCount && file.ReadString(line)) {
        if (!matchRuns(line.str(), *current, groups)) {
            current = &kThreeColumns;
            if (!matchRuns(line.str(), *current, groups))
                return rowError(i + 3);
        }
        row.imageId = groups[0];
        row.stripId = groups[1];
        row.imageName = groups[2];
        if (current == &kFiveColumns) {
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
