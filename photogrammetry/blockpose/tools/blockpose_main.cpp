// blockpose: runs Blockpose's main entry, and its control entry when the
// project has control points, on a project folder; progress lines go to the
// terminal, the orientation core's diagnostic lines to WORK/blockpose.log.
#include "blockpose/CVoxCube2Sb.h"
#include "blockpose/ProjectFiles.h"
#include "compat/files.h"
#include "compat/textcodec.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the command line into one image list, prepares the folders beside it and lets a
// CVoxCube2Sb block do the orientation. Success of the main run is judged twice: by its return
// value, then by reading its EO file back and comparing the image ids there with those of the
// list. The control run needs at least one oriented image and reuses the same block, work folder
// and progress object. Images left out are reported last, so they do not prevent the control run
// but still make the exit status 1.
const char* const kUsage =
    "usage: blockpose [--work DIR] [--control|--no-control] [--answer yes|no] [--verbose] PROJECT\n"
    "  PROJECT   the image list (NAME.lst) or the project folder holding one\n"
    "  --work    folder of the exchange files (default PROJECT_FOLDER/work)\n"
    "  --control run the control adjustment after the main run (default: when\n"
    "            Detail/control.txt and Detail/NAMEGCP.ctp exist)\n"
    "  --answer  answer to the library's questions (default no: stop)\n"
    "  --verbose diagnostic lines on the terminal instead of WORK/blockpose.log\n"
    "exit status: 0 every image oriented, 1 failure or images left out, 2 usage\n";

// A path that is not a folder comes back unchanged, and main checks that it exists. A folder gives
// a result only when it holds exactly one .lst file; with two, the choice would be arbitrary, so
// the result is empty just as with none.
std::string findList(const std::string& project)
{
    if (!compat::IsDirectory(project.c_str()))
        return project;
    CFileFind find;
    std::vector<std::string> found;
    bool more = find.FindFile((project + "/*.lst").c_str());
    while (more) {
        // FindNextFile must come before GetFilePath: it makes the found file current and tells
        // whether another follows, so the last file is still collected when it returns false.
        more = find.FindNextFile();
        found.push_back(find.GetFilePath().str());
    }
    return found.size() == 1 ? found[0] : std::string();
}

// Image ids of the rows of an EO file.
std::vector<std::string> orientedImages(const std::string& eoFile)
{
    std::vector<POS> rows;
    std::vector<std::string> ids;
    blockpose::Reporter quiet;
    // The empty handler swallows the reader's messages; a failed read simply gives no ids, which
    // main reports as a failed orientation.
    quiet.message = [](const std::string&) {};
    if (ReadEoPosFile(eoFile.c_str(), rows, &quiet))
        for (const POS& p : rows)
            ids.push_back(p.imageId.str());
    return ids;
}

} // namespace

