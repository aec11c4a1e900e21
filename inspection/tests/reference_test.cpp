// The area filter and the patches beside SciPy (uniform_filter and
// scipy.ndimage.label), the grid file beside gdalinfo and the list file
// beside Python's struct: each checked against a peer written apart.
#include "patrolcore/Ko_DiffData.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <random>

namespace {

// Runs a program to its end, at most two minutes, and parses its standard output as one JSON
// object. Output that is not JSON gives an empty object, whose lookups read as 0 or empty, so the
// callers' comparisons have to catch it.
QJsonObject runJson(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    const QByteArray out = p.readAllStandardOutput();
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile
    // in a function returning an object.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

QString script(const char* name)
{
    return suitetest::sourceDir() + "/inspection/tests/" + name;
}

// Blobs of change of several sizes and signs on a noisy grid.
Ko_DiffData blobs(int rows, int cols, unsigned seed)
{
    // The constructor takes columns before rows, the reverse of this function's own parameters.
    Ko_DiffData d("", cols, rows, 500000.0f, 4400000.0f, 0.5f);
    std::mt19937 rng(seed);
    // Noise stays within 1 of zero, below the height limit of 2.0 the tests pass for these grids.
    // The standard leaves the distributions' algorithm to the library, so a seed may give another
    // grid elsewhere; the tests therefore compare with a live peer and not with stored figures.
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    d.values.resize(size_t(rows) * cols);
    for (float& v : d.values)
        v = noise(rng);
    // Sides run from 2 to 24 cells, so some blocks are narrower than the 4-cell window used on
    // them.
    std::uniform_int_distribution<int> pr(0, rows - 1), pc(0, cols - 1), size(2, 24);
    for (int k = 0; k < 40; ++k) {
        const int r0 = pr(rng), c0 = pc(rng), h = size(rng), w = size(rng);
        // Heights run from 2 to 6 in size, and k divisible by 3 turns them negative: k = 0 gives
        // -2, k = 4 gives +6. Blocks are clipped at the grid's edge, and a later one overwrites
        // what it overlaps.
        const float dz = (k % 3 == 0 ? -1.0f : 1.0f) * (2.0f + float(k % 5));
        for (int r = r0; r < std::min(rows, r0 + h); ++r)
            for (int c = c0; c < std::min(cols, c0 + w); ++c)
                d.values[size_t(r) * cols + c] = dz;
    }
    // Done after the blocks, so that some of these cells can punch holes in them.
    for (int k = 0; k < 30; ++k)
        d.values[size_t(pr(rng)) * cols + pc(rng)] = -9999;
    d.initmark();
    return d;
}

// A patch reduced to its cell count and bounds, the form in which both sides can be compared.
struct Box
{
    int count, minrow, maxrow, mincol, maxcol;
    // Gives both lists one order, as the two programs may number their patches differently.
    bool operator<(const Box& o) const
    {
        return std::tie(minrow, mincol, count) < std::tie(o.minrow, o.mincol, o.count);
    }
    bool operator==(const Box& o) const
    {
        return count == o.count && minrow == o.minrow && maxrow == o.maxrow && mincol == o.mincol &&
               maxcol == o.maxcol;
    }
};

// Patches that touch only at a corner: two blocks meeting corner to corner
// and two diagonal chains of single cells, seven patches when 4-connected
// (three if corners joined them).
Ko_DiffData corners()
{
    Ko_DiffData d("", 12, 12, 500000.0f, 4400000.0f, 0.5f);
    d.values.assign(144, 0.0f);
    auto set = [&](int r, int c, float v) { d.values[size_t(r) * 12 + c] = v; };
    // The blocks fill rows and columns 1 to 2 and 3 to 4, meeting at cells (2,2) and (3,3).
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) {
            set(r, c, 3.0f);
            set(r + 2, c + 2, -4.0f);
        }
    for (int k = 0; k < 3; ++k)
        set(6 + k, 1 + k, 5.0f);
    for (int k = 0; k < 2; ++k)
        set(1 + k, 7 + k, 6.0f);
    d.initmark();
    return d;
}

struct Case
{
    Ko_DiffData grid;
    // Lengths are in the grid's units, not in cells. With 0.5 cells a minArea of 4.0 is a square
    // of side 2, or 4 cells, and an edge of 3.0 is 6 cells.
    double minH, minArea, edge;
    size_t patches;  // 0: not known beforehand, more than five
};

} // namespace

