// The Terrastage tests of the menus "GIS平台测试", "GIS辅助工具测试" and
// "图层显示", the four unplaced actions and the paced drawing slots.
#include "mainwindow.h"

#include "entrypoints.h"
#include "librarybinding.h"
#include "samples.h"
#include "workers.h"

#include <QEventLoop>

#include <cstring>

namespace rasterdemo {

namespace {

// Binds `entry` in Terrastage and calls it with `args` (nothing when it is
// missing: the binding has said so).
template <class Fn, class... Args>
void callTerrastage(const char* entry, Args... args)
{
    // Fn cannot be deduced, so the call site names it, and it has to match the entry's real
    // signature. A pointer from folder().c_str() stays good here, because the caller's temporary
    // string lives to the end of the full call expression.
    LibraryBinding lib(QStringLiteral("Terrastage.dll"));
    if (const Fn fn = lib.resolve<Fn>(entry))
        fn(args...);
}

} // namespace

// Starts the globe inside m_pEarthWidget. When the entry is missing it returns before it touches
// the widget, so the widget stays hidden and m_globeStarted is not set.
void MainWindow::on_actionGISInital_triggered()
{
    LibraryBinding lib(QStringLiteral("Terrastage.dll"));
    const auto init = lib.resolve<Initosg_t>("Initosg");
    if (!init)
        return;
    const std::string dir = folder();
    // Taken before the resize, so init gets the size the widget had until now. The window test
    // expects 500, 500 from the still hidden widget.
    const QRect frame = m_pEarthWidget->frameGeometry();
    m_pEarthWidget->resize(500, 500);
    // winId() creates the native window if there is none yet. That gives init a real handle
    // although the widget is shown later.
    m_earthWnd = uint64_t(m_pEarthWidget->winId());
    init(m_pEarthWidget.get(), frame.width(), frame.height(), reinterpret_cast<RdHwnd>(uintptr_t(m_earthWnd)),
         dir.c_str());
    m_globeStarted = true;
    m_pEarthWidget->show();
}

// Empty, but needed: the startup test looks up an on_<name>_triggered() slot for each action of
// the window.
void MainWindow::on_actionGISInitalEarth_triggered() {}

void MainWindow::on_actionduihuakuangceshi_triggered()
{
    (void)winId();
}

void MainWindow::on_actionhuaxian_triggered()
{
    // m_hwnd is the handle that the window tests compare with notifyWindow().
    callTerrastage<WindowCall_t>("setRegionalMode", m_hwnd);
}

void MainWindow::on_actionqingchu_triggered()
{
    // The entry is looked up by this text, so the odd spelling is part of the interface and cannot
    // be corrected here alone.
    callTerrastage<VoidCall_t>("romoveRegionalMode");
}

void MainWindow::on_actionhuahangji_triggered()
{
    callTerrastage<WindowCall_t>("setAirlineMode", m_hwnd);
}

void MainWindow::on_actionqingchuhangji_triggered()
{
    callTerrastage<VoidCall_t>("removeAirlineMode");
}

// Runs the mark-point thread and waits in a local event loop, so the window goes on handling
// events and queued slots meanwhile.
void MainWindow::on_actionDrawMakePoints_triggered()
{
    QEventLoop loop;
    // Connected before the start, so that the end of a short run is not missed. finished() comes
    // from the worker thread and quit() is therefore queued to this one: it still ends a loop
    // entered just after the thread has ended.
    connect(m_pDrawPtThread.get(), SIGNAL(finished()), &loop, SLOT(quit()));
    m_pDrawPtThread->start(QThread::InheritPriority);
    if (m_pDrawPtThread->isRunning())
        loop.exec();
}

// Adds the fifty points in one go through one binding. Their ids "1" to "50" are the ones
// on_actionClearMarkPoints_triggered removes, so the two loops must change together.
void MainWindow::DrawPtDone()
{
    LibraryBinding lib(QStringLiteral("Terrastage.dll"));
    const auto add = lib.resolve<addTargetPoint_t>("addTargetPoint");
    if (!add)
        return;
    const std::string dir = folder();
    for (int i = 0; i < 50; ++i) {
        const std::string id = std::to_string(i + 1);
        // The id is appended without padding: "0011" for the first point, "00150" for the
        // fiftieth.
        const std::string name = "001" + id;
        // Computed in double from i and narrowed once, so rounding does not add up over the loop.
        // For i = 49 the offset is 2.45 degrees, which gives about 122.7261 and 38.7184.
        const float lon = float(120.2761001586914 + 0.05 * i);
        const float lat = float(36.26844024658203 + 0.05 * i);
        add(m_hwnd, id.c_str(), name.c_str(), "01", lon, lat, dir.c_str());
    }
}

void MainWindow::on_actionClearMarkPoints_triggered()
{
    LibraryBinding lib(QStringLiteral("Terrastage.dll"));
    if (const auto remove = lib.resolve<TextCall_t>("removeTargetPoint"))
        for (int i = 1; i <= 50; ++i)
            remove(std::to_string(i).c_str());
}

void MainWindow::on_actionDrawPtsLines_triggered()
{
    // The loop runs until the program ends; every step moves a track point.
    QEventLoop loop;
    m_pWaitThread->start(QThread::InheritPriority);
    // No signal is tied to this loop's quit() here. Events are handled from inside it, so other
    // actions can run while this slot has not returned.
    loop.exec();
    m_pWaitThread->quit();
}

// Draws one track position, chosen by the thread's step count: "00001" for steps below 20, "00002"
// up to 34, then "plane" with no upper limit.
void MainWindow::dealDone()
{
    LibraryBinding lib(QStringLiteral("Terrastage.dll"));
    const auto draw = lib.resolve<drawMapPoint_t>("drawMapPoint");
    if (!draw)
        return;
    const std::string dir = folder();
    // Read once, so that the branch and the coordinates belong to the same step even if the count
    // moves on meanwhile.
    const int s = m_pWaitThread->m_nStep.load();
    // Six significant digits, not six decimals: 120.276103 becomes "120.276" and 36.268442 becomes
    // "36.2684".
    auto number = [](double v) { return QString::number(v, 'g', 6).toStdString(); };
    std::string id, record;
    if (s < 20) {
        id = "00001";
        record = number(kSampleLongitude + 0.5 * s) + "," + number(kSampleLatitude) + ",01";
    } else if (s < 35) {
        // The offset uses s itself and not the steps since the branch began. Step 20 therefore
        // starts 1.0 degree north of the sample point, at 37.2684.
        id = "00002";
        record = number(kSampleLongitude) + "," + number(kSampleLatitude + 0.05 * s) + ",01";
    } else {
        // "plane" has no third field in its record. Step 35 is 1.75 degrees off both ways:
        // 122.026,34.5184.
        id = "plane";
        record = number(kSampleLongitude + 0.05 * s) + "," + number(kSampleLatitude - 0.05 * s);
    }
    // Arrays of one pointer each, matching the count of 1 below. They point into id and record,
    // which live until after the call.
    const char* ids[] = {id.c_str()};
    const char* records[] = {record.c_str()};
    draw(ids, records, 1, dir.c_str());
}

void MainWindow::on_actionClearPtsLines_triggered()
{
    LibraryBinding lib(QStringLiteral("Terrastage.dll"));
    if (const auto remove = lib.resolve<TextCall_t>("removeTrack"))
        for (const char* id : {"00001", "00002", "plane"})
            remove(id);
    // The thread counts up before it reports a step, so -1 makes the next one 0 and the tracks
    // begin again with "00001".
    m_pWaitThread->m_nStep = -1;
}

void MainWindow::on_actionMeasureLine_triggered()
{
    callTerrastage<TextCall_t>("openRanging", folder().c_str());
}

void MainWindow::on_actionQuickLocal_triggered()
{
    callTerrastage<Quick_Local_t>("Quick_Local", kSampleLongitude, kSampleLatitude);
}

void MainWindow::on_actionShowCompass_triggered()
{
    callTerrastage<Compass_t>("Earth_Compass", folder().c_str(), 500, 500);
}

void MainWindow::on_actionShowScale_triggered()
{
    callTerrastage<VoidCall_t>("Whell_Scoll");
}

void MainWindow::on_actionShowScale_2_triggered()
{
    callTerrastage<TextCall_t>("Create_scane", folder().c_str());
}

void MainWindow::on_actionLocalLayer_triggered()
{
    // Showing and hiding use the same entry and differ in the bool. The path has to be the same in
    // both for the hiding to mean this layer.
    callTerrastage<LoadLocalMap_t>("LoadLocalMap", localLayerPath(folder()).c_str(), true, 51, folder().c_str());
}

void MainWindow::on_actionHideLocalLayer_triggered()
{
    callTerrastage<LoadLocalMap_t>("LoadLocalMap", localLayerPath(folder()).c_str(), false, 51, folder().c_str());
}

void MainWindow::on_actionDeleteLocalLayer_triggered()
{
    callTerrastage<TextCall_t>("DeleteLocalIma", localLayerImagePath(folder()).c_str());
}

void MainWindow::on_actionMosicLayer_triggered()
{
    // Show, hide and delete all take the path from dynaMosaicPath, the file that the frame test
    // grows.
    callTerrastage<LoadLocalMap_t>("spliceSuperpositon", dynaMosaicPath(folder()).c_str(), true, 51,
                                   folder().c_str());
}

void MainWindow::DealDrawImg()
{
    // Goes through the menu's slot, so both ways of showing the mosaic keep the same arguments.
    on_actionMosicLayer_triggered();
}

void MainWindow::on_actionHideMosicLayer_triggered()
{
    callTerrastage<LoadLocalMap_t>("spliceSuperpositon", dynaMosaicPath(folder()).c_str(), false, 51,
                                   folder().c_str());
}

void MainWindow::on_actionDeleteMosciLayer_triggered()
{
    callTerrastage<TextCall_t>("DeleteSuperpositon", dynaMosaicPath(folder()).c_str());
}

void MainWindow::on_actionassistLayer_triggered()
{
    // "000789" is the id under which the hide and the single delete below find this frame again.
    callTerrastage<LoadSpliceMarkLayers_t>("LoadSpliceMarkLayers", m_hwnd, "000789", kSampleLongitude,
                                           kSampleLatitude, 150.0, 30.0, 0.0, 0.0, 5420.0, 3560.0, 0.05, true);
}

void MainWindow::on_actionHiedOverLappLayer_triggered()
{
    callTerrastage<TextCall_t>("HideSingleFrame", "000789");
}

void MainWindow::on_actionDeleteSingleOverLapp_triggered()
{
    callTerrastage<TextCall_t>("deleteassitlay", "000789");
}

void MainWindow::on_actionDeleteOverLappLayer_triggered()
{
    callTerrastage<VoidCall_t>("deleteAllAssitlay");
}

void MainWindow::on_actionShowAllOverLappLayer_triggered()
{
    // One entry serves showing and hiding through its flag. The double in the window tests lacks
    // it, which is how they reach the notice about a missing entry.
    callTerrastage<BoolCall_t>("ShowALLFrame", true);
}

void MainWindow::on_actionHideAllOverLappLayer_triggered()
{
    callTerrastage<BoolCall_t>("ShowALLFrame", false);
}

void MainWindow::on_actionInterNetLayer_triggered()
{
    callTerrastage<BoolCall_t>("LoadOnlineMap", true);
}

void MainWindow::on_actionCloseOnlineLayer_triggered()
{
    callTerrastage<BoolCall_t>("LoadOnlineMap", false);
}

} // namespace rasterdemo
