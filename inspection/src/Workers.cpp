/*
 * Runs the long jobs on worker threads: computing differences between observations, reading
 * rasters and orientation data, cutting image windows for the zoom views and writing reports. The
 * difference and report jobs go through withOwnDatabase, which opens a connection of the thread's
 * own from settings copied by takeDatabaseSettings and makes it the current one for the length of
 * the job. Three templates choose the pairs to compare, for both kinds of station, and hand each
 * to diffPair. Progress is shared through m_progress, and results go into the objects the thread
 * was given or out as signals.
 */
#include "patrolcore/Workers.h"

#include "ChangeDetection.h"
#include "patrolcore/CImageRead.h"
#include "patrolcore/ParaSet.h"

#include <algorithm>
#include <cmath>
#include <iostream>

void BasicThread::gameOver()
{
    m_isGameOver = true;
    quit();
}

// Copies the settings, not the connection. It has to run before the job starts, because
// withOwnDatabase looks only at what was stored here.
void BasicThread::takeDatabaseSettings()
{
    if (PipelineDataSet* db = PipelineDataSet::Current()) {
        m_dbConf = db->mysql->conf();
        m_hasDb = true;
    }
}

// Without stored settings the job runs with whatever dataset is current. After a failed connect it
// still runs, but with the unconnected dataset installed, so it does not fall back on the
// connection of another thread.
void BasicThread::withOwnDatabase(const std::function<void()>& work)
{
    if (!m_hasDb) {
        work();
        return;
    }
    PipelineDataSet own;
    own.mysql->init(m_dbConf);
    try {
        own.mysql->connect();
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        std::cout << e.message << std::flush;
    }
    // Declared after own and therefore destroyed before it, so the thread's pointer never outlives
    // the dataset.
    ThreadDatabase installed(&own);
    work();
}

namespace {

// One pair computed; a result that could not be written is told to the
// person (the owner shows the worker's warnings), not only on the console.
void diffPair(WorkerThread& worker, Ko_StationItem& base, Ko_StationItem& target,
              const std::vector<osg::Vec3d>& line, const std::string& projection, const DiffParameters& p,
              int& progress)
{
    std::string unsaved;
    if (!RunDiffPair(base, target, line, projection, p, progress, &unsaved) && !unsaved.empty())
        emit worker.warningBox(QStringLiteral("异常信息保存失败：") + QString::fromStdString(unsaved));
}

// Compares neighbours in sorted order: four observations give the pairs 0-1, 1-2 and 2-3. Fewer
// than two give nothing.
template <typename S>
void sortDiff(WorkerThread& worker, S& station, int& progress)
{
    // Read once, so the pairs of one run share the same parameters.
    const DiffParameters p = CurrentDiffParameters();
    const std::vector<osg::Vec3d> line = station.GetKmzData();
    std::vector<Ko_StationItem> items;
    if (!station.GetItems(items) || items.size() < 2)
        return;
    S::SortStations(items);
    for (size_t k = 0; k + 1 < items.size(); ++k)
        diffPair(worker, items[k], items[k + 1], line, station.projection, p, progress);
}

// Compares each given observation with the one GetPreItem finds for its obdata. An item without a
// parent station or such a predecessor is skipped and the rest go on. The code must be the table
// code that belongs to S: 5 for Ko_Station, 29 for Ko_OilStation.
template <typename S>
void currentDiff(WorkerThread& worker, std::vector<Ko_StationItem>& items, int code, int& progress)
{
    const DiffParameters p = CurrentDiffParameters();
    for (Ko_StationItem& item : items) {
        S station;
        if (!item.GetParent(code, station))
            continue;
        const std::vector<osg::Vec3d> line = station.GetKmzData();
        Ko_StationItem base;
        if (!station.GetPreItem(item.obdata, base))
            continue;
        diffPair(worker, base, item, line, station.projection, p, progress);
    }
}

// The first item is the base and the second the target; further ones are ignored. Line and
// projection come from the first item's station and serve for both.
template <typename S>
void twoDiff(WorkerThread& worker, std::vector<Ko_StationItem>& items, int code, int& progress)
{
    if (items.size() < 2)
        return;
    S station;
    if (!items[0].GetParent(code, station))
        return;
    const DiffParameters p = CurrentDiffParameters();
    const std::vector<osg::Vec3d> line = station.GetKmzData();
    diffPair(worker, items[0], items[1], line, station.projection, p, progress);
}

} // namespace


