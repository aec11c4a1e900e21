/*
 * Connects the test window to the libraries' callbacks. A library sends a message to m_hwnd, and
 * the compat receiver runs handleMessage on the window's thread, which binds Terrastage and either
 * shows the values of the matching getters in a box or reloads the mosaic overlay. The boxes are
 * modal, so a waiting sender is answered only after the user closes them. stopGlobe ends the globe
 * when its window closes or in the destructor, whichever comes first; the destructor then releases
 * waiting senders before it waits for the workers.
 */
#include "mainwindow.h"

#include "entrypoints.h"
#include "librarybinding.h"
#include "notice.h"
#include "samples.h"
#include "workers.h"

#include <compat/winmsg.h>

#include <QApplication>
#include <QEvent>

#include <cstring>
#include <thread>

namespace rasterdemo {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<MainWindowForm>()), m_pEarthWidget(std::make_unique<QWidget>())
{
    ui->setupUi(this);
    m_pEarthWidget->setWindowTitle(tr("current widget"));
    m_pEarthWidget->setBaseSize(500, 500);
    m_pEarthWidget->resize(500, 500);
    // The globe's window belongs to the main window: closing the main window
    // ends the program, also while the globe's window is open.
    m_pEarthWidget->setAttribute(Qt::WA_QuitOnClose, false);
    // The globe's widget has no parent, so the main window learns of its close only through this
    // filter.
    m_pEarthWidget->installEventFilter(this);

    m_pWaitThread = std::make_unique<CWatiThread>();
    m_pDrawPtThread = std::make_unique<CDrawMakrptThread>();
    m_pImageThread = std::make_unique<CImageThread>();
    m_pImageHThread = std::make_unique<CImageHThread>();
    m_pImageDynaThread = std::make_unique<CImageDynaThread>();
    connect(m_pWaitThread.get(), &CWatiThread::idDone, this, &MainWindow::dealDone);
    connect(m_pDrawPtThread.get(), &CDrawMakrptThread::ptDone, this, &MainWindow::DrawPtDone);

    // The libraries' messages: a receiver of this thread. A message from
    // another thread is queued; its sender waits until the event loop (also
    // inside local loops and message boxes) has run it, woken at once.
    m_hwnd = compat::RegisterReceiver([this](UINT message, WPARAM, LPARAM) -> LRESULT {
        handleMessage(message);
        return 0;
    });
    // Taken here, since inside the notifier this_thread may name the sender's thread.
    const std::thread::id self = std::this_thread::get_id();
    compat::SetQueuedNotifier([self](std::thread::id owner) {
        if (owner == self)
            QMetaObject::invokeMethod(qApp, [] { compat::ProcessPendingMessages(); }, Qt::QueuedConnection);
    });
    for (TilestitchThread* t : std::initializer_list<TilestitchThread*>{m_pImageThread.get(), m_pImageHThread.get(),
                                                                         m_pImageDynaThread.get()})
        t->m_hNotifyWnd = m_hwnd;
}

MainWindow::~MainWindow()
{
    // Also when the globe's window never closed (its loading threads must
    // not outlive the process's static objects).
    stopGlobe();
    // The widget is a member and is destroyed after this body; with the filter removed, no event
    // of its teardown reaches a half-destroyed window.
    m_pEarthWidget->removeEventFilter(this);
    // Senders still waiting for the window are let go first.
    compat::SetQueuedNotifier(nullptr);
    // Has to come before the wait loop: the notifier is gone, so nothing would schedule the answer
    // to a worker's message, and that worker would not end.
    compat::UnregisterReceiver(m_hwnd);
    // The unique_ptrs are destroyed after this body, and destroying a QThread that still runs is
    // fatal. requestInterruption only sets a flag, so each worker is waited for in steps of 10 ms;
    // the event processing in between lets a worker's blocking showNotice call complete.
    for (QThread* t : std::initializer_list<QThread*>{m_pWaitThread.get(), m_pDrawPtThread.get(), m_pImageThread.get(),
                                                      m_pImageHThread.get(), m_pImageDynaThread.get()}) {
        t->requestInterruption();
        // A worker may be waiting for this thread (a box of the library).
        while (!t->wait(10))
            QCoreApplication::processEvents();
    }
}

