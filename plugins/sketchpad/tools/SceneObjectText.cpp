/*
 * Turns scene object values into separated text and reads label columns and running numbers back
 * out of text. joinNumbers formats the label texts and the coordinate lists of the batch record,
 * so the digit count passed to it decides how exactly a value survives. The functions share no
 * state and can be called in any order.
 */
#include "SceneObjectText.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace sketchpad {

QString joinNumbers(const std::vector<double>& values, int digits, const QString& separator)
{
    QStringList parts;
    for (double v : values)
        parts << QString::number(v, 'g', digits);
    return parts.join(separator);
}

QString labelColourText(const osg::Vec4f& c)
{
    return joinNumbers({c.r(), c.g(), c.b(), c.a()}, 6, ",");
}

QString labelPositionText(const osg::Vec3d& p)
{
    return joinNumbers({p.x(), p.y(), p.z()}, 17, ",");
}

bool parseLabelColour(const QString& text, osg::Vec4f& rgba01)
{
    const QStringList parts = text.split(',');
    if (parts.size() < 4)
        return false;
    osg::Vec4f c;
    // Parts after the fourth are ignored, and an empty part fails: "255,,0,255" splits into four
    // but stops at the second. "255,128,0,255" gives about (1, 0.502, 0, 1).
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok, 10);
        if (!ok)
            return false;
        c[i] = float(v) / 255.0f;
    }
    rgba01 = c;
    return true;
}

bool parseLabelPosition(const QString& text, osg::Vec3d& position)
{
    const QStringList parts = text.split(',');
    if (parts.size() < 3)
        return false;
    osg::Vec3d p;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        p[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return false;
    }
    position = p;
    return true;
}

int largestCounter(const QStringList& texts, const QString& prefix, int current, const QString& exclude)
{
    // Kept apart from the value so that zero and negative numbers count too: if the one matching
    // text is "<prefix>0", the result is 0 and not current.
    bool found = false;
    int largest = 0;
    for (const QString& text : texts) {
        if (!exclude.isEmpty() && text.contains(exclude))
            continue;
        if (!text.startsWith(prefix))
            continue;
        bool ok = false;
        const int n = text.mid(prefix.size()).toInt(&ok, 10);
        // The whole rest after the prefix must be a number: with "simplemodel_", the text
        // "simplemodel_12" gives 12 and "simplemodel_12b" is passed over.
        if (!ok)
            continue;
        if (!found || n > largest)
            largest = n;
        found = true;
    }
    return found ? largest : current;
}

QString batchModelRecord(int counter, const QString& modelPath, const std::vector<osg::Vec3d>& points, int placeWay,
                         double scale, double density, int geomeWay)
{
    QString where;
    // Each point ends with "@", the last one too: (1,2,3) and (4,5,6) give "1*2*3@4*5*6@". No
    // points leave the field empty.
    for (const osg::Vec3d& p : points)
        where += joinNumbers({p.x(), p.y(), p.z()}, 17, "*") + "@";
    return QStringList{"addmodels_" + QString::number(counter), modelPath, where, QString::number(placeWay),
                       QString::number(scale, 'g', 6), QString::number(density, 'g', 6), QString::number(geomeWay)}
        .join('#');
}

QString simpleModelDescriptor(int number, const QString& modelPath, const osg::Vec3d& point, const osg::Vec3d& hpr,
                              const osg::Vec3d& scale)
{
    const QString where = QString::number(point.x(), 'f', 8) + "*" + QString::number(point.y(), 'f', 8) + "*" +
                          QString::number(point.z(), 'g', 6);
    return QStringList{"simplemodel_" + QString::number(number), modelPath, where,
                       joinNumbers({hpr.x(), hpr.y(), hpr.z()}, 6, "*"),
                       joinNumbers({scale.x(), scale.y(), scale.z()}, 6, "*")}
        .join('#');
}

QString folderOfFile(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

} // namespace sketchpad
