// fastpair: runs a matching road of Fastpair on a project folder from the
// command line, with its status lines on the terminal.
//
//   fastpair [options] FOLDER
//   fastpair --strips --gsd G [--mosaic-gsd M] [options] FOLDER
//
// FOLDER holds the image list (.lst), the camera file (.cmr) and, when the
// images have positions, one .eo position file; each may be named with an
// option instead. The work folders are made in the project folder (FOLDER
// unless --project).
//
// Without --strips the unordered road runs (Features, MatchIndex, InStrip1;
// the tie points go to Detail/<list name>.tps beside the list). A question
// (earlier results found) is answered by --answer or on standard input (y, n
// or c; end of input cancels). Exit status: 0 when the .tps file was
// completed with tie points in every image of the list, 1 when not (the
// images without any named on standard error), 2 when nothing ran
// (cancelled, bad arguments).
//
// With --strips the strip road runs (no camera file needed): Features,
// MatchIndex, MatchIndexBet, ImgCoor, the block mosaic Mosic.tif with
// Mosic.tfw in the project folder and its turned copy in Mosice. G is the
// ground size of an image pixel, M that of a mosaic pixel (G when not
// given). Exit status: 0 when the turned mosaic was written with every
// image and every link; 1 when not, or when a link had to be drawn as the
// identity or an image was left out (the mosaic is kept, the lines naming
// the breaks are repeated on standard error); 2 on bad arguments.
#include "fastpair/BasicOperation.h"
#include "fastpair/OrderMatch.h"
#include "fastpair/StripMatch.h"

#include "compat/cstring.h"

#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/winmsg.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* kUsage =
    "usage: fastpair [--list FILE.lst] [--camera FILE.cmr] [--pos FILE.eo | --no-pos] [--project DIR]\n"
    "                [--refine] [--answer yes|no|cancel] FOLDER\n"
    "       fastpair --strips --gsd G [--mosaic-gsd M] [--list FILE.lst] [--pos FILE.eo | --no-pos]\n"
    "                [--project DIR] FOLDER\n"
    "Matches the images of FOLDER's image list without strip order and writes\n"
    "their tie points to <list folder>/Detail/<list name>.tps; with --strips,\n"
    "matches them strip by strip and draws the block mosaic Mosic.tif (G and M:\n"
    "ground size of an image pixel and of a mosaic pixel).\n";

// The one file of the folder whose name matches `pattern`; empty (with a
// complaint unless `optional`) when there is none or more than one.
std::string onlyFile(const std::string& folder, const char* pattern, bool optional)
{
    std::vector<std::string> found;
    CFileFind finder;
    bool more = finder.FindFile((folder + "/" + pattern).c_str());
    while (more) {
        more = finder.FindNextFile();
        if (!finder.IsDots() && !finder.IsDirectory())
            found.push_back(finder.GetFilePath().str());
    }
    if (found.size() == 1)
        return found[0];
    if (!optional || found.size() > 1)
        std::fprintf(stderr, "fastpair: %s %s in %s; name it with an option\n",
                     found.empty() ? "no" : "more than one", pattern, folder.c_str());
    return std::string();
}

int parseAnswer(const std::string& text)
{
    const char c = text.empty() ? 'c' : char(std::tolower(static_cast<unsigned char>(text[0])));
    return c == 'y' ? IDYES : c == 'n' ? IDNO : IDCANCEL;
}

// The list box and the status text of the host, printed as they change.
struct Terminal
{
    std::vector<std::string> lines;

    LRESULT listBox(UINT msg, WPARAM, LPARAM lParam)
    {
        if (msg == LB_ADDSTRING) {
            lines.emplace_back(reinterpret_cast<const char*>(lParam));
            std::printf("%s\n", lines.back().c_str());
            std::fflush(stdout);
            return LRESULT(lines.size() - 1);
        }
        if (msg == LB_GETCOUNT)
            return LRESULT(lines.size());
        return 0;
    }

