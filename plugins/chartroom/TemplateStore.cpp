/*
 * Keeps map page layouts as rows of the table moudel, with two PNG files per template under the
 * base folder. Saving checks the name and the source picture, writes both files, then swaps the
 * row inside a transaction; loading turns the row back into the layout settings and resolves the
 * map file's path. One column list drives both directions, so its order ties the values bound in
 * save to the indexes read in load. Failures come back as false with a text in why, except in
 * names, which returns a list.
 */
#include "TemplateStore.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <limits>

namespace chartroom {

namespace {

// The order is a contract: save binds its values in this sequence and load reads them by number. A
// column inserted in the middle shifts every later index in load, so a change here must be made in
// both methods.
const char* const kColumns =
    "moudelName,moudelImagePath,mapPath,mapPosX,mapPosY,titleText,titlePosX,titlePosY,titleFontFamily,"
    "titleFontPointSize,titleFontWeight,northPath,northPosX,northPosY,legendColor,legendName,legendSizeW,legendSizeH,"
    "legendPosX,legendPosY,legendFontFamily,legendFontPointsize,legendFontWeight,legendClassFontFamily,"
    "legendClassFontPointsize,legendClassFontWeight,scaleLength,scaleStyle,scalePosX,scalePosY,scaleOffY,scaleLine,"
    "scaleBiaozhu,rectWposx,rectWposy,rectWwidth,rectWheight,rectNposx,rectNposy,rectNwidth,rectNheight,scaleWidth,"
    "scaleHeight,scaleCurrentPointx,scaleLastPointx,graticuleStyle,graticuleLatInterval,graticuleLonInterval";

// Lets a caller report and leave in one expression. why is written without a check, so it must not
// be null.
bool failed(QString* why, const QString& text)
{
    *why = text;
    return false;
}

// Both paths are relative to the base folder. They are stored in the row in this form, and path()
// resolves them when a file is touched.
QString imagePath(const QString& name) { return "mapModel/" + name + ".png"; }
QString mapPath(const QString& name) { return "mapModel/" + name + "map.png"; }

} // namespace

TemplateStore::TemplateStore(const QSqlDatabase& db, const QString& base) : m_db(db), m_base(base) {}

QString TemplateStore::path(const QString& relative) const
{
    return QDir(m_base).filePath(relative);
}

bool TemplateStore::exists(const QString& name, bool* found, QString* why) const
{
    QSqlQuery q(m_db);
    q.prepare("SELECT COUNT(*) FROM moudel WHERE moudelName=?");
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return failed(why, q.lastError().text());
    *found = q.value(0).toInt() > 0;
    return true;
}

// The name, the existing row and the source picture are checked before any picture or row is
// written, so a refusal at those steps leaves an earlier template as it was.
bool TemplateStore::save(const QString& name, const MoudelInfo& info, const TemplateExtras& extras, const QImage& page,
                         const QString& mapPicture, bool replace, QString* why) const
{
    if (!validTemplateName(name))
        return failed(why, QStringLiteral("模板名称无效：%1").arg(name));
    bool found = false;
    if (!exists(name, &found, why))
        return false;
    if (found && !replace)
        return failed(why, QStringLiteral("模板已存在：%1").arg(name));
    if (!QDir(m_base).mkpath("mapModel"))
        return failed(why, QStringLiteral("无法创建目录 mapModel"));
    // The map is read fully into memory before any file is written, so mapPicture may even be the
    // template's own stored map.
    const QImage map(mapPicture);
    if (map.isNull())
        return failed(why, QStringLiteral("Cannot load %1.").arg(mapPicture));
    // The thumbnail is forced to 400 x 400 without keeping proportions: an 800 x 600 page is
    // halved in width but reduced to two thirds in height. If it cannot be written, the map is not
    // attempted.
    if (!page.scaled(400, 400, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(path(imagePath(name)), "PNG") ||
        !map.save(path(mapPath(name)), "PNG"))
        return failed(why, QStringLiteral("无法写入模板图片：%1").arg(name));

    // Lists are flattened to comma-separated text to fit one column each: legend colours 3 and 30
    // become "3,30", which load splits again.
    QStringList codes, legendNames;
    for (int c : info.legendColor)
        codes << QString::number(c);
    for (const QString& n : info.legendName)
        legendNames << n;
    // One value per name in kColumns, in the same order. The row stores the template's own map
    // path, not info.mapPath. Positions lose their fraction through int(), so 12.7 is stored as 12
    // and comes back as 12.
    const QVariantList values{
        name, imagePath(name), mapPath(name), int(info.mapPos.x()), int(info.mapPos.y()), info.titleText,
        int(info.titlePos.x()), int(info.titlePos.y()), info.titleFont.family(), info.titleFont.pointSize(),
        info.titleFont.weight(), info.northPath, int(info.northPos.x()), int(info.northPos.y()), codes.join(","),
        legendNames.join(","), info.legendSize.width(), info.legendSize.height(), int(info.legendPos.x()),
        int(info.legendPos.y()), info.legendFont.family(), info.legendFont.pointSize(), info.legendFont.weight(),
        info.legendClassFont.family(), info.legendClassFont.pointSize(), info.legendClassFont.weight(),
        info.scaleLength, info.scaleStyle, int(info.scalePos.x()), int(info.scalePos.y()), info.scaleOffY,
        info.scaleLine, info.scaleBiaozhu, info.rectW.x(), info.rectW.y(), info.rectW.width(), info.rectW.height(),
        info.rectN.x(), info.rectN.y(), info.rectN.width(), info.rectN.height(), extras.mapWidth, extras.mapHeight,
        extras.currentEasting, extras.lastEasting, info.graticuleStyle, info.graticuleLatInterval,
        info.graticuleLonInterval};
    // One placeholder per value, so the INSERT always matches the number of values bound, though
    // not by itself the number of columns.
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << "?";
    // Delete and insert form one transaction: if the insert fails, the rollback brings the earlier
    // row back. For a new name the delete simply matches nothing.
    if (!m_db.transaction())
        return failed(why, m_db.lastError().text());
    QSqlQuery q(m_db);
    q.prepare("DELETE FROM moudel WHERE moudelName=?");
    q.addBindValue(name);
    bool ok = q.exec();
    if (ok) {
        q.prepare(QString("INSERT INTO moudel (%1) VALUES (%2)").arg(kColumns, marks.join(",")));
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        *why = q.lastError().text();
        m_db.rollback();
        return false;
    }
    return m_db.commit() || failed(why, m_db.lastError().text());
}

namespace {
// A rectangle of four stored numbers (left, top, width, height); false when
// its right or bottom edge lies beyond the numbers a rectangle holds.
bool readRect(const QVariant& x, const QVariant& y, const QVariant& w, const QVariant& h, QRect* out)
{
    // The sums are done in 64 bits because QRect keeps its right edge as left + width - 1 in an
    // int. With left 2147483647, width 1 still fits, while width 2 gives 2147483648 and is refused
    // instead of overflowing.
    const qint64 left = x.toInt(), top = y.toInt(), width = w.toInt(), height = h.toInt();
    const auto fits = [](qint64 v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); };
    if (!fits(left + width - 1) || !fits(top + height - 1))
        return false;
    *out = QRect(int(left), int(top), int(width), int(height));
    return true;
}
} // namespace

bool TemplateStore::load(const QString& name, MoudelInfo* info, TemplateExtras* extras, QString* mapPicture,
                         QString* why) const
{
    QSqlQuery q(m_db);
    // id takes index 0, so the first name in kColumns is read as v(1) and rectWposx, the 34th, as
    // v(34). If several rows share the name, each overwrites the one before and the highest id
    // wins.
    q.prepare(QString("SELECT id,%1 FROM moudel WHERE moudelName=? ORDER BY id").arg(kColumns));
    q.addBindValue(name);
    if (!q.exec())
        return failed(why, q.lastError().text());
    bool any = false;
    while (q.next()) {
        any = true;
        auto v = [&](int i) { return q.value(i); };
        QRect rectW, rectN;
        // Both frames are checked before anything of this row is copied out, so a damaged row adds
        // nothing to info or extras.
        if (!readRect(v(34), v(35), v(36), v(37), &rectW) || !readRect(v(38), v(39), v(40), v(41), &rectN))
            return failed(why, QStringLiteral("模板数据已损坏（地图框超出范围）：%1").arg(name));
        MoudelInfo& m = *info;
        m.mapPath = v(3).toString();
        m.mapPos = QPointF(v(4).toInt(), v(5).toInt());
        m.titleText = v(6).toString();
        m.titlePos = QPointF(v(7).toInt(), v(8).toInt());
        m.titleFont = QFont(v(9).toString(), v(10).toInt(), v(11).toInt());
        m.northPath = v(12).toString();
        m.northPos = QPointF(v(13).toInt(), v(14).toInt());
        m.legendColor.clear();
        m.legendName.clear();
        // Splitting an empty string gives one empty entry, which toInt would turn into a colour 0
        // the template never had; hence the test first.
        if (!v(15).toString().isEmpty())
            for (const QString& c : v(15).toString().split(","))
                m.legendColor.push_back(c.toInt());
        if (!v(16).toString().isEmpty())
            for (const QString& n : v(16).toString().split(","))
                m.legendName.push_back(n);
        m.legendSize = QSize(v(17).toInt(), v(18).toInt());
        m.legendPos = QPointF(v(19).toInt(), v(20).toInt());
        m.legendFont = QFont(v(21).toString(), v(22).toInt(), v(23).toInt());
        m.legendClassFont = QFont(v(24).toString(), v(25).toInt(), v(26).toInt());
        m.scaleLength = v(27).toDouble();
        m.scaleStyle = v(28).toInt();
        m.scalePos = QPointF(v(29).toInt(), v(30).toInt());
        m.scaleOffY = v(31).toInt();
        m.scaleLine = v(32).toInt();
        m.scaleBiaozhu = v(33).toString();
        m.rectW = rectW;
        m.rectN = rectN;
        extras->mapWidth = v(42).toInt();
        extras->mapHeight = v(43).toInt();
        extras->currentEasting = v(44).toDouble();
        extras->lastEasting = v(45).toDouble();
        m.graticuleStyle = v(46).toInt();
        m.graticuleLatInterval = v(47).toDouble();
        m.graticuleLonInterval = v(48).toDouble();
        *mapPicture = path(v(3).toString());
    }
    if (!any)
        return failed(why, QStringLiteral("没有模板：%1").arg(name));
    // By now info and extras are already filled, so a false return does not mean they are
    // unchanged.
    if (!QFile::exists(*mapPicture))
        return failed(why, QStringLiteral("资源已被移动或删除！"));
    return true;
}

// A name without a row also returns true, and the results of the file removals are ignored:
// success means only that the DELETE ran.
bool TemplateStore::remove(const QString& name, QString* why) const
{
    QSqlQuery q(m_db);
    q.prepare("DELETE FROM moudel WHERE moudelName=?");
    q.addBindValue(name);
    if (!q.exec())
        return failed(why, q.lastError().text());
    // The name becomes part of a file path, so files are removed only for a valid one; the row is
    // deleted either way.
    if (validTemplateName(name)) {
        QFile::remove(path(mapPath(name)));
        QFile::remove(path(imagePath(name)));
    }
    return true;
}

// Returns names in id order. An error and an empty table both give an empty list; only an error
// writes to why, so the caller should pass it in empty to tell them apart.
QStringList TemplateStore::names(QString* why) const
{
    QStringList out;
    QSqlQuery q(m_db);
    if (!q.exec("SELECT moudelName FROM moudel ORDER BY id")) {
        *why = q.lastError().text();
        return out;
    }
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace chartroom
