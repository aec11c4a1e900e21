// Rasterdemo's window: one menu action per test of the Tilestitch and
// Terrastage entry points. The libraries are bound when a test runs, never at
// start. Their window messages reach the window through a compat receiver
// (its id is the status and notify window handed to them): senders on other
// threads wait until the window's thread has answered.
#pragma once

#include "mainwindowform.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>

struct HWND__;

namespace rasterdemo {

class CWatiThread;
class CDrawMakrptThread;
class CImageThread;
class CImageHThread;
class CImageDynaThread;
class TilestitchThread;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window id the libraries send their messages to.
    HWND__* notifyWindow() const { return m_hwnd; }
    // Answers one message of the libraries (on the window's thread).
    void handleMessage(unsigned message);

    std::unique_ptr<MainWindowForm> ui;
    std::unique_ptr<QWidget> m_pEarthWidget;
    uint64_t m_earthWnd = 0;
    QString m_strAppDir;
    std::unique_ptr<CWatiThread> m_pWaitThread;
    std::unique_ptr<CDrawMakrptThread> m_pDrawPtThread;
    std::unique_ptr<CImageThread> m_pImageThread;
    std::unique_ptr<CImageHThread> m_pImageHThread;
    std::unique_ptr<CImageDynaThread> m_pImageDynaThread;

public slots:
    void dealDone();
    void DrawPtDone();
    void DealDrawImg();
    void ImgMosicThread();

    // Tilestitch
    void on_actionMutiBand_triggered();
    void on_actionCaculateIndexImage_triggered();
    void on_actionOverLapp_triggered();
    void on_actionOverLappMutiBandImage_triggered();
    void on_actionMosicH_triggered();
    void on_actionMosicImageBaseH_triggered();
    void on_actionDinaInputImageOverLapp_triggered();

    // Terrastage
    void on_actionGISInital_triggered();
    void on_actionGISInitalEarth_triggered();
    void on_actionqingchu_triggered();
    void on_actionhuaxian_triggered();
    void on_actionduihuakuangceshi_triggered();
    void on_actionhuahangji_triggered();
    void on_actionqingchuhangji_triggered();
    void on_actionDrawMakePoints_triggered();
    void on_actionClearMarkPoints_triggered();
    void on_actionDrawPtsLines_triggered();
    void on_actionClearPtsLines_triggered();
    void on_actionMeasureLine_triggered();
    void on_actionShowCompass_triggered();
    void on_actionShowScale_triggered();
    void on_actionQuickLocal_triggered();
    void on_actionLocalLayer_triggered();
    void on_actionassistLayer_triggered();
    void on_actionInterNetLayer_triggered();
    void on_actionCloseOnlineLayer_triggered();
    void on_actionHiedOverLappLayer_triggered();
    void on_actionShowScale_2_triggered();
    void on_actionHideLocalLayer_triggered();
    void on_actionDeleteLocalLayer_triggered();
    void on_actionDeleteOverLappLayer_triggered();
    void on_actionDeleteSingleOverLapp_triggered();
    void on_actionMosicLayer_triggered();
    void on_actionHideMosicLayer_triggered();
    void on_actionDeleteMosciLayer_triggered();
    void on_actionShowAllOverLappLayer_triggered();
    void on_actionHideAllOverLappLayer_triggered();

protected:
    // Stops the globe before its window closes (see stopGlobe).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string folder() const { return m_strAppDir.toStdString(); }
    // Ends a started globe's frame loop and waits for it. The globe draws
    // into a child of m_pEarthWidget's native window, and Qt destroys that
    // window when it closes: on the user's close, and for every open window
    // when closing the main window quits the program. Frames drawn into a
    // destroyed window corrupt the heap (the GL driver reads a size the X
    // server no longer gives).
    void stopGlobe();
    void startThreadTest(TilestitchThread* worker, bool wait);

    // Message answers (Terrastage getters shown in a box, mosaic overlay).
    void ShowAirAreaResult(const QString& dll);
    void ShowAirLineResult(const QString& dll);
    void ShowMarkPointResult(const QString& dll);
    void ShowAssistFrameResult(const QString& dll);
    void RefreshMosaicOverlay(const QString& dll, const char* appDir);

    HWND__* m_hwnd = nullptr;
    bool m_globeStarted = false; // Initosg was called and stopGlobe not yet
};

} // namespace rasterdemo