void ComputSortDiff_Thread::run()
{
    m_progress = 0;
    withOwnDatabase([this] { sortDiff(*this, m_station, m_progress); });
}


void ComputSortOilDiff_Thread::run()
{
    m_progress = 0;
    withOwnDatabase([this] { sortDiff(*this, m_station, m_progress); });
}


void ComputCurrentDiff_Thread::run()
{
    m_progress = 0;
    withOwnDatabase([this] { currentDiff<Ko_Station>(*this, m_items, 5, m_progress); });
}


void ComputCurrentOilDiff_Thread::run()
{
    m_progress = 0;
    withOwnDatabase([this] { currentDiff<Ko_OilStation>(*this, m_items, 29, m_progress); });
}


void ComputTwoStationDiff_Thread::run()
{
    m_progress = 0;
    withOwnDatabase([this] { twoDiff<Ko_Station>(*this, m_items, 5, m_progress); });
}


void ComputTwoOilStationDiff_Thread::run()
{
    m_progress = 0;
    withOwnDatabase([this] { twoDiff<Ko_OilStation>(*this, m_items, 29, m_progress); });
}

void ReadZDSM_Thread::run()
{
    m_progress = 0;
    if (m_dsm)
        m_dsm->ReadZDSM(m_progress);
    m_progress = 0;
}

void ReadZDOM_Thread::run()
{
    m_progress = 0;
    if (m_dom)
        m_dom->ReadDOM();
    m_progress = 0;
}

void ReadEo_Thread::run()
{
    m_progress = 0;
    if (m_eo) {
        int progress = m_progress;  // handed by value: the bar stays at 0
        m_eo->readEO(m_path, progress);
    }
    m_progress = 0;
}