    LRESULT status(UINT msg, WPARAM, LPARAM lParam)
    {
        if (msg == WM_SETTEXT && lParam) {
            std::printf("  %s\n", reinterpret_cast<const char*>(lParam));
            std::fflush(stdout);
        }
        return 0;
    }
};

// Tie points per image of the .tps file (-1 for an image with no block).
std::map<std::string, int> tiePointsPerImage(const std::string& tpsPath)
{
    std::map<std::string, int> counts;
    CFile file;
    std::string text;
    if (file.Open(tpsPath.c_str(), CFile::modeRead | CFile::typeBinary)) {
        std::vector<char> buffer(size_t(file.GetLength()));
        if (!buffer.empty() && file.Read(buffer.data(), buffer.size()) == buffer.size())
            text.assign(buffer.begin(), buffer.end());
    }
    std::istringstream lines(text);
    std::string line, image;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first))
            continue;
        if (!inBlock) {
            image = first;
            counts[image];
            inBlock = true;
        } else if (first == "-99") {
            inBlock = false;
        } else {
            ++counts[image];
        }
    }
    return counts;
}

// The images of the list that have no tie points in the .tps file, each
// named on standard error; their number.
int imagesWithoutTiePoints(const std::string& listPath, const std::string& tpsPath)
{
    CBasicOperation list;
    list.Readlst(listPath.c_str());
    const std::map<std::string, int> counts = tiePointsPerImage(tpsPath);
    int missing = 0;
    for (const ListFormat& row : list.listRows) {
        const auto it = counts.find(row.imageId.str());
        if (it != counts.end() && it->second > 0)
            continue;
        ++missing;
        std::fprintf(stderr, "fastpair: %s has no tie points in %s%s\n", row.imagePath.str().c_str(), tpsPath.c_str(),
                     it == counts.end() ? " (no block: it is missing, or the file stops before it)"
                                        : " (unreadable, featureless or matched with no other image)");
    }
    return missing;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder, list, camera, pos, project, answer, gsd, mosaicGsd;
    bool refine = false, noPos = false, strips = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc)
                return false;
            target = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (a == "--list")
            ok = value(list);
        else if (a == "--camera")
            ok = value(camera);
        else if (a == "--pos")
            ok = value(pos);
        else if (a == "--no-pos")
            noPos = true;
        else if (a == "--project")
            ok = value(project);
        else if (a == "--answer")
            ok = value(answer);
        else if (a == "--refine")
            refine = true;
        else if (a == "--strips")
            strips = true;
        else if (a == "--gsd")
            ok = value(gsd);
        else if (a == "--mosaic-gsd")
            ok = value(mosaicGsd);
        else if (!a.empty() && a[0] != '-' && folder.empty())
            folder = a;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "fastpair: bad argument %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (folder.empty() || !compat::IsDirectory(folder.c_str())) {
        std::fprintf(stderr, "fastpair: no project folder given or found\n%s", kUsage);
        return 2;
    }
    // Ground sizes: positive numbers in the C locale.
    double imageGsd = 0.0, mosaicPixel = 0.0;
    if (strips) {
        auto number = [](const std::string& text, double& v) {
            char* end = nullptr;
            v = strtod_l(text.c_str(), &end, compat::CLocale());
            return !text.empty() && end && *end == '\0' && v > 0.0 && v < 1e9;
        };
        if (!number(gsd, imageGsd) || (!mosaicGsd.empty() && !number(mosaicGsd, mosaicPixel))) {
            std::fprintf(stderr, "fastpair: --strips needs --gsd (and --mosaic-gsd, when given) as positive numbers\n");
            return 2;
        }
        if (mosaicGsd.empty())
            mosaicPixel = imageGsd;
    }
    if (list.empty())
        list = onlyFile(folder, "*.lst", false);
    if (camera.empty() && !strips)
        camera = onlyFile(folder, "*.cmr", false);
    if (pos.empty() && !noPos)
        pos = onlyFile(folder, "*.eo", true);
    if (project.empty())
        project = folder;
    if (list.empty() || (camera.empty() && !strips))
        return 2;
    if (!answer.empty() && answer != "yes" && answer != "no" && answer != "cancel") {
        std::fprintf(stderr, "fastpair: --answer takes yes, no or cancel\n");
        return 2;
    }

    // The host keeps the tie-point folder beside the list.
    const size_t cut = list.find_last_of("/\\");
    if (!strips)
        compat::CreateFolder(((cut == std::string::npos ? std::string(".") : list.substr(0, cut)) + "/Detail").c_str());

    compat::SetMessageBoxHandler([&answer](const std::string& text, unsigned type) -> int {
        const unsigned buttons = type & 0xF;
        if (buttons != MB_YESNOCANCEL && buttons != MB_YESNO) {
            std::fprintf(stderr, "fastpair: %s\n", text.c_str());
            return IDOK;
        }
        if (!answer.empty()) {
            std::printf("%s %s\n", text.c_str(), answer.c_str());
            return parseAnswer(answer);
        }
        std::fprintf(stderr, "%s [y/n/c] ", text.c_str());
        std::string reply;
        if (!std::getline(std::cin, reply))
            reply = "c";
        return parseAnswer(reply);
    });

    Terminal terminal;
    const HWND listHwnd =
        compat::RegisterReceiver([&](UINT m, WPARAM w, LPARAM l) { return terminal.listBox(m, w, l); });
    const HWND statusHwnd = compat::RegisterReceiver([&](UINT m, WPARAM w, LPARAM l) { return terminal.status(m, w, l); });
    CListBox listBox(listHwnd);
    CWnd status(statusHwnd);
    ProcessInput input;
    input.statusWnd = &status;
    input.hostWnd = &listBox;

    if (strips) {
        input.imageGsd = imageGsd;
        input.mosaicGsd = mosaicPixel;
        const std::string turned = project + "/Mosice/Mosic.tif";
        COrderMatch().Fun_MatchImage(input, list.c_str(), pos.c_str(), project.c_str(), "");
        compat::UnregisterReceiver(listHwnd);
        compat::UnregisterReceiver(statusHwnd);
        if (!compat::FileExists(turned.c_str())) {
            std::fprintf(stderr, "fastpair: no mosaic was drawn\n");
            return 1;
        }
        // The mosaic stays as drawn, but a break in it fails the run.
        int breaks = 0;
        for (const std::string& line : terminal.lines)
            if (line.find(fastpair::kIdentityLinkNote) != std::string::npos ||
                line.find(fastpair::kNotDrawnNote) != std::string::npos) {
                std::fprintf(stderr, "fastpair: %s\n", line.c_str());
                ++breaks;
            }
        if (breaks) {
            std::fprintf(stderr, "fastpair: the mosaic %s is not whole: %d break(s) named above\n", turned.c_str(),
                         breaks);
            return 1;
        }
        return 0;
    }
    COrderMatch().Fun_MatchNoOrder(input, list.c_str(), pos.c_str(), project.c_str(), "", camera.c_str(), refine);

    compat::UnregisterReceiver(listHwnd);
    compat::UnregisterReceiver(statusHwnd);
    if (terminal.lines.empty())
        return 2;
    std::string stem = cut == std::string::npos ? list : list.substr(cut + 1);
    stem = stem.substr(0, stem.find_last_of('.'));
    const std::string tps =
        (cut == std::string::npos ? std::string(".") : list.substr(0, cut)) + "/Detail/" + stem + ".tps";
    const int missing = imagesWithoutTiePoints(list, tps);
    if (missing)
        std::fprintf(stderr, "fastpair: %d image(s) of the list have no tie points\n", missing);
    return terminal.lines.back() == "生成tps完成" && missing == 0 ? 0 : 1;
}
