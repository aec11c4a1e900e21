// The region statistics form opening a year of capture groups: the form is
// built and given 365 groups (a colour JPG and an index TIF each), which
// decodes one thumbnail per group; then the program ends.
//   statform_bench --make DIR [N]   makes DIR/<capture time>/x_RGB.jpg (1280 x 1080)
//   statform_bench DIR              opens the form on DIR's groups
#include "datastatisticsform.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

static int make(const QString& dir, int n)
{
    QImage picture(1280, 1080, QImage::Format_RGB32);
    QRandomGenerator rng(5);
    QPainter p(&picture);
    p.fillRect(picture.rect(), QColor(70, 120, 60));
    for (int i = 0; i < 400; ++i)
        p.fillRect(rng.bounded(1280), rng.bounded(1080), 40, 40, QColor::fromRgb(rng.generate()));
    p.end();
    const QDateTime start(QDate(2021, 1, 1), QTime(10, 0));
    for (int i = 0; i < n; ++i) {
        const QString group = dir + "/" + start.addDays(i).toString("yyyy-MM-dd-hh-mm-ss");
        if (!QDir().mkpath(group) || !picture.save(group + "/x_RGB.jpg", "JPG", 90))
            return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--make")
        return make(args.value(2), args.value(3, "365").toInt());
    QStringList groups;
    const QString root = args.value(1);
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        groups << root + "/" + folder + "/x_RGB.jpg" << root + "/" + folder + "/x_NDVI.tif";
    dataStatisticsForm form;
    form.setIndexInfo(0, "_ndvi", root);
    form.setGroupFiles(false, groups, {}, 0);
    printf("%d thumbnails\n", form.thumbnails()->count());
    return form.thumbnails()->count() == groups.size() / 2 ? 0 : 1;
}