namespace {

// Reads a window of at most 2 * half pixels a side around the view's centre and, if the patch is
// valid, draws its frame into the pixels. False means that the image cannot be read, the centre
// lies outside it or the centre lies outside the frame.
bool readView(ZoomViewState& v, int half)
{
    Ko_DomData& dom = v.item.dom;
    v.tooltip = QString::fromStdString(dom.path);
    v.reader = std::make_shared<CImageRead>();
    std::string error;
    if (!v.reader->Open(dom.path, error))
        return false;
    const int W = v.reader->GetXsize(), H = v.reader->GetYsize(), bands = v.reader->GetBandsCount();
    const osg::Vec2f cr = dom.GetWHbyCoor(v.center[0], v.center[1]);
    const float c = cr.x(), r = cr.y();
    if (c < 0 || c >= W || r < 0 || r >= H)
        return false;
    // The window is cut off at the image border, so the centre need not be in its middle. With W
    // 1000 and half 200, c 100 gives x0 0, width 400 and cx 100, while c 900 gives x0 700, width
    // 300 and cx 200.
    const int x0 = c - half > 0 ? int(c - half) : 0;
    const int y0 = r - half > 0 ? int(r - half) : 0;
    const int width = std::min(2 * half, W - x0), height = std::min(2 * half, H - y0);
    const LOCAL_SIZE window{x0, y0, width, height};
    const bool read = v.reader->GetBytesPerPixel() == 1 ? v.reader->GetImgData_Scale(window, width, height, error)
                                                        : v.reader->GetImgData_16(window);
    if (!read)
        return false;
    const int rowBytes = CImageRead::RowBytes(width, bands);
    const float cx = c - x0, cy = r - y0;
    if (v.patch.valid) {
        const FiledPointsBox box = v.patch.computBox();
        const osg::Vec2f lower = dom.GetWHbyCoor(box.xmin, box.ymin), upper = dom.GetWHbyCoor(box.xmax, box.ymax);
        // Pulls a frame side lying outside back into the window, so a patch larger than the window
        // still shows a border. With width 400, -30 becomes 1 and 520 becomes 398.
        auto clampX = [&](int x) { return x < 0 ? 1 : (x > width - 2 ? width - 2 : x); };
        auto clampY = [&](int y) { return y < 0 ? 1 : (y > height - 2 ? height - 2 : y); };
        const int x1 = clampX(int(lower.x() - x0)), x2 = clampX(int(upper.x() - x0));
        // Pixel rows grow downwards, so the patch's upper corner gives the smaller row.
        const int y1 = clampY(int(upper.y() - y0)), y2 = clampY(int(lower.y() - y0));
        if (cx < x1 || cx > x2 || cy < y1 || cy > y2)
            return false;
        unsigned char* data = v.reader->m_data;
        auto red = [&](int row, int col) {
            // Needed despite the clamping: in a window one pixel wide, clampX turns 0 into -1.
            if (row < 0 || row >= height || col < 0 || col >= width || bands < 1)
                return;
            unsigned char* px = data + size_t(row) * rowBytes + size_t(col) * bands;
            px[0] = 255;
            if (bands > 1)
                px[1] = 0;
            if (bands > 2)
                px[2] = 0;
        };
        // Two passes make the frame two pixels thick, the second lying inside the first.
        for (int k = 0; k < 2; ++k) {
            for (int col = x1; col <= x2; ++col) {
                red(y1 + k, col);
                red(y2 - k, col);
            }
            for (int row = y1; row <= y2; ++row) {
                red(row, x1 + k);
                red(row, x2 - k);
            }
        }
    }
    v.reader->m_width = width;
    v.reader->m_height = height;
    v.centerInWindow[0] = cx;
    v.centerInWindow[1] = cy;
    // The smaller ratio lets the whole window fit: 400 by 400 pixels in a view 800 wide and 600
    // high give 1.5.
    v.scale = std::min(double(v.viewHeight) / height, double(v.viewWidth) / width);
    return true;
}

} // namespace

void ReadImage_Thread::run()
{
    if (ParaSet* para = ParaSet::Current())
        m_halfSize = para->para.zoomHalfSize;
    // A maximum of 0 or less sets no limit.
    if (m_maxHalfSize > 0 && m_halfSize > m_maxHalfSize)
        m_halfSize = m_maxHalfSize;
    for (size_t i = 0; i < m_views.size(); ++i) {
        // Views left after a stop request get no sent_result, so a receiver cannot count on one
        // signal per view.
        if (m_stopRequested)
            continue;
        ZoomViewState* v = m_views[i];
        const bool ok = v && readView(*v, m_halfSize);
        // Set before the signal goes out, so a receiver finds the flag up to date. A null view is
        // still reported, as false.
        if (v)
            v->imageReady = ok;
        emit sent_result(ok, int(i));
    }
}

// Takes the ground height at the view's centre from the elevation grid and asks the orientation
// data for the images belonging to that point. Where the grid has no height there, z stays 0 and
// the search goes on; an unreadable grid ends the job.
void GetRoiImgPath_Thread::run()
{
    m_progress = 0;
    if (!m_view)
        return;
    const double x = m_view->center[0], y = m_view->center[1];
    double z = 0;
    Ko_DsmData& dsm = m_view->item.dsm;
    if (!dsm.ReadZDSM(m_progress))
        return;
    double h = 0;
    if (dsm.GetZ(x, y, h))
        z = h;
    // The grid served for this one height only, so its buffer is released before the images are
    // searched.
    dsm.clearbuffer();
    Ko_EOData& eo = m_view->item.eo;
    // Orientation data already loaded for this view is used again.
    if (eo.images.empty())
        eo.readEO(eo.path, m_progress);
    m_view->images = eo.GetImagebyPt(x, y, z);
}

void Report_Thread::run()
{
    m_progress = 0;
    if (m_writer)
        withOwnDatabase([this] { m_writer->OutputReportWord(m_path, m_items, m_progress); });
    m_progress = 0;
}
