/*
 * Runs the fastpair data code against small files written into a test folder and compares the
 * records, lists and messages that come back. Most tests build one CBasicOperation and call it
 * step by step. Readlst fills its strip and image lists, and later calls reorder, merge or query
 * them, so a list has to be read or set up by hand first. Message boxes are caught as console
 * text, and their exact wording is part of what is checked. Many expected values come from rows
 * with missing columns, where some readers keep the previous row's value and others do not.
 */
#include "fastpair/BasicOperation.h"
#include "fastpair/Status.h"

#include "compat/files.h"
#include "compat/testhost.h"

#include "capturedoutput.h"

#include "pyrun.h"

#include <opencv2/core/types_c.h>

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

using namespace phototest;

namespace {

// Turns the CStrings into std::string, so a whole list can be compared with a literal vector in
// one EXPECT_EQ.
std::vector<std::string> strs(const std::vector<CString>& v)
{
    std::vector<std::string> out;
    for (const CString& s : v)
        out.push_back(s.str());
    return out;
}

} // namespace

// Records start from marker values such as -99 or -9999 rather than from 0, so a field that no
// reader fills keeps its marker.
TEST(Records, DefaultsAndDeepCopies)
{
    EXPECT_EQ(ListFormat().distance, 999999999.0);
    EXPECT_EQ(ListFormat().listIndex, -99);
    EXPECT_EQ(NewPos().Z, -9999.0);
    EXPECT_EQ(IndexPoint().flag, 1);
    BSPoint b;
    EXPECT_EQ(b.attribute, -1);
    EXPECT_EQ(b.number6, -1);
    EXPECT_EQ(b.weight, -1.0f);
    POS p;
    p.listRow.imagePath = "a/b.tif";
    // The copy is made before the source changes, so a path shared between the two records would
    // show up as "changed" in q.
    POS q = p;
    p.listRow.imagePath = "changed";
    EXPECT_EQ(q.listRow.imagePath, "a/b.tif");
}

// Both types inherit the allocation of CFreeListBase and differ in pad alone, which makes one
// block clearly too small for the other type.
struct Small : CFreeListBase { char pad[8]; };
struct Large : CFreeListBase { char pad[200]; };

TEST(Records, FreeListReusesBlocksOnlyForObjectsThatFit)
{
    Small* s = new Small;
    // The address is saved before the delete, because the pointer itself may not be used
    // afterwards.
    void* sBlock = s;
    delete s;
    // A freed block becomes the head of the shared static list, which is where the next new looks.
    EXPECT_EQ(static_cast<void*>(CFreeListBase::freelist), sBlock);
    Large* l = new Large;   // too large for the small block
    EXPECT_NE(static_cast<void*>(l), sBlock);
    // The small block was passed over for the Large object but stayed on the list, so this request
    // gets it.
    Small* s2 = new Small;
    EXPECT_EQ(static_cast<void*>(s2), sBlock);
    void* lBlock = l;
    delete l;
    Small* s3 = new Small;  // a larger block may serve a smaller object
    EXPECT_EQ(static_cast<void*>(s3), lBlock);
    delete s2;
    delete s3;
}

