/*
 * Subtracts one observation's surface model from another's, turns the difference grid into patches
 * with files and a database row, and rates each patch by comparing the two images. RunDiffPair
 * starts with Fun_ComputDiff, which fills target.diff, and the later steps work on that.
 * comput_confidence is a separate pass that needs the patches already in diff.diffdatas and finds
 * the base observation again through comparedata. The surface buffers are needed only while the
 * grid is filled and are then released.
 */
#include "ChangeDetection.h"

#include "AscGrid.h"

#include "patrolcore/KoGeometry.h"
#include "patrolcore/KoRecords.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <iostream>

// The grid covers the overlap of both boxes in cells of the target's size. Each value is target
// minus base, so a positive one means the surface has risen.
bool Ko_StationBase::Fun_ComputDiff(Ko_StationItem& base, Ko_StationItem& target, int& progress)
{
    std::cout << "开始计算差值" << std::endl;
    progress = 0;
    if (!base.dsm.ReadZDSM(progress))
        return false;
    if (!target.dsm.ReadZDSM(progress)) {
        base.dsm.clearbuffer();
        return false;
    }
    const FiledPointsBox& a = base.dsm.box;
    const FiledPointsBox& b = target.dsm.box;
    const double xmin = std::max(a.xmin, b.xmin), ymin = std::max(a.ymin, b.ymin), zmin = std::max(a.zmin, b.zmin);
    const double xmax = std::min(a.xmax, b.xmax), ymax = std::min(a.ymax, b.ymax), zmax = std::min(a.zmax, b.zmax);
    const float cell = target.dsm.cellsize;
    const double cols = (xmax - xmin) / double(cell), rowsD = (ymax - ymin) / double(cell);
    // Written as negations so that nan, as from a zero cell size, is refused along with boxes that
    // do not overlap. The product keeps the cell count within an int. An overlap of 100.5 by 50
    // with cells of 0.5 gives 201 columns and 100 rows.
    if (!(cols >= 1) || !(rowsD >= 1) || cols * rowsD > 2147483647.0) {
        base.dsm.clearbuffer();
        target.dsm.clearbuffer();
        progress = 0;
        return false;
    }
    const int columns = int(cols), rows = int(rowsD);
    std::vector<float> grid;
    try {
        // Cells start as nodata, so those skipped below, where either model has no height, need no
        // further handling.
        grid.assign(size_t(columns) * size_t(rows), -9999.0f);
    } catch (const std::bad_alloc&) {
        base.dsm.clearbuffer();
        target.dsm.clearbuffer();
        return false;
    }
    double lo = zmin, hi = zmax;
    for (int i = 0; i < rows; ++i) {
        progress = int(double(size_t(i) * columns) / double(size_t(columns) * rows) * 100);
        // The sample point is the south-west corner of the cell.
        const double y = ymin + float(float(i) * cell);
        for (int j = 0; j < columns; ++j) {
            const double x = xmin + float(float(j) * cell);
            double zb = 0, zt = 0;
            if (!base.dsm.GetZ(x, y, zb) || !target.dsm.GetZ(x, y, zt) || zb == -9999 || zt == -9999)
                continue;
            const float d = float(zt - zb);
            lo = std::min(lo, double(d));
            hi = std::max(hi, double(d));
            // i counts from the south but the grid stores the northern row first: of 100 rows, i =
            // 0 goes to row 99.
            grid[size_t(rows - 1 - i) * columns + j] = d;
        }
    }
    // This method changes target.diff only from here on, so the refusals above leave the earlier
    // difference intact.
    Ko_DiffData& diff = target.diff;
    diff.box = FiledPointsBox{xmin, ymin, lo, xmax, ymax, hi};
    diff.xllcorner = xmin;
    diff.yllcorner = ymin;
    diff.cellsize = cell;
    diff.nrows = rows;
    diff.ncols = columns;
    diff.nodata = -9999;
    diff.values.swap(grid);
    // The old patches belong to the grid just replaced.
    diff.diffdatas.clear();
    // Records which observation was the base; comput_confidence looks it up by this value.
    target.comparedata = base.obdata;
    diff.initmark();
    base.dsm.clearbuffer();
    target.dsm.clearbuffer();
    progress = 0;
    std::cout << "计算差值完成" << std::endl;
    return true;
}