TEST(Reference, FilterAndPatchesMatchSciPy)
{
    const QString dir = suitetest::freshDir("scipy");
    std::vector<Case> cases = {{blobs(180, 150, 1), 2.0, 4.0, 3.0, 0},  // w = 4, margin 6
                               {blobs(180, 150, 2), 2.0, 4.0, 3.0, 0},
                               {corners(), 1.0, 0.25, 0.0, 7}};         // w = 1, no margin
    for (size_t k = 0; k < cases.size(); ++k) {
        Ko_DiffData& d = cases[k].grid;
        const std::string raw = (dir + "/raw.asc").toStdString();
        // Must come before FilterdZ: cells without a mark are written as 0, so a later save would
        // hand the peer a grid already filtered.
        d.SaveVz(raw);  // every cell, before filtering
        int progress = 0;
        // The edge comes first here but last in the script's arguments; all three are doubles, so
        // a swap would compile silently.
        d.FilterdZ(cases[k].edge, cases[k].minH, cases[k].minArea, progress);
        d.ClassfiDiffData(progress);
        const QJsonObject ref = runJson(suitetest::python(), {script("reference_patches.py"), QString::fromStdString(raw),
                                                              QString::number(cases[k].minH),
                                                              QString::number(cases[k].minArea),
                                                              QString::number(cases[k].edge)});
        // Marks are 0 or 1, so their sum is the number of cells kept. This checks the filter apart
        // from the grouping.
        int marked = 0;
        for (unsigned char m : d.marks)
            marked += m;
        EXPECT_EQ(marked, ref["marked"].toInt());
        std::vector<Box> ours, theirs;
        // A cell covers 0.5 x 0.5 = 0.25, so an area of 36 is 144 cells. Adding 0.5 rounds to
        // nearest, since the cast alone would turn 143.99 into 143.
        for (const SdiffData& p : d.diffdatas)
            ours.push_back({int(p.area / 0.25f + 0.5f), p.minrow, p.maxrow, p.mincol, p.maxcol});
        for (const QJsonValue& v : ref["patches"].toArray()) {
            const QJsonObject o = v.toObject();
            theirs.push_back({o["count"].toInt(), o["minrow"].toInt(), o["maxrow"].toInt(), o["mincol"].toInt(),
                              o["maxcol"].toInt()});
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        // Without a known count, a minimum is still asked for; otherwise two empty lists would
        // match and prove nothing.
        if (cases[k].patches)
            EXPECT_EQ(ours.size(), cases[k].patches) << "case " << k;
        else
            EXPECT_GT(ours.size(), 5u);
        EXPECT_EQ(ours, theirs) << "case " << k;
    }
}

TEST(Reference, GridFileReadByGdalAndListByStruct)
{
    const QString dir = suitetest::freshDir("peers");
    Ko_DiffData d = blobs(120, 100, 3);
    int progress = 0;
    d.FilterdZ(0, 2.0, 4.0, progress);
    d.ClassfiDiffData(progress);
    d.SortDiffdata(0);
    // The next line writes to the first patch, which must exist.
    ASSERT_FALSE(d.diffdatas.empty());
    // A label outside ASCII, to show that its bytes survive the list file.
    d.diffdatas[0].attri = "深挖";
    d.diffpath = (dir + "/7.asc").toStdString();
    d.classdiffpath = (dir + "/7.classfi").toStdString();
    ASSERT_TRUE(d.SaveVz());
    ASSERT_TRUE(d.Saveclassfi());

    // gdalinfo's statistics of the written grid equal ours (unmarked cells are 0).
    double mn = 1e30, mx = -1e30, sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < d.values.size(); ++i) {
        // The mark is looked at first: an unmarked -9999 becomes 0 and counts in the mean, while a
        // marked one is skipped.
        const double v = d.marks[i] ? d.values[i] : 0.0;
        if (v == -9999)
            continue;
        mn = std::min(mn, v);
        mx = std::max(mx, v);
        sum += v;
        ++n;
    }
    const QJsonObject info = runJson("gdalinfo", {"-json", "-stats", QString::fromStdString(d.diffpath)});
    const QJsonObject band = info["bands"].toArray()[0].toObject();
    EXPECT_DOUBLE_EQ(info["size"].toArray()[0].toInt(), 100);
    EXPECT_NEAR(band["minimum"].toDouble(), mn, 1e-6);
    EXPECT_NEAR(band["maximum"].toDouble(), mx, 1e-6);
    EXPECT_NEAR(band["mean"].toDouble(), sum / double(n), 1e-3);  // gdalinfo prints 3 decimals
    const QJsonArray geo = info["geoTransform"].toArray();
    EXPECT_DOUBLE_EQ(geo[0].toDouble(), 500000.0);
    // GDAL's origin is the top left corner, while the grid is built from its lower one: 120 rows
    // of 0.5 put the top at 4400060.
    EXPECT_DOUBLE_EQ(geo[3].toDouble(), 4400000.0 + 120 * 0.5);

    const QJsonObject list = runJson(suitetest::python(), {script("read_classfi.py"), dir + "/7.classfi"});
    ASSERT_EQ(list["count"].toInt(), int(d.diffdatas.size()));
    EXPECT_EQ(list["rest"].toInt(), 0);
    const QJsonArray recs = list["records"].toArray();
    for (int i = 0; i < recs.size(); ++i) {
        const QJsonObject r = recs[i].toObject();
        // Records are matched by position, so the file must keep the order that SortDiffdata left.
        const SdiffData& p = d.diffdatas[size_t(i)];
        EXPECT_EQ(r["id"].toInt(), p.index);
        // JSON numbers arrive as doubles; the cast brings them back to the precision of the float
        // members.
        EXPECT_FLOAT_EQ(float(r["area"].toDouble()), p.area);
        EXPECT_FLOAT_EQ(float(r["mean"].toDouble()), p.meandz);
        EXPECT_EQ(r["cols"].toArray()[0].toInt(), p.mincol);
        EXPECT_EQ(r["rows"].toArray()[1].toInt(), p.maxrow);
        EXPECT_DOUBLE_EQ(r["center"].toArray()[0].toDouble(), p.center[0]);
        // The values fill a whole ncols by nrows rectangle, so their number is that product and
        // not the patch's cell count.
        EXPECT_EQ(r["ncols"].toInt() * r["nrows"].toInt(), int(p.values.size()));
        EXPECT_EQ(r["label"].toString().toStdString(), p.attri);
    }
}