// ProgressBegin sets the bounds that each ProgressStep needs, so the same lower and upper
// variables are passed through all the calls.
TEST(Status, ProgressWrapsAtTheUpperBound)
{
    compat::RecordingWindow host;
    CProgressCtrl bar(host.hwnd());
    int lower = -1, upper = -1;
    fastpair::ProgressBegin(&bar, 2, lower, upper);
    EXPECT_TRUE(host.visible());
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);
    fastpair::ProgressStep(&bar, lower, upper);
    fastpair::ProgressStep(&bar, lower, upper);
    EXPECT_EQ(host.pos(), 2);
    // A full bar is set back to the lower bound before it steps. The
    // recording bar would wrap by itself too, so the messages tell.
    const size_t before = host.messages().size();
    // Position 2 equals the upper bound, so this step first goes back to 0 and then advances to 1.
    fastpair::ProgressStep(&bar, lower, upper);
    EXPECT_EQ(host.pos(), 1);
    std::vector<std::pair<UINT, WPARAM>> sent;
    for (size_t i = before; i < host.messages().size(); ++i)
        sent.emplace_back(host.messages()[i].msg, host.messages()[i].wParam);
    // The order matters: the position is asked for, set to the lower bound 0, and only then
    // stepped. Stepping before the reset would leave the bar at 0 instead of 1.
    EXPECT_EQ(sent, (std::vector<std::pair<UINT, WPARAM>>{{PBM_GETPOS, 0}, {PBM_SETPOS, 0}, {PBM_STEPIT, 0}}));
    fastpair::ProgressEnd(&bar);
    EXPECT_FALSE(host.visible());
    // The bound travels in 16 bits.
    fastpair::ProgressBegin(&bar, 65537, lower, upper);
    // 65537 is 65536 + 1, so 1 is left in the low 16 bits, and the caller's upper is set to that
    // reduced value.
    EXPECT_EQ(upper, 1);

    CWnd list(host.hwnd());
    fastpair::StatusLine(&list, "正在生成tps");
    fastpair::StatusLine(&list, "生成tps完成");
    EXPECT_EQ(host.lines(), (std::vector<std::string>{"正在生成tps", "生成tps完成"}));
    // Each status line is appended and selected, so after two lines the selection is index 1, the
    // newest.
    EXPECT_EQ(host.currentSelection(), 1);
}

