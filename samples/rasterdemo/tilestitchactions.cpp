// The Tilestitch tests of the menu "多光谱DLL测试": direct calls on the
// window's thread with the values of their parameter file, and thread tests.
#include "mainwindow.h"

#include "cfgparam.h"
#include "entrypoints.h"
#include "librarybinding.h"
#include "workers.h"

#include <QDebug>
#include <QEventLoop>

namespace rasterdemo {

namespace {

// Binds `entry`, reads "<appDir>/<entry>.cfg" with `load` and calls `call`
// with the record when both worked.
template <class Fn, class Load, class Call>
void directTest(const std::string& appDir, const char* entry, Load load, Call call)
{
    // The binding is declared first and lives to the end of the function, so the library is still
    // held while fn runs.
    LibraryBinding lib(QStringLiteral("Tilestitch.dll"));
    // The entry string serves twice, as the exported name here and as the file name below:
    // "fnTilestitch" goes with appDir/fnTilestitch.cfg. A name that does not resolve ends the test
    // before the file is read.
    const Fn fn = lib.resolve<Fn>(entry);
    if (!fn)
        return;
    const std::string path = appDir + "/" + entry + ".cfg";
    CfgParam p;
    // The caller passes a pointer to the CfgParam loader that matches its entry. When it returns
    // false the reason is taken from lastError and the entry is not called.
    if (!(p.*load)(path.c_str())) {
        qWarning().noquote() << QString::fromStdString(p.lastError);
        return;
    }
    // p lives until this call returns, so the c_str() pointers the lambdas hand over are valid
    // during the call but not after it.
    call(fn, p);
}

} // namespace

void MainWindow::on_actionMutiBand_triggered()
{
    // The function type must be spelled out because no argument reveals it; the loader and lambda
    // types are deduced.
    directTest<Fun_CombinMutiBand_t>(folder(), "Fun_CombinMutiBand", &CfgParam::LoadForCombinMutiBand,
                                     [](Fun_CombinMutiBand_t fn, const CfgParam& p) {
                                         fn(p.str_ImageInputFolder.c_str(), p.str_ImageSaveFolder.c_str(),
                                            p.n_strBegain, p.n_strEnd, p.str_Yaw.c_str(), p.str_Pitch.c_str(),
                                            p.str_Roll.c_str(), p.Pixel_Scale, p.Begin_position.c_str(),
                                            p.basice_band.c_str(), p.max_pitch, p.max_roll, p.max_yaw,
                                            p.d_TimeSecond);
                                     });
}

void MainWindow::on_actionCaculateIndexImage_triggered()
{
    directTest<Fun_CaculateIndexImage_t>(folder(), "Fun_CaculateIndexImage", &CfgParam::LoadForCaculateIndexImage,
                                         [](Fun_CaculateIndexImage_t fn, const CfgParam& p) {
                                             fn(p.str_ImageInputFolder.c_str(), p.str_ImageSaveFolder.c_str(),
                                                p.n_IndexType);
                                         });
}

void MainWindow::on_actionOverLappMutiBandImage_triggered()
{
    directTest<fnMuliBandTilestitch_t>(folder(), "fnMuliBandTilestitch", &CfgParam::LoadForMuliBandTilestitch,
                                       [](fnMuliBandTilestitch_t fn, const CfgParam& p) {
                                           // The final 1.0 is fixed here and does not come from
                                           // the parameter file.
                                           fn(p.str_ImageInputFolder.c_str(), p.str_ImageSavePath.c_str(),
                                              p.ImgSrc_GSD, p.ImgDest_GSD, p.max_pitch, p.max_roll, p.max_yaw, 1.0);
                                       });
}

void MainWindow::on_actionMosicH_triggered()
{
    directTest<Fun_MultiBandMatch_t>(folder(), "Fun_MultiBandMatch", &CfgParam::LoadForMultiBandMatch,
                                     [](Fun_MultiBandMatch_t fn, const CfgParam& p) {
                                         fn(p.str_ImageInputFolder.c_str(), p.str_ImageSavePath.c_str(), p.PixelSzie,
                                            p.ImgSrc_GSD, p.ImgDest_GSD, p.focus, p.max_pitch, p.max_roll, p.max_yaw,
                                            p.Feather, 1.0);
                                     });
}

// Uses the same entry and file as CImageThread::run(), but on the calling thread, so it returns
// when the entry does. The window handle is copied into a local so that the lambda captures the
// handle and not this.
void MainWindow::ImgMosicThread()
{
    HWND__* const status = m_hwnd;
    directTest<fnTilestitch_t>(folder(), "fnTilestitch", &CfgParam::LoadForTilestitch,
                               [status](fnTilestitch_t fn, const CfgParam& p) {
                                   fn(status, p.str_ImageInputFolder.c_str(), p.str_ImageSavePath.c_str(),
                                      p.ImgSrc_GSD, p.ImgDest_GSD, p.str_Yaw.c_str(), p.str_Pitch.c_str(),
                                      p.str_Roll.c_str(), p.max_pitch, p.max_roll, 1.0);
                               });
}

// Starts the worker and, with wait set, returns after its run has finished, while a nested event
// loop keeps the window handling events. If the worker is already running, start() does nothing
// and a waiting caller waits for the run under way.
void MainWindow::startThreadTest(TilestitchThread* worker, bool wait)
{
    // A run under way keeps the folder it started with.
    if (!worker->isRunning())
        worker->m_strAppDir = folder();
    QEventLoop loop;
    // Connected before start() so that a very short run cannot finish unnoticed. The signal comes
    // from the worker's thread and is queued to this one, so a finish between the isRunning()
    // check and exec() still ends the loop. The connection goes away with the local loop.
    connect(worker, SIGNAL(finished()), &loop, SLOT(quit()));
    worker->start(QThread::InheritPriority);
    if (wait && worker->isRunning())
        loop.exec();
}

void MainWindow::on_actionOverLapp_triggered()
{
    // Returns at once; the run goes on in the background.
    startThreadTest(m_pImageThread.get(), false);
}

void MainWindow::on_actionMosicImageBaseH_triggered()
{
    startThreadTest(m_pImageHThread.get(), true);
}

void MainWindow::on_actionDinaInputImageOverLapp_triggered()
{
    startThreadTest(m_pImageDynaThread.get(), true);
}

} // namespace rasterdemo