int main(int argc, char** argv)
{
    std::string work, project;
    // -1 means that neither option was given and the project's files decide; 0 and 1 are forced
    // choices, and the last one on the command line wins.
    int control = -1;
    bool answer = false, verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that lacks its value fails this test and falls through to the usage branch, as
        // does a second project path.
        if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a == "--control") {
            control = 1;
        } else if (a == "--no-control") {
            control = 0;
        } else if (a == "--answer" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v != "yes" && v != "no") {
                std::fputs(kUsage, stderr);
                return 2;
            }
            answer = v == "yes";
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!a.empty() && a[0] != '-' && project.empty()) {
            project = a;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (project.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string list = findList(compat::NativePath(project));
    if (list.empty() || !compat::FileExists(list.c_str())) {
        std::fprintf(stderr, "blockpose: no image list (.lst) found for %s\n", project.c_str());
        return 1;
    }
    const std::string folder = blockpose::ProjectFolder(list.c_str()).str();
    const std::string name = blockpose::ProjectName(list.c_str()).str();
    if (work.empty())
        work = folder + "/work";
    if (!compat::CreateFolder(work.c_str())) {
        std::fprintf(stderr, "blockpose: cannot create the work folder %s\n", work.c_str());
        return 1;
    }
    compat::CreateFolder((folder + "/Adjustment").c_str());
    compat::CreateFolder((folder + "/Detail/bundle").c_str());

    // The terminal keeps progress and messages; the core's diagnostic lines
    // go to the log unless asked for.
    std::fflush(stdout);
    // The duplicate must be taken before freopen: it keeps pointing at the original output while
    // stdout itself is moved to the log.
    FILE* terminal = fdopen(dup(fileno(stdout)), "w");
    const std::string log = work + "/blockpose.log";
    if (!verbose && !std::freopen(log.c_str(), "w", stdout)) {
        std::fprintf(stderr, "blockpose: cannot write %s\n", log.c_str());
        return 1;
    }
    // Line buffering shows each progress line as soon as it ends, even when the output is a pipe;
    // it has to be set before the first write to the stream.
    setvbuf(terminal, nullptr, _IOLBF, 0);

    int messages = 0;
    blockpose::Reporter reporter;
    reporter.progress = [terminal](const std::string& line) {
        std::fprintf(terminal, "[blockpose] %s%s", line.c_str(), line.empty() || line.back() != '\n' ? "\n" : "");
    };
    reporter.message = [terminal, &messages](const std::string& text) {
        ++messages;
        std::fprintf(terminal, "[blockpose] 提示: %s\n", text.c_str());
    };
    reporter.ask = [terminal, answer](const std::string& question, bool) {
        std::fprintf(terminal, "[blockpose] 问题: %s -> %s\n", question.c_str(), answer ? "是" : "否");
        // The answer is fixed by --answer, so a run never waits for input.
        return answer;
    };
    CVoxCube2Sb block;
    block.SetReporter(reporter);
    ProgramAdjustment progress;

    const std::string eo = work + "/eo_opkjd.eo";
    // An EO file from an earlier run would otherwise be read back below and its images counted as
    // oriented by this one.
    std::remove(eo.c_str());
    if (!block.TransDataVx2Sba(list.c_str(), work.c_str(), 0, 0, &progress))
        return 1;
    ImageListBlock rows;
    blockpose::Reporter quiet;
    quiet.message = [](const std::string&) {};
    ReadLstFile(rows, list.c_str(), &quiet);
    const std::vector<std::string> oriented = orientedImages(eo);
    std::string missing;
    for (const ListFormat& r : rows.rows)
        if (std::find(oriented.begin(), oriented.end(), r.imageId.str()) == oriented.end())
            missing += " " + r.imageId.str();
    if (oriented.empty()) {
        std::fprintf(terminal, "[blockpose] 定向失败: 没有生成外方位元素\n");
        return 1;
    }
    std::fprintf(terminal, "[blockpose] 已定向 %zu / %zu 张影像\n", oriented.size(), rows.rows.size());

    const std::string ctp = folder + "/Detail/" + name + "GCP.ctp";
    const bool haveControl =
        compat::FileExists((folder + "/Detail/control.txt").c_str()) && compat::FileExists(ctp.c_str());
    // --control runs the adjustment even when the control files were not found; without either
    // option both files must exist.
    if (control == 1 || (control == -1 && haveControl)) {
        std::vector<CameraFormat> cameras;
        ReadCmrFile((folder + "/" + name + ".cmr").c_str(), cameras, &quiet);
        // The last setting is the first camera's pixel size times 0.001, so a pixelSizeX of 4
        // gives 0.004; with no camera read it is 0.
        double settings[5] = {0, 0, 0, 0, cameras.empty() ? 0.0 : cameras[0].pixelSizeX * 0.001};
        const std::string tps = work + "/Tps_new.txt";
        // A Tps_new.txt already in the work folder is kept; the project's .tps is copied only when
        // there is none.
        if (!compat::FileExists(tps.c_str()))
            blockpose::CopyTextFile((folder + "/Detail/" + name + ".tps").c_str(), tps.c_str());
        double error = 0;
        if (!block.TransDataVx2Sba_control(list.c_str(), work.c_str(), 0, 0, settings, &progress, error))
            return 1;
        std::fprintf(terminal, "[blockpose] 控制点平差中误差 %.4f px\n", error);
        // Written as a negation so that NaN fails as well as zero and negative values.
        if (!(error > 0))
            return 1;
    }
    if (!missing.empty()) {
        std::fprintf(terminal, "[blockpose] 未定向的影像:%s\n", missing.c_str());
        return 1;
    }
    return 0;
}