TEST(ImageList, RowsAreSplitAndGroupedByStrip)
{
    const std::string d = freshDir("lst");
    // The second header line limits the reading to 5 rows, so the malformed sixth row is never
    // reached and causes no message. The first row begins with blanks, which are skipped, and its
    // path contains a blank that must not end the column.
    const std::string lst = write(d + "/p.lst",
                                  "StripNum 2\r\nImageNum 5\r\ncolumns\r\n"
                                  "  001 1 a.tif D:\\my data\\a.tif cam1\r\n"
                                  "002 2 b.tif D:\\my data\\b.tif cam1\r\n"
                                  "003 1 c.tif /x/c.tif   \r\n"
                                  "004\t2\tdd.tif\r\n"
                                  "005 1 e.tif /x/e.tif camA\r\n"
                                  "006 bad\r\n");
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    CBasicOperation op;
    const bool read = op.Readlst(lst.c_str());
    // The captured text is compared before the result is asserted, so a failed read still shows
    // which message was given.
    EXPECT_EQ(console.text().toStdString(), "");
    ASSERT_TRUE(read);
    EXPECT_EQ(op.stripCount, 2);
    EXPECT_EQ(op.imageCount, 5);
    EXPECT_EQ(strs(op.stripIds), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(op.stripImageCounts, (std::vector<int>{3, 2}));
    // Rows are regrouped by strip in order of first appearance and keep file order inside a strip:
    // 001, 003, 005 for strip 1, then 002, 004 for strip 2. Indexes into listRows below follow
    // this order, not the file's.
    EXPECT_EQ(strs(op.imageIds), (std::vector<std::string>{"001", "003", "005", "002", "004"}));
    EXPECT_EQ(op.listRows[0].imagePath, "D:\\my data\\a.tif");
    EXPECT_EQ(op.listRows[0].cameraName, "cam1");
    // A row ending in blanks puts the rest into the path, camera empty.
    EXPECT_EQ(op.listRows[1].imagePath, "/x/c.tif  ");
    EXPECT_EQ(op.listRows[1].cameraName, "");
    // After a three-column row the reader stays with three columns: a later
    // five-column row gets columns 3 to 5 as its name, and keeps the path and
    // camera of the last five-column row.
    EXPECT_EQ(op.listRows[2].imageName, "e.tif /x/e.tif camA");
    EXPECT_EQ(op.listRows[2].imagePath, "/x/c.tif  ");
    // Index 4 is row 004, the second image of strip 2 and the last one after grouping.
    EXPECT_EQ(op.listRows[4].imageName, "dd.tif");
}

TEST(ImageList, FailuresAreToldAndLeaveTheListEmpty)
{
    const std::string d = freshDir("lstbad");
    CBasicOperation op;
    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    bool read = op.Readlst((d + "/none.lst").c_str());
    EXPECT_EQ(console.text().toStdString(), d + "/none.lst" + "List文件打开失败\n");
    EXPECT_FALSE(read);

    const std::string bad = write(d + "/bad.lst", "S 1\nI 3\nhead\n1 1 a.tif\n\n3 1 c.tif\n");
    suitetest::CapturedOutput row;
    read = op.Readlst(bad.c_str());
    // Three header lines and one good row come before the empty row, so its number is 4 when
    // counted from 0.
    EXPECT_EQ(row.text().toStdString(), "lst文件第4行出错，请检查！\n路径为：" + bad + "\n");
    EXPECT_FALSE(read);
    EXPECT_TRUE(op.listRows.empty());
    // A failed read empties the rows but not the strip ids: strip 1 from the good first row is
    // still there. Callers therefore have to go by the return value.
    EXPECT_EQ(strs(op.stripIds), std::vector<std::string>{"1"});

    const std::string none = write(d + "/zero.lst", "S 1\nI 0\nhead\nbad row\n");
    // With an image count of 0 no row is looked at, so the bad row does no harm and an empty list
    // counts as success.
    EXPECT_TRUE(op.Readlst(none.c_str()));
    EXPECT_TRUE(op.listRows.empty());
}

// The list rows are split without std::regex (which recurses once per
// character): rows of any length are read, and short rows split exactly as
// the expressions of the list format say.
TEST(ImageList, RowsOfAnyLengthSplitAsTheExpressionsSay)
{
    const std::string d = freshDir("lstlong");
    CBasicOperation op;
    const std::string longPath(40000, 'p');
    write(d + "/long.lst", "S 1\nI 1\nh\n1 1 a.tif " + longPath + " cam\n");
    // The 40000 characters sit in the path column, between two ordinary columns, so the split has
    // to find both ends of a very long field.
    ASSERT_TRUE(op.Readlst((d + "/long.lst").c_str()));
    EXPECT_EQ(op.listRows[0].imagePath.GetLength(), 40000);
    EXPECT_TRUE(op.listRows[0].imagePath == longPath.c_str());
    EXPECT_EQ(op.listRows[0].cameraName, "cam");
    // Texts too long for the expression engine do not match.
    std::vector<CString> g;
    EXPECT_FALSE(op.LineMatch(longPath.c_str(), "{p*}", g));

    // Braces mark the captured columns. The fourth column excludes tabs but not blanks, so a path
    // may contain blanks and the last run of blanks that still fits separates it from the camera.
    const char* five = "{[^ \\t]+}[ \\t]+{[^ \\t]+}[ \\t]+{[^ \\t]+}[ \\t]+{[^\\t]+}[ \\t]+{.*}";
    // Here the name is the last column and may contain blanks, so it takes the rest of the row up
    // to a tab.
    const char* three = "{[^ \\t]+}[ \\t]+{[^ \\t]+}[ \\t]+{[^\\t]+}";
    const std::string alphabet = "ab \t\r";
    // The fixed seed gives the same 1500 rows in every run, so a failing row can be reproduced.
    // Unsigned arithmetic wraps, which this generator relies on.
    unsigned seed = 12345;
    for (int n = 0; n < 1500; ++n) {
        std::string row;
        // The remainder is 0 to 12, so rows have 3 to 15 characters: some too short for any match,
        // others long enough for five columns.
        const size_t length = 3 + (seed = seed * 1103515245u + 12345u) % 13;
        for (size_t k = 0; k < length; ++k)
            row += alphabet[((seed = seed * 1103515245u + 12345u) >> 16) % alphabet.size()];
        if (row.back() == '\r')
            row.back() = 'a';   // a final CR belongs to the line end
        // One row per file keeps the reader's switch to three columns from affecting the next row.
        // The same op reads all the files, so fields left over from an earlier one would show as a
        // difference.
        write(d + "/r.lst", "S 1\nI 1\nh\n" + row + "\n");
        suitetest::CapturedOutput console;
        const bool read = op.Readlst((d + "/r.lst").c_str());
        const std::string said = console.text().toStdString();
        // A row that is not read is told (the box names the line and the file).
        ASSERT_EQ(said.empty(), read) << "row '" << row << "': " << said;
        if (!read)
            ASSERT_NE(said.find("行出错，请检查！\n路径为：" + d + "/r.lst\n"), std::string::npos) << said;
        std::vector<std::string> expected;
        // The five-column expression has to be tried first, since a row that fits it can fit the
        // shorter one too. The || stops at the first match, so g holds the groups of the
        // expression that applied.
        if (op.LineMatch(row.c_str(), five, g) || op.LineMatch(row.c_str(), three, g))
            expected = strs(g);
        // Three groups are padded with two empty fields, and a row without a match becomes five
        // empty ones. The first group needs at least one character, so an empty expected[0] means
        // that the row must be refused.
        expected.resize(5);
        std::vector<std::string> got;
        if (read) {
            const ListFormat& r = op.listRows.at(0);
            got = {r.imageId.str(), r.stripId.str(), r.imageName.str(), r.imagePath.str(), r.cameraName.str()};
        }
        ASSERT_EQ(read, !expected[0].empty()) << "row '" << row << "'";
        if (read)
            ASSERT_EQ(got, expected) << "row '" << row << "'";
    }
}

TEST(ImageList, LineMatchSyntax)
{
    CBasicOperation op;
    std::vector<CString> g;
    // The match may begin anywhere: the two leading blanks are skipped, and "ab12" splits where
    // letters turn into digits.
    EXPECT_TRUE(op.LineMatch("  ab12 cd", "{[a-z]+}{\\d+}", g));
    EXPECT_EQ(strs(g), (std::vector<std::string>{"ab", "12"}));
    EXPECT_FALSE(op.LineMatch("xyz", "{[0-9]+}", g));
    // A failed match also clears the groups, so those of the previous call cannot be taken for new
    // ones.
    EXPECT_TRUE(g.empty());
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    // A broken expression gives a message and an empty result in this form, and plain false in the
    // form that fills a vector.
    const bool none = op.LineMatch("abc", "{[a-").empty();
    EXPECT_EQ(console.text().toStdString(), "正则表达式没写对吧，检查检查！\n");
    EXPECT_TRUE(none);
    EXPECT_FALSE(op.LineMatch("abc", "{[a-", g));
}

// A strip id such as 3B is cut back to its base 3, and its images are put in among those of the
// base strip when the two are neighbours. The input is built by hand in the state ChangLstBF
// expects.
TEST(ListConversion, ReflownStripsMergeIntoTheirBase)
{
    struct Case
    {
        std::string rows;   // "id strip" pairs
        std::vector<std::string> strips;
        std::vector<std::string> ids;
    };
    // In the first case 0302B lands right after 0302. In the third the base strip descends, so
    // 0304 goes to the front. In the fourth strip 4 lies between 3 and 3B, so 3B is renamed but
    // not merged and 3 appears twice. Ids that begin with a letter, A1 and A2, have an empty base
    // and become one strip.
    const std::vector<Case> cases = {
        {"0301 3|0302 3|0303 3|0302B 3B", {"3"}, {"0301", "0302", "0302B", "0303"}},
        {"0301 3|0302 3|0304 3B|0300 3B", {"3"}, {"0301", "0302", "0300", "0304"}},
        {"0303 3|0302 3|0301 3|0304 3B", {"3"}, {"0304", "0303", "0302", "0301"}},
        {"01 3|02 4|05 3B", {"3", "4", "3"}, {"01", "02", "05"}},
        {"0305 3B|0301 3|0302 3", {"3"}, {"0301", "0302", "0305"}},
        {"1 A1|2 A2", {""}, {"1", "2"}},
        {"11 5|12 5", {"5"}, {"11", "12"}},
        {"0301 3|0305 3|0303 3B", {"3"}, {"0301", "0303", "0305"}},
    };
    for (const Case& c : cases) {
        CBasicOperation op;
        std::string rest = c.rows;
        while (!rest.empty()) {
            const size_t bar = rest.find('|');
            const std::string row = rest.substr(0, bar);
            // Without a further bar the rest becomes empty, which ends the loop after the last
            // pair.
            rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
            ListFormat r;
            r.imageId = row.substr(0, row.find(' '));
            r.stripId = row.substr(row.find(' ') + 1);
            r.imageName = r.imageId + ".tif";
            r.imagePath = "x";
            // Strip ids are collected once each, in order of first appearance, and that order
            // decides which strips are neighbours.
            bool known = false;
            for (auto& s : op.stripIds)
                known = known || s == r.stripId;
            if (!known)
                op.stripIds.push_back(r.stripId);
            op.listRows.push_back(r);
        }
        // Rows grouped by strip as Readlst leaves them.
        std::vector<ListFormat> grouped;
        for (auto& s : op.stripIds)
            for (auto& r : op.listRows)
                if (r.stripId == s)
                    grouped.push_back(r);
        op.listRows = grouped;
        op.ChangLstBF();
        EXPECT_EQ(strs(op.stripIds), c.strips) << c.rows;
        EXPECT_EQ(strs(op.imageIds), c.ids) << c.rows;
        // Each row went in with path "x", so the empty path shows that the conversion rebuilds the
        // rows without it.
        EXPECT_EQ(op.listRows.front().imagePath, "");
    }
}

TEST(ListConversion, PathsAndFolders)
{
    const std::string d = freshDir("paths");
    write(d + "/p.lst", "S 2\nI 3\nh\n1 A a.tif /a.tif c\n2 B b.x.tif /b c\n3 A noext /n c\n");
    CBasicOperation op;
    ASSERT_TRUE(op.Readlst((d + "/p.lst").c_str()));
    std::vector<CString> files;
    op.GetStripFiles("A", "/f", files);
    // The text after the last dot is replaced by the new extension. A name without a dot has
    // nothing in front of one, so "noext" gives "/f/.scp".
    EXPECT_EQ(strs(files), (std::vector<std::string>{"/f/a.scp", "/f/.scp"}));
    op.GetStripAttFiles("B", "/f", files);
    // The vector is refilled by each call: strip B gives one entry although two were in it before.
    // Just the last extension goes, so b.x.tif keeps its "b.x".
    EXPECT_EQ(strs(files), std::vector<std::string>{"/f/Attb.x.scp"});
    op.GetStripGrdFiles("B", "/f", files);
    EXPECT_EQ(strs(files), std::vector<std::string>{"/f/b.x.ground"});
    op.GetAllImgFiles("/f", files);
    EXPECT_EQ(files.size(), 3u);
    op.GetStripImgIndex("Z", files);
    // An unknown strip also clears the vector, so the three paths from the call before do not
    // remain.
    EXPECT_TRUE(files.empty());
    // A name from the list never leaves the folder it is put in.
    op.listRows[0].imageName = "..\\..\\up.tif";
    op.GetStripFiles("A", "/f", files);
    EXPECT_EQ(files[0], "/f/up.scp");
    op.GetAllImgFiles("/f", files);
    EXPECT_EQ(files[0], "/f/up.tif");
    // Reading again restores the image name that was overwritten above.
    ASSERT_TRUE(op.Readlst((d + "/p.lst").c_str()));

    compat::CreateFolder((d + "/res").c_str());
    compat::CreateFolder((d + "/res/sub").c_str());
    write(d + "/res/a.scp", "x");
    write(d + "/res/b.cp", "x");
    write(d + "/res/sub/c.scp", "x");
    op.GetAllFilePath1((d + "/res").c_str(), files);
    // Files of both extensions are listed, but subfolders are not entered, so sub/c.scp is
    // missing.
    EXPECT_EQ(strs(files), (std::vector<std::string>{d + "/res/a.scp", d + "/res/b.cp"}));
    // Links inside are removed themselves; what they point to stays.
    compat::CreateFolder((d + "/outside").c_str());
    write(d + "/outside/keep.txt", "x");
    ASSERT_EQ(symlink((d + "/outside").c_str(), (d + "/res/sub/folderlink").c_str()), 0);
    ASSERT_EQ(symlink((d + "/outside/keep.txt").c_str(), (d + "/res/filelink").c_str()), 0);
    ASSERT_EQ(symlink((d + "/nowhere").c_str(), (d + "/res/dangling").c_str()), 0);
    // The folder is emptied but stays itself. Links to a folder, to a file and to nothing are all
    // present, since each needs its own handling when the content is removed.
    op.myDeleteDirectory((d + "/res").c_str());
    EXPECT_TRUE(compat::IsDirectory((d + "/res").c_str()));
    EXPECT_FALSE(compat::FileExists((d + "/res/sub").c_str()));
    EXPECT_FALSE(compat::FileExists((d + "/res/a.scp").c_str()));
    EXPECT_FALSE(compat::IsSymbolicLink((d + "/res/filelink").c_str()));
    EXPECT_FALSE(compat::IsSymbolicLink((d + "/res/dangling").c_str()));
    EXPECT_EQ(readFile(d + "/outside/keep.txt"), "x");

    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    // The block folder is looked for beside the list file. The result is 1 without a block, 0 with
    // a message when a block is not merged yet, and 2 once both merge files exist.
    const int unblocked = op.IsExistBlockPrjInMainPrj((d + "/p.lst").c_str());
    compat::CreateFolder((d + "/block").c_str());
    write(d + "/block/block.txt", "b1\n");
    const int blocked = op.IsExistBlockPrjInMainPrj((d + "/p.lst").c_str());
    const QString said = console.text();
    EXPECT_TRUE(said.endsWith("工程存在分区，请先合区！\n")) << said.toStdString();
    EXPECT_EQ(unblocked, 1);
    EXPECT_EQ(blocked, 0);
    write(d + "/block/MergeTPS.txt", "x\n");
    write(d + "/block/MergeLst.lst", "x\n");
    EXPECT_EQ(op.IsExistBlockPrjInMainPrj((d + "/p.lst").c_str()), 2);

    // The heading line and lines of mere blanks or tabs are skipped. Columns here are id, name,
    // strip, whereas the list file has the strip second.
    write(d + "/rel.txt", "head\n001 a.tif 1\n   \n\t\n002\tb.tif\t2\n");
    std::vector<ListFormat> rows;
    ASSERT_TRUE(op.ReadImgIndexRelation((d + "/rel.txt").c_str(), rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].imageName, "b.tif");
    EXPECT_EQ(rows[1].stripId, "2");
}

// One file is read into three record types and by a separate position reader. They differ in where
// the angles go and in what a missing column leaves behind.
TEST(Orientation, EoAndPosColumnsGoWhereTheRecordsSay)
{
    const std::string d = freshDir("eo");
    write(d + "/eo.txt", "units\r\ntitles\r\nS1 I1 1.5 2.5 3.5 0.1 0.2 0.3 extra\r\nS1 I2 4 5 6 0.4 0.5\r\n\r\n");
    CBasicOperation op;
    std::vector<POS> pos;
    ASSERT_TRUE(op.Read_EoFile((d + "/eo.txt").c_str(), pos));
    // Two heading lines are skipped, and the blank line at the end counts as a row, which makes
    // three.
    ASSERT_EQ(pos.size(), 3u);
    EXPECT_EQ(pos[0].imageId, "I1");
    EXPECT_EQ(pos[0].stripId, "S1");
    EXPECT_EQ(pos[0].angle2, 0.2);
    EXPECT_EQ(pos[1].angle3, 0.3);   // missing value keeps the previous line's
    EXPECT_EQ(pos[2].imageId, "I2");   // blank line copies the previous row
    std::vector<NewPos> np;
    ASSERT_TRUE(op.Read_EoFile((d + "/eo.txt").c_str(), np));
    // This record takes the first two angles in swapped order: 0.1 and 0.2 in the file become
    // angle2 and angle1.
    EXPECT_EQ(np[0].angle1, 0.2);
    EXPECT_EQ(np[0].angle2, 0.1);
    EXPECT_EQ(np[0].stripId, "S1");
    std::vector<ListFormat> lf;
    ASSERT_TRUE(op.Read_EoFile((d + "/eo.txt").c_str(), lf));
    EXPECT_EQ(lf[0].imagePath, "extra");
    // The ninth column is text and does not carry over: the second row has none and gets an empty
    // path, not "extra".
    EXPECT_EQ(lf[1].imagePath, "");
    EXPECT_EQ(lf[0].kappa, 0.3);
    EXPECT_EQ(lf[1].X, 4.0);
    std::vector<POS> p2;
    ASSERT_TRUE(op.Fun_GetPOSXYZ((d + "/eo.txt").c_str(), p2));
    // This reader leaves the angles at 0, even for I2, whose line has two of them. The position
    // still carries over, so the blank line gets Z 6 from I2.
    EXPECT_EQ(p2[1].angle3, 0.0);
    EXPECT_EQ(p2[2].angle1, 0.0);
    EXPECT_EQ(p2[2].Z, 6.0);

    suitetest::CapturedOutput quiet; // a box would be printed here, no window showing it
    const bool readEmpty = op.Read_EoFile("", pos);
    const bool readNone = op.Read_EoFile((d + "/none").c_str(), lf);
    // Read_EoFile fails without a message, so its callers have to report the failure.
    // Fun_GetPOSXYZ below shows a box itself.
    EXPECT_EQ(quiet.text().toStdString(), "");
    EXPECT_FALSE(readEmpty);
    EXPECT_FALSE(readNone);
    suitetest::CapturedOutput console;
    const bool readPos = op.Fun_GetPOSXYZ((d + "/none").c_str(), p2);
    EXPECT_EQ(console.text().toStdString(), d + "/none" + "文件打开失败，返回！\n");
    EXPECT_FALSE(readPos);
}

TEST(Orientation, CamerasAndPrincipalPoints)
{
    const std::string d = freshDir("cmr");
    // The second camera has no values after "alt" and "w", which tests what is carried over from
    // the first.
    write(d + "/c.cmr", "header\nbegin_camera_parameters\nid camA\ntext t1\nf 35.5\nx0y0 0 0\nalt 0.12 -0.05\n"
                        "w 6000\nh 4000\npsx 3.9\npsy 3.8\nn 1\nend_camera_parameters\n"
                        "begin_camera_parameters\nid camB\ntext t2\nf 50\nx0y0 0 0.3\nalt\nw\nh 3000\npsx 4.5\n"
                        "psy 4.4\nn 2\nend_camera_parameters\n");
    CBasicOperation op;
    std::vector<CameraFormat> cams;
    ASSERT_TRUE(op.Fun_ReadCmrFile((d + "/c.cmr").c_str(), cams));
    ASSERT_EQ(cams.size(), 2u);
    EXPECT_EQ(cams[1].cameraName, "camB");
    EXPECT_EQ(cams[1].width, 6000);   // missing value keeps the first camera's
    EXPECT_EQ(cams[1].altX0, 0.12);
    std::vector<CameraFormat> cube;
    op.ReadCmrFile_pCube((d + "/c.cmr").c_str(), cube);
    ASSERT_EQ(cube.size(), 2u);
    EXPECT_EQ(cube[0].pixelSizeY, 3.8);

    write(d + "/p.lst", "S 1\nI 2\nh\n1 1 a.tif /a camA\n2 1 b.tif /b nocam\n");
    ASSERT_TRUE(op.Readlst((d + "/p.lst").c_str()));
    op.Fun_GetIMagePriPs(cams);
    // camA has 0 0 as its principal point, so the alternative pair 0.12 -0.05 is taken over. camB
    // has 0.3 in y and keeps it.
    EXPECT_EQ(cams[0].x0, 0.12);
    EXPECT_EQ(cams[0].y0, -0.05);
    EXPECT_EQ(cams[1].y0, 0.3);
    // Camera values reach a row by camera name. The second row names an unknown camera, so its
    // focal length stays 0.
    EXPECT_EQ(op.listRows[0].x0, 0.12);
    EXPECT_EQ(op.listRows[0].pixelSize, 3.9);
    EXPECT_EQ(op.listRows[0].width, 6000);
    EXPECT_EQ(op.listRows[1].focalLength, 0.0);

    write(d + "/empty.cmr", "nothing\n");
    EXPECT_TRUE(op.Fun_ReadCmrFile((d + "/empty.cmr").c_str(), cams));
    // A file without a camera block is read successfully but still clears the two cameras from
    // before.
    EXPECT_TRUE(cams.empty());
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    const bool read = op.Fun_ReadCmrFile((d + "/none.cmr").c_str(), cams);
    EXPECT_EQ(console.text().toStdString(), "相机文件打开失败，请确认相机文件是否存在！\n");
    EXPECT_FALSE(read);
}

TEST(Orientation, ListPutInFlightOrderFromEo)
{
    const std::string d = freshDir("flight");
    write(d + "/p.lst", "S 4\nI 6\nh\n1 3 a.tif /a c\n2 3a b.tif /b c\n3 3b c.tif /c c\n4 4 d.tif /d c\n"
                        "5 4 e.tif /e c\n6 3 f.tif /f c\n");
    // Strip 3 runs along X (descending in the file); strip 4 at 80 degrees.
    write(d + "/eo.txt", "u\nt\n3 1 30 0 0 0 0 0\n3a 2 10 0.1 0 0 0 0\n3b 3 20 0.2 0 0 0 0\n3 6 0 0 0 0 0 0\n"
                         "4 4 0.3 2 0 0 0 0\n4 5 0 0.1 0 0 0 0\n");
    CBasicOperation op;
    ASSERT_TRUE(op.Readlst((d + "/p.lst").c_str()));
    ASSERT_TRUE(op.ChangLstBF_Eo((d + "/eo.txt").c_str()));
    EXPECT_EQ(strs(op.stripIds), (std::vector<std::string>{"3", "4"}));
    // Strips 3, 3a and 3b become one, ordered by X: images 6, 2, 3, 1 lie at 0, 10, 20, 30. In
    // strip 4 image 5 at (0, 0.1) comes before image 4 at (0.3, 2).
    EXPECT_EQ(strs(op.imageIds), (std::vector<std::string>{"6", "2", "3", "1", "5", "4"}));
    EXPECT_EQ(strs(op.imageNames)[0], "f.tif");

    write(d + "/short.txt", "u\nt\n3 1 30 0 0 0 0 0\n");
    // The conversion above merged the strips, so the list is read again to start from four.
    ASSERT_TRUE(op.Readlst((d + "/p.lst").c_str()));
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    const bool changed = op.ChangLstBF_Eo((d + "/short.txt").c_str());
    EXPECT_EQ(console.text().toStdString(), "Eo对应像片的个数小于Lst中对应航带像片的个数，请重新准备Eo文件\n");
    EXPECT_FALSE(changed);
    // The missing images are noticed before anything is merged, so the strips are still 3, 3a, 3b
    // and 4.
    EXPECT_EQ(op.stripIds.size(), 4u);
}

TEST(MatchService, RepeatedPairsAreRejected)
{
    CBasicOperation op;
    std::vector<CvPoint2D64f> a = {{1, 2}, {3, 4}, {1, 2}, {5, 6}, {3, 4}};
    std::vector<CvPoint2D64f> b = {{10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}};
    // Points in a that repeat an earlier one are removed together with their partners in b.
    // Indexes 2 and 4 repeat 0 and 1, so b keeps 10, 11 and 13. The x values in b are all
    // different and show which pairs survived.
    op.reject_match_point(a, b);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].x, 10);
    EXPECT_EQ(b[1].x, 11);
    EXPECT_EQ(b[2].x, 13);
}
