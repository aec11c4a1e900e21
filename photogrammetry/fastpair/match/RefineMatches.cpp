// The least-squares check of the pair match files.
#include "fastpair/RefineMatches.h"

#include "fastpair/CorectInstrip.h"
#include "fastpair/ImageRead.h"
#include "fastpair/PairMatch.h"
#include "fastpair/Tracks.h"

#include "MatchFiles.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

using namespace fastpair;

// Maps level 0 to 5 onto nice values, where a higher number means less processor time; level 3 is
// the normal 0. Levels below 3 usually need privileges, and a refusal by the system comes back as
// false.
bool SetProcessPriority(int level)
{
    static const int nice[] = {-20, -10, -5, 0, 10, 19};
    if (level < 0 || level > 5)
        return false;
    // On Linux a thread id names one thread: the rest of the process keeps
    // its priority.
    const id_t thread = id_t(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, thread, nice[level]) == 0;
}

// Uses a thread of its own because lowering a priority is easy while raising it again usually
// needs privileges. The join makes the call blocking and keeps the captured reference to work
// valid.
void RunAtIdlePriority(const std::function<void()>& work)
{
    std::thread worker([&work] {
        SetProcessPriority(5);
        // An exception leaving a thread's function would end the whole process. It is reported on
        // stderr instead, and the caller is not told.
        try {
            work();
        } catch (...) {
            std::fprintf(stderr, "[RunAtIdlePriority] the work ended with an exception\n");
        }
    });
    worker.join();
}

void Fun_RefineAllMatches(std::vector<ListFormat>& list, CString matchDir, int factor)
{
    // Listed once for all images; refinement rewrites .txt files only, so the list stays valid
    // throughout.
    const std::vector<CString> indexFiles = ListIndexFiles(matchDir);
    RunAtIdlePriority([&] {
        for (int i = 0; i < int(list.size()); ++i)
            Fun_RefineImageMatches(i, list, indexFiles, factor);
    });
}

void Fun_RefineImageMatches(int i, std::vector<ListFormat>& list, const std::vector<CString>& indexFiles, int factor)
{
    if (i < 0 || size_t(i) >= list.size())
        return;
    const CString name = list[size_t(i)].imageName;
    const double scale = factor > 1 ? double(factor) : 1.0;
    for (const CString& indexPath : indexFiles) {
        // A cheap first test on the whole path. The exact test below compares the part before
        // "&&", so a pair is refined only under its first image.
        if (indexPath.Find(name) < 0)
            continue;
        const CString file = FileNameOf(indexPath);
        const int amp = file.Find("&&");
        if (amp < 0 || file.Left(amp) != name)
            continue;
        // For A&&B.Index the companion is A&&B.txt, and b becomes B, the text after the last
        // ampersand without its ending.
        const CString companion = indexPath.Left(indexPath.ReverseFind('.')) + ".txt";
        const CString b = StemOf(file.Mid(file.ReverseFind('&') + 1));

        int first = 0, second = 0;
        std::vector<DoubCpoint> matches;
        if (!Read_MatchFile(companion, first, second, matches))
            continue;
        for (const ListFormat& row : list) {
            if (row.imageName != b)
                continue;
            // Checked at full resolution; each match remembers its place so
            // that it is written back exactly as read.
            std::vector<DoubCpoint> scaled;
            for (size_t k = 0; k < matches.size(); ++k) {
                DoubCpoint m = matches[k];
                m.x1 *= scale;
                m.y1 *= scale;
                m.x2 *= scale;
                m.y2 *= scale;
                m.pt1.x = int(k);
                scaled.push_back(m);
            }
            Fun_RefinePairLsm(list[size_t(i)], row, scaled);
            std::vector<DoubCpoint> kept;
            // Survivors are fetched by their remembered place: if 1 and 3 of five were dropped,
            // the unscaled matches 0, 2 and 4 remain.
            for (const DoubCpoint& m : scaled)
                kept.push_back(matches[size_t(m.pt1.x)]);
            matches.swap(kept);
        }
        Write_MatchFile(companion, matches, first, second);
    }
}

// If either image cannot be opened, the check is skipped and matches stays whole, so the pair file
// keeps all its matches.
void Fun_RefinePairLsm(ListFormat first, ListFormat second, std::vector<DoubCpoint>& matches)
{
    CImageRead a, b;
    if (a.Open(first.imagePath, GA_ReadOnly) && b.Open(second.imagePath, GA_ReadOnly)) {
        CCorectInstrip check(1);
        check.LS_Match_ChangePoint_new(a.pDataset, b.pDataset, matches, 0, 0);
    }
    a.Close();
    b.Close();
}
