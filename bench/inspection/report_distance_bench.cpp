// Times the report's distance column (ReportWriter::LineDistance: each
// special object's great-circle distance to the pipeline line) for many
// features beside the same computation in NumPy (numpy_line_distance.py),
// on the same line and points; both must agree to 1e-6 m relative.
//
// usage: report_distance_bench [FEATURES] [VERTICES] [SCRATCH]
//        (default 2000 100000 /tmp/report_distance_bench)
#include "patrolcore/ReportWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    const int features = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int vertices = argc > 2 ? std::atoi(argv[2]) : 100000;
    const QString dir = argc > 3 ? argv[3] : "/tmp/report_distance_bench";
    QDir().mkpath(dir);

    // A winding line of about 1,000 km from (110, 35) and features beside it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> step(-0.5, 1.0), side(-0.05, 0.05);
    std::vector<osg::Vec3d> line;
    double x = 110, y = 35;
    for (int i = 0; i < vertices; ++i) {
        line.emplace_back(x, y, 0);
        x += 0.0001 * step(rng);
        y += 0.0001 * step(rng);
    }
    std::vector<Special_Point> nodes(features);
    std::uniform_int_distribution<int> at(0, vertices - 1);
    for (Special_Point& n : nodes) {
        const osg::Vec3d& v = line[at(rng)];
        n.coor = osg::Vec3d(v.x() + side(rng), v.y() + side(rng), 0);
    }
    auto save = [&](const QString& name, auto coordinates) {
        QFile f(dir + "/" + name);
        f.open(QIODevice::WriteOnly);
        for (const osg::Vec3d& p : coordinates) {
            const double xy[2] = {p.x(), p.y()};
            f.write(reinterpret_cast<const char*>(xy), sizeof xy);
        }
    };
    save("line.f64", line);
    std::vector<osg::Vec3d> points;
    for (const Special_Point& n : nodes)
        points.push_back(n.coor);
    save("points.f64", points);

    // As the report does: the line prepared once, then each feature.
    const auto t0 = std::chrono::steady_clock::now();
    const GeoPolyline prepared(line);
    std::vector<double> ours;
    for (Special_Point& n : nodes)
        ours.push_back(ReportWriter::LineDistance(n, prepared));
    const double oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    QProcess py;
    py.start("/usr/bin/python3", {QString(BENCH_DIR) + "/numpy_line_distance.py", dir + "/line.f64",
                                  dir + "/points.f64"});
    py.waitForFinished(-1);
    const QJsonObject peer = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    const QJsonArray theirs = peer["distances"].toArray();
    if (theirs.size() != features) {
        std::printf("NumPy gave no result: %s\n", py.readAllStandardError().constData());
        return 1;
    }
    double worst = 0;
    for (int i = 0; i < features; ++i)
        worst = std::max(worst, std::fabs(ours[i] - theirs[i].toDouble()) / std::max(1.0, theirs[i].toDouble()));
    const double peerSeconds = peer["seconds"].toDouble();
    std::printf("%d features, %d vertices: largest relative difference %.2g\n", features, vertices, worst);
    std::printf("%-34s ours %8.3f s   %-22s %8.3f s   ratio %.2f\n", "report distances (LineDistance)", oursSeconds,
                "NumPy haversine", peerSeconds, oursSeconds / peerSeconds);
    return worst > 1e-6 ? 1 : 0;
}
