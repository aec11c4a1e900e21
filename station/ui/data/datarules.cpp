/*
 * Turns file names, capture folder names and result maps into choices for the data pages, reading
 * folder listings but writing nothing. statisticsKind reads the wanted kind from a file name;
 * gatherFromSelected and gatherInRange walk the group folders and hand accepted ones to
 * addGroupFiles, which appends paths by that kind. Groups already taken are recognised from the
 * paths gathered so far, so the order of the groups decides which one stands for a day or period.
 * Batch path and record sheet are worked out apart from this chain.
 */
#include "datarules.h"

#include <QDir>
#include <QFileInfo>

namespace dataui {

namespace {

// Kept in lower case because names are lower-cased before they are compared. The order matters to
// statisticsKind, where the last match wins.
const QStringList kBandSuffixes{"_555nm.tif", "_660nm.tif", "_720nm.tif", "_840nm.tif"};
// Layout of a group folder's name. periodPrefixLength cuts names at this layout's separators, so
// the two must change together.
const char* kGroupTimeFormat = "yyyy-MM-dd-hh-mm-ss";

bool holdsBandSuffix(const QString& lower)
{
    for (const QString& s : kBandSuffixes)
        if (lower.contains(s))
            return true;
    return false;
}

// The comparison is case-sensitive and runs over whole paths, folder part included, which is how a
// group's time prefix is found in the files taken from it.
bool anyContains(const QStringList& files, const QString& text)
{
    for (const QString& f : files)
        if (f.contains(text))
            return true;
    return false;
}

} // namespace

StatisticsKind statisticsKind(const QString& selectedFile)
{
    StatisticsKind k;
    const QString name = selectedFile.toLower();
    if (name.startsWith(QLatin1String("ref_"))) {
        // A later suffix in the list wins.
        for (const QString& s : kBandSuffixes)
            if (name.contains(s))
                k.suffix = s;
        if (k.suffix.isEmpty()) {
            k.refusal = QStringLiteral("请选择波段文件！");
            return k;
        }
        k.ok = true;
        k.isRef = true;
        k.indexType = skyproc::StatisticsIndex::Reflectance;
        return k;
    }
    const struct {
        const char* suffix;
        skyproc::StatisticsIndex type;
    } indices[] = {{"_ndvi", skyproc::StatisticsIndex::Ndvi},
                   {"_ndre", skyproc::StatisticsIndex::Ndre},
                   {"_gndvi", skyproc::StatisticsIndex::Gndvi}};
    // "_gndvi" does not contain "_ndvi", since the underscore must stand right before the n, so
    // the two kinds do not mix. If a name holds several suffixes, the last entry found sets both
    // suffix and type.
    for (const auto& i : indices)
        if (name.contains(QLatin1String(i.suffix))) {
            k.suffix = QLatin1String(i.suffix);
            k.indexType = i.type;
            k.ok = true;
        }
    k.ok = k.ok && !selectedFile.isEmpty();
    if (!k.ok)
        k.refusal = QStringLiteral("请选择NDVI,GNDVI,NDRE或单通道反射率文件！");
    return k;
}

void addGroupFiles(const QString& groupFolder, const StatisticsKind& kind, GatheredFiles& gathered)
{
    const QStringList files = QDir(groupFolder).entryList(QDir::Files | QDir::NoDotAndDotDot,
                                                          QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        const QString lower = file.toLower();
        const QString path = groupFolder + "/" + file;
        if (kind.isRef) {
            if (lower.startsWith(QLatin1String("ref_")) && lower.contains(kind.suffix)) {
                gathered.groupFiles << path;
                gathered.bandFiles << path;
            }
        } else if (!lower.startsWith(QLatin1String("ref_")) && !lower.contains(QStringLiteral("渲染图"))) {
            // The two tests are independent: "x_ndvi.tif" goes to groupFiles, "x_555nm.tif" to
            // bandFiles, and a name holding both texts lands in both lists.
            if (holdsBandSuffix(lower))
                gathered.bandFiles << path;
            if (lower.contains(kind.suffix))
                gathered.groupFiles << path;
        }
    }
}

GatheredFiles gatherFromSelected(const QString& cameraFolder, const QStringList& groups, int intervalMinutes,
                                 const StatisticsKind& kind)
{
    GatheredFiles out;
    if (groups.isEmpty())
        return out;
    const QDateTime selected = QDateTime::fromString(groups.first(), kGroupTimeFormat);
    for (const QString& group : groups) {
        const QString folder = cameraFolder + "/" + group;
        if (!QFileInfo(folder).isDir())
            continue;
        const qint64 gap = qAbs(selected.secsTo(QDateTime::fromString(group, kGroupTimeFormat)));
        // With an interval of 60 minutes a gap of 3600 s is refused and 3601 s is taken; qint64
        // keeps the product from overflowing int. The day is looked up in groupFiles alone, so a
        // group without files of the chosen kind leaves its day open for the next one.
        if ((gap == 0 || gap > qint64(intervalMinutes) * 60) && !anyContains(out.groupFiles, group.left(10)))
            addGroupFiles(folder, kind, out);
    }
    return out;
}

// Lengths follow kGroupTimeFormat: 7 keeps "yyyy-MM", 10 the day, 13 the hour, 16 the minute.
int periodPrefixLength(int period)
{
    switch (period) {
    case 1: return 7;
    case 3: return 13;
    case 4: return 16;
    default: return 10;
    }
}

GatheredFiles gatherInRange(const QString& cameraFolder, const QStringList& groups, const QDateTime& start,
                            const QDateTime& end, int period, const StatisticsKind& kind)
{
    GatheredFiles out;
    const int prefix = periodPrefixLength(period);
    const qint64 from = start.toSecsSinceEpoch(), to = end.toSecsSinceEpoch();
    for (const QString& group : groups) {
        const QString folder = cameraFolder + "/" + group;
        const QDateTime t = QDateTime::fromString(group, kGroupTimeFormat);
        // A group whose name does not parse as a time is dropped here, and the period test again
        // counts only groups that gave files.
        if (!QFileInfo(folder).isDir() || !t.isValid() || anyContains(out.groupFiles, group.left(prefix)))
            continue;
        const qint64 s = t.toSecsSinceEpoch();
        if (s >= from && s <= to)
            addGroupFiles(folder, kind, out);
    }
    return out;
}

QString batchResultPath(const QString& groupFolder, const QString& cameraSn, skyproc::RunIndex index)
{
    const QStringList bands = QDir(groupFolder).entryList({"*nm.tif"}, QDir::Files | QDir::Readable, QDir::Name);
    if (bands.isEmpty())
        return {};
    const QString first = bands.first();
    const int dot = first.lastIndexOf('.');
    // Drops the five characters before the dot: "IMG_0001_555nm.tif" has its dot at 14 and gives
    // "IMG_0001_". qMax is needed for short names, since left() with a negative length returns the
    // whole string.
    const QString prefix = first.left(qMax(0, dot - 5));
    return QStringLiteral("%1/%2_%3%4.jpg").arg(groupFolder, cameraSn, prefix, skyproc::indexName(index));
}

QString captureTimeText(const QString& photoDate)
{
    QString t = photoDate;
    const struct {
        int at;
        char c;
    } marks[] = {{10, ' '}, {13, ':'}, {16, ':'}};
    // Text shorter than a position keeps its remaining characters: 13 characters get only the
    // space at 10.
    for (const auto& m : marks)
        if (t.size() > m.at)
            t[m.at] = QLatin1Char(m.c);
    return t;
}

QVariantMap recordSheet(const QVariantMap& result, const QVariantMap& customFormula, const QDate& today)
{
    const QString name = QStringLiteral("相机名称：") + result.value("name").toString() + "\r\n";
    const QString place = QStringLiteral("坐标位置：") + result.value("lgtlat").toString() + "\r\n";
    const QString time = QStringLiteral("拍摄时间：") + captureTimeText(result.value("photoDate").toString());
    QVariantMap sheet;
    // If both images are present, the crop block overwrites title, image and info of the coverage
    // block. With neither, the sheet stays empty and is returned before date and thematic are
    // added.
    if (result.contains("flag")) {
        if (result.value("vcjpg").isValid()) {
            sheet["title"] = QStringLiteral("植被覆盖度图");
            sheet["image"] = result.value("vcjpg");
            sheet["info"] = QStringList{name, place, time + "\r\n",
                                        QStringLiteral("植被覆盖度：%1%").arg(result.value("ratio").toDouble() * 100,
                                                                        0, 'f', 2)};
        }
        if (result.value("crJpg").isValid()) {
            sheet["title"] = QStringLiteral("农作物长势分析");
            sheet["image"] = result.value("crJpg");
            sheet["info"] = QStringList{name, place, time + "\r\n"};
        }
        if (sheet.isEmpty())
            return {};
    } else {
        // A missing AlgorithmIndex reads as 0 and so gives the NDVI sheet. Titles and formulas
        // share this index and must keep the same order.
        const int algorithm = result.value("AlgorithmIndex").toInt();
        const QStringList titles{QStringLiteral("NDVI指数图"), QStringLiteral("GNDVI指数图"), QStringLiteral("NDRE指数图")};
        const QStringList formulas{"(b4 - b2)/(b2 + b4)", "(b4 - b1)/(b1 + b4)", "(b4 - b3)/(b3 + b4)"};
        sheet["image"] = result.value("vcjpg");
        if (algorithm < 3) {
            sheet["title"] = titles.value(algorithm);
            sheet["info"] = QStringList{name, place, QStringLiteral("指数公式：") + formulas.value(algorithm) + "\r\n",
                                        time};
        } else {
            sheet["title"] = QStringLiteral("自定义指数图");
            sheet["info"] = QStringList{name, place,
                                        QStringLiteral("指数名称：") + result.value("indexName").toString() + "\r\n",
                                        QStringLiteral("指数公式：") + customFormula.value("formula").toString() + "\r\n",
                                        time + "\r\n",
                                        QStringLiteral("公式说明：") + customFormula.value("mark").toString()};
        }
    }
    sheet["date"] = today.toString("yyyy-MM-dd");
    sheet["thematic"] = result.value("thematic");
    return sheet;
}

} // namespace dataui