void MainWindow::stopGlobe()
{
    if (!m_globeStarted)
        return;
    // Cleared before the call, so a second close or the destructor returns at once.
    m_globeStarted = false;
    // A plain QLibrary instead of LibraryBinding::resolve, so a missing library or entry is passed
    // over without a box while closing. Its destructor does not unload the library.
    QLibrary terrastage(LibraryBinding::fileFor(QStringLiteral("Terrastage.dll")));
    if (const auto stop = reinterpret_cast<VoidCall_t>(terrastage.resolve("Uninitosg")))
        stop();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The close event comes before Qt destroys the native window.
    if (watched == m_pEarthWidget.get() && event->type() == QEvent::Close)
        stopGlobe();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::handleMessage(unsigned message)
{
    const QString terrastage = QStringLiteral("Terrastage.dll");
    switch (message) {
    case 2024:
        ShowAirAreaResult(terrastage);
        break;
    case 2025:
        ShowAirLineResult(terrastage);
        break;
    case 2026:
        ShowMarkPointResult(terrastage);
        break;
    case 2027:
        ShowAssistFrameResult(terrastage);
        break;
    case 2124:
    case 2224:
    case 2324:
    case 2424: {
        const std::string dir = folder();
        RefreshMosaicOverlay(terrastage, dir.c_str());
        break;
    }
    default:
        break;
    }
}

namespace {

QString number(double v)
{
    // Six significant digits: 116.391234 is shown as 116.391 and 1234567 as 1.23457e+06.
    return QString::number(v, 'g', 6);
}

void showResult(const QString& text)
{
    showNotice(QStringLiteral("提示"), text);
}

} // namespace

void MainWindow::ShowAirAreaResult(const QString& dll)
{
    LibraryBinding lib(dll);
    const auto area = lib.resolve<getDouble_t>("getAirArea");
    // The second entry is looked up only when the first was found, so a failure gives one box, and
    // neither getter is called unless both are there.
    const auto points = area ? lib.resolve<getPoints_t>("getAirAreaPoints") : nullptr;
    if (!points)
        return;
    double value = 0;
    std::vector<double> list;
    area(&value);
    points(&list);
    showResult(QStringLiteral("获取到面积") + number(value) + QStringLiteral("\n获取到点集") +
               QString::number(list.size()));
}

void MainWindow::ShowAirLineResult(const QString& dll)
{
    LibraryBinding lib(dll);
    const auto length = lib.resolve<getDouble_t>("getAirLineDistance");
    const auto points = length ? lib.resolve<getPoints_t>("getAirLinePoints") : nullptr;
    if (!points)
        return;
    double value = 0;
    std::vector<double> list;
    length(&value);
    points(&list);
    showResult(QStringLiteral("获取到长度") + number(value) + QStringLiteral("\n获取到点集") +
               QString::number(list.size()));
}

void MainWindow::ShowMarkPointResult(const QString& dll)
{
    LibraryBinding lib(dll);
    const auto info = lib.resolve<getPointInfor_t>("getPointInfor");
    if (!info)
        return;
    // The library writes at most 19, 19 and 9 bytes and a zero into these.
    char id[20] = {}, imageId[20] = {}, type[10] = {};
    float lon = 0, lat = 0;
    unsigned char highlighted = 0;
    int clickKind = 0;
    info(id, imageId, type, &lon, &lat, &highlighted, &clickKind);
    // Indexes 19 and 9 are the last bytes of the arrays; zeroing them ends the text even if a
    // field was filled completely.
    id[19] = imageId[19] = type[9] = '\0';
    showResult(QStringLiteral("获取到点的ID") + QString::fromLocal8Bit(id) + QStringLiteral("\n获取到点的经度") +
               number(lon) + QStringLiteral("\n获取到点的维度") + number(lat) + QStringLiteral("\n点的ImageId") +
               QString::fromLocal8Bit(imageId) + QStringLiteral("\n点的类型") + QString::fromLocal8Bit(type) +
               QStringLiteral("\n当前点是否高亮：") + QString::number(highlighted) +
               QStringLiteral("\n当前操作为单击0双击1：") + QString::number(clickKind));
}

void MainWindow::ShowAssistFrameResult(const QString& dll)
{
    LibraryBinding lib(dll);
    const auto info = lib.resolve<getPolygonInfor_t>("getPolygonInfor");
    if (!info)
        return;
    char id[20] = {};
    info(id);
    id[19] = '\0';
    showResult(QStringLiteral("获取到点的ID") + QString::fromLocal8Bit(id));
}

void MainWindow::RefreshMosaicOverlay(const QString& dll, const char* appDir)
{
    LibraryBinding lib(dll);
    // dynaMosaicPath returns a temporary string, so the pointer to its text is valid only until fn
    // returns.
    if (const auto fn = lib.resolve<LoadLocalMap_t>("spliceSuperpositon"))
        fn(dynaMosaicPath(appDir).c_str(), true, 51, appDir);
}

} // namespace rasterdemo
