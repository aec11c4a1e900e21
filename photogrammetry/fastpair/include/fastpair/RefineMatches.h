// Least-squares check of the pair match files: every match of every pair
// file is checked between the two full-resolution images and the matches
// that fail are dropped from the file. Runs on a worker thread at idle
// priority; the calling thread waits for it and keeps its own priority.
#pragma once

#include "fastpair/MatchRecords.h"
#include "fastpair/Records.h"

#include <functional>
#include <vector>

// Checks the pair files of the match folder, image after image. Positions
// in the files are in pixels of images reduced by `factor`: they are scaled
// up for the check and written back as they were.
FASTPAIR_EXPORT void Fun_RefineAllMatches(std::vector<ListFormat>& list, CString matchDir, int factor = 1);
// The pairs whose first image is list row i (its `imageName` before "&&").
FASTPAIR_EXPORT void Fun_RefineImageMatches(int i, std::vector<ListFormat>& list, const std::vector<CString>& indexFiles,
                                            int factor = 1);
// Keeps the matches (full-resolution positions) that least-squares matching
// confirms; unchanged when either image cannot be opened.
FASTPAIR_EXPORT void Fun_RefinePairLsm(ListFormat first, ListFormat second, std::vector<DoubCpoint>& matches);

// Priority of the calling thread: 0 realtime, 1 high, 2 above normal,
// 3 normal, 4 below normal, 5 idle (nice -20, -10, -5, 0, 10, 19). False for
// another level, or when the system refuses (raising needs privileges).
FASTPAIR_EXPORT bool SetProcessPriority(int level);
// Runs `work` on a new thread at idle priority and waits for it.
FASTPAIR_EXPORT void RunAtIdlePriority(const std::function<void()>& work);