DiffParameters CurrentDiffParameters()
{
    DiffParameters p;
    if (ParaSet* para = ParaSet::Current()) {
        p.height = para->para.height;
        p.area = para->para.area;
        p.edge = para->para.edge;
        p.bufferValue = int(double(para->para.bufferValue));
        p.diffDir = para->GetDiffDir().toStdString();
    }
    return p;
}

bool RunDiffPair(Ko_StationItem& base, Ko_StationItem& target, const std::vector<osg::Vec3d>& polyline,
                 const std::string& projection, const DiffParameters& p, int& progress, std::string* unsaved)
{
    const std::string earlierGrid = target.diff.diffpath, earlierList = target.diff.classdiffpath;
    const std::string id = IntToString(target.id);
    // With diffDir "d/" and id 12 the files are "d/12.asc" and "d/12.classfi".
    target.diff.diffpath = p.diffDir + id + ".asc";
    target.diff.classdiffpath = p.diffDir + id + ".classfi";
    if (!Ko_Station::Fun_ComputDiff(base, target, progress)) {
        // Nothing new to store: the earlier results stay as they were.
        target.diff.diffpath = earlierGrid;
        target.diff.classdiffpath = earlierList;
        return false;
    }
    Ko_DiffData& d = target.diff;
    d.FilterdZ(p.edge, p.height, p.area, progress);
    d.ClassfiDiffData(progress);
    d.ComputDiffBufferDis(polyline, p.bufferValue, projection, progress);
    d.SortDiffdata(0);
    const bool grid = d.SaveVz();
    // The patch list is not written when the grid could not be, so unsaved names the first file
    // that failed.
    if (!grid || !d.Saveclassfi()) {
        if (unsaved)
            *unsaved = grid ? d.classdiffpath : d.diffpath;
        return false;
    }
    // The row is updated only when a data set is current and connected; without one the files
    // still count as success.
    PipelineDataSet* db = PipelineDataSet::Current();
    if (db && db->GetConncetDBState(PipelineDataSet::QuietHere()))
        db->UpdateNode(target, target.type);
    return true;
}

// Cuts the same ground area from both images and sets the confidence to 1 minus the similarity of
// their hashes, so a similarity of 0.75 gives 0.25 and more visible change gives a higher value.
void Ko_StationItem::comput_confidence(int& progress)
{
    progress = 0;
    if (diff.diffdatas.empty())
        return;
    const cv::Mat mine = cv::imread(dom.path, cv::IMREAD_COLOR);
    Ko_Station station;
    Ko_StationItem other;
    if (!GetParent(5, station) || !station.GetItem(comparedata, other))
        return;
    const cv::Mat theirs = cv::imread(other.dom.path, cv::IMREAD_COLOR);
    if (!readdom() || !other.readdom())
        return;
    // Image rows grow southward, so the top row comes from ymax and the bottom row from ymin. The
    // + 1 counts both end pixels: columns 10 to 19 make a width of 10. CellCount keeps nan or huge
    // positions within an int.
    auto cut = [](const Ko_DomData& dom, const FiledPointsBox& box, const cv::Mat& image, cv::Mat& out) {
        const osg::Vec2f lower = dom.GetWHbyCoor(box.xmin, box.ymin);
        const osg::Vec2f upper = dom.GetWHbyCoor(box.xmax, box.ymax);
        const int x = CellCount(lower.x()), y = CellCount(upper.y());
        const int w = CellCount(double(upper.x()) - lower.x() + 1), h = CellCount(double(lower.y()) - upper.y() + 1);
        return Ko_DomData::GetIpimg(x, y, w, h, out, image);
    };
    const size_t n = diff.diffdatas.size();
    for (size_t k = 0; k < n; ++k) {
        progress = int(k * 100 / n);
        SdiffData& patch = diff.diffdatas[k];
        const FiledPointsBox box = patch.computBox();
        cv::Mat a, b;
        // A patch that cannot be cut from both images keeps the confidence it had.
        if (!cut(dom, box, mine, a) || !cut(other.dom, box, theirs, b))
            continue;
        patch.confidence = 1.0f - HashSimilarity(ImageAverageHash(a), ImageAverageHash(b));
    }
    progress = 0;
}
