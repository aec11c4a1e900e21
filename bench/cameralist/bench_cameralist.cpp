// Time per status round on the GUI thread: every camera's status (1002) and
// storage (1004) event through the main window's event slot, which updates
// the camera list row and the map marker. Beside it, a bare QTableWidget of
// the same size whose cells are set to the same texts.
#include "gis_widget.h"
#include "mainwindow.h"
#include "public.h"
#include "skylookhub/cmyserver.h"
#include "skylooklink/cameraprotocol.h"
#include "statewidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace camproto;

namespace {

// Builds a station database in a temporary folder, fills it with cameras and opens the real main
// window on it, then times rounds of events. The hub is opened and published through Public before
// the window is constructed, and timing starts after the wait for map markers. roundEvents
// supplies both measurements, so the window and the bare table handle the same values; for each,
// figures reduces the round times to a median and a 95th percentile. run is the helper for the
// outside programs and is true only for a clean exit within two minutes.
bool run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    // Closing the channel signals end of input; sqlite3 reads its statements from there and would
    // otherwise wait for more.
    p.closeWriteChannel();
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

// Pads to eight digits, so 7 gives SKY00000007. The database rows and the events both use it,
// which is how an event finds its camera.
QString sn(int i) { return QStringLiteral("SKY%1").arg(i, 8, 10, QLatin1Char('0')); }

struct Figures
{
    double median, p95;
};

// Needs at least one value. For 50 rounds the median is element 25 and the 95th percentile element
// 47 of the sorted times; the min keeps the index inside the list.
Figures figures(QVector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min<int>(ms.size() - 1, int(ms.size() * 0.95))]};
}

// One round's events: a status and a storage report per camera.
QList<QVariantMap> roundEvents(int cameras, int round)
{
    // The order is fixed: status, then storage, camera by camera. The bare table's loop depends on
    // it to get the row from the position.
    QList<QVariantMap> events;
    for (int i = 0; i < cameras; ++i) {
        // The values move with the round, so a cell's text has to change: camera 0 reports 2500 in
        // round 0 and 2501 in round 1.
        events << QVariantMap{{key::eventType, event::CAMERA_REPLY}, {key::sn, sn(i)}, {"new", false},
                              {"tem", 2500 + (round + i) % 100}, {"status", 1}, {"descriptor", 100 + i}};
        events << QVariantMap{{key::eventType, event::STORAGE}, {key::sn, sn(i)},
                              {"leftCapicity", 1000 + 37 * ((round + i) % 300)}, {"totalCapicity", 30720}};
    }
    return events;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int cameras = argc > 1 ? atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? atoi(argv[2]) : 50;
    const QString source = QStringLiteral(SUITE_SOURCE_DIR);

    QTemporaryDir dir;
    const QString base = dir.path();
    // Set before the script runs, because the child process inherits the environment.
    qputenv("SKYLOOK_ADMIN_PASSWORD", "bench-pass-1");
    if (!run("bash", {source + "/scripts/make-station-db.sh", base, "admin"})) {
        std::fprintf(stderr, "station database not made\n");
        return 1;
    }
    // One transaction for all rows spares SQLite a commit, with its disk sync, for each insert.
    QByteArray sql = "begin;\n";
    for (int i = 0; i < cameras; ++i)
        sql += QStringLiteral("insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamPlace, CamLon, CamLat) "
                              "values ('%1','%2','cam %2','4','10.0.%3.%4','plot %2',%5,%6);\n")
                   .arg(sn(i)).arg(i).arg(i / 250).arg(i % 250 + 1).arg(100 + i * 0.01).arg(30 + i * 0.01)
                   .toUtf8();
    sql += "commit;\n";
    if (!run("sqlite3", {base + "/VXQData.db"}, sql))
        return 1;
    qputenv("SKYLOOK_HOME", base.toUtf8());

    auto* hub = new CMyServer;
    if (hub->openLocalDb(base) != 0)
        return 1;
    Public::shared()->m_pServer = hub;
    MainWindow window;
    window.resize(1600, 900);
    window.show();
    QElapsedTimer wait;
    wait.start();
    // Lets the window load its cameras. After 60 s the run goes on regardless, and the counts
    // printed next show whether the list and map were full.
    while (window.gisPage()->markers().size() < cameras && wait.elapsed() < 60000)
        app.processEvents(QEventLoop::AllEvents, 50);
    std::printf("cameras %d, list rows %d, map markers %d\n", cameras, window.statePage()->clientSns().size(),
                window.gisPage()->markers().size());

    QVector<double> ours, peer;
    for (int r = 0; r < rounds; ++r) {
        // Built before the clock starts, so making the events is not counted.
        const QList<QVariantMap> events = roundEvents(cameras, r);
        QElapsedTimer t;
        t.start();
        for (const QVariantMap& e : events)
            window.slotOnServerEventMessages(e);
        // Read before events are processed, so the figure holds the slot's direct work and not the
        // repainting or queued work that follows. The bare table is timed the same way.
        ours << t.nsecsElapsed() / 1e6;
        app.processEvents();
    }

    // The peer: the same cells of a bare table set to the same texts.
    QTableWidget table(cameras, 7);
    QList<QLabel*> storage, dots;
    for (int i = 0; i < cameras; ++i) {
        // A table cell has no item until one is set, and the loop below calls item(i, 3) without a
        // check.
        for (int c = 0; c < 4; ++c)
            table.setItem(i, c, new QTableWidgetItem);
        storage << new QLabel;
        dots << new QLabel;
        // The table takes ownership of the labels; the two lists only keep pointers for quick
        // access.
        table.setCellWidget(i, 4, storage.last());
        table.setCellWidget(i, 5, dots.last());
    }
    table.resize(600, 900);
    table.show();
    app.processEvents();
    for (int r = 0; r < rounds; ++r) {
        const QList<QVariantMap> events = roundEvents(cameras, r);
        QElapsedTimer t;
        t.start();
        for (int k = 0; k < events.size(); ++k) {
            const QVariantMap& e = events[k];
            // Two events per camera: positions 0 and 1 are row 0, positions 598 and 599 are row
            // 299.
            const int i = k / 2;
            if (e.contains("tem")) {
                table.item(i, 3)->setText(stateWidget::temperatureText(e.value("tem")));
            } else {
                bool low = false;
                storage[i]->setText(stateWidget::storageText(e.value("leftCapicity").toDouble(),
                                                             e.value("totalCapicity").toDouble(), &low));
            }
            // Runs for both events of a camera, so each dot is styled twice a round.
            dots[i]->setStyleSheet("background-color: rgb(85, 255, 0);border-radius:6px;");
        }
        peer << t.nsecsElapsed() / 1e6;
        app.processEvents();
    }
    const Figures o = figures(ours), p = figures(peer);
    std::printf("status round (%d events) on the GUI thread, ms: ours median %.2f p95 %.2f; bare table median %.2f "
                "p95 %.2f; ratio (median) %.1f\n",
                cameras * 2, o.median, o.p95, p.median, p.p95, o.median / p.median);
    hub->distroy_all();
    return 0;
}
