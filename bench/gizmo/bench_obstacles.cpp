// bench_obstacles <folder> <rows>: an obstacle table of <rows> rows written
// to <folder>/ours.xlsx as the dock's export does it (captions, then every
// row, 19 texts each, into A1:S<rows + 1>), then read back as its import
// does (used range, rows after the captions). Prints the seconds of each.
#include "ObstacleTable.h"
#include "SheetExchange.h"

#include <compat/spreadsheet.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString path = QString(argv[1]) + "/ours.xlsx";
    const int n = QString(argv[2]).toInt();
    QList<QStringList> rows;
    for (int r = 0; r < n; ++r) {
        QStringList row;
        row << QString::number(r + 1) << "一分部" << "测试机场" << "二级" << "军用" << "未分类" << "" << "" << ""
            << gizmo::numberText(60 + r % 97 * 0.25) << gizmo::numberText(r % 13 * 0.5) << "" << "内水平面" << ""
            << "" << gizmo::numberText(116.3 + r * 1e-5) << gizmo::numberText(39.9 + r * 1e-5)
            << gizmo::numberText(50 + r % 7) << gizmo::numberText(100 + r);
        rows << row;
    }
    QFile::remove(path);
    QElapsedTimer clock;
    clock.start();
    const gizmo::SheetBlock block = gizmo::exportBlock(gizmo::obstacleCaptions(), rows, {});
    QString why;
    if (!compat::writeRange(path, block.range, block.rows, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const double exported = clock.nsecsElapsed() / 1e9;
    clock.restart();
    compat::SheetRange range;
    QList<gizmo::ImportedRow> imported;
    if (!compat::readSheet(path, 0, &range, &why) || !gizmo::importRows(range, &imported, &why) ||
        imported.size() != n) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::printf("%.4f %.4f\n", exported, clock.nsecsElapsed() / 1e9);
    return 0;
}
