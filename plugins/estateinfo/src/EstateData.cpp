/*
 * Supplies fixed sample data for buildings: a storey record computed from constants, lookups of a
 * storey by height or by number, and the rows of the property tables. A household is passed around
 * as one display text, which householdText writes and householdNumber reads back, so the two must
 * change together. householdTable relies on that parser to choose the household head.
 */
#include "EstateData.h"

#include <QRegularExpression>

BuildingRecord makeBuildingRecord(long long id)
{
    BuildingRecord r;
    r.totalHeight = 16.0;
    r.topAllowance = 0.5;
    r.baseOffset = 1.2;
    r.groundElevation = 1208.92;
    r.buildingId = id;
    const float storey = float((r.totalHeight - r.topAllowance - r.baseOffset) / 5);
    for (int i = 0; i < 5; ++i) {
        FloorRange f;
        f.bottom = r.groundElevation + r.baseOffset + double(float(i) * storey);
        // A top is computed by the same expression as the next storey's bottom, so neighbours meet
        // exactly. With (16.0 - 0.5 - 1.2) / 5 = 2.86, floor 0 spans 1210.12 to 1212.98.
        f.top = r.groundElevation + r.baseOffset + double(float(i + 1) * storey);
        f.floorIndex = i;
        r.floors.push_back(f);
    }
    return r;
}

// The result points into record.floors, so it holds only while the record lives and its floors
// stay unchanged.
const FloorRange* storeyAt(const BuildingRecord& record, double z)
{
    for (const FloorRange& f : record.floors)
        if (f.bottom < z && z < f.top)
            return &f;
    return nullptr;
}

const FloorRange* storeyNumbered(const BuildingRecord& record, int floorNumber)
{
    for (const FloorRange& f : record.floors)
        if (f.floorIndex + 1 == floorNumber)
            return &f;
    return nullptr;
}

QString householdText(int floorNumber, int householdNumber)
{
    return QStringLiteral("已选中") + QString::number(floorNumber) + "0" + QString::number(householdNumber) +
           QStringLiteral("户");
}

int householdNumber(const QString& text, const QString& floorText)
{
    const QString head = QStringLiteral("已选中") + floorText + "0";
    if (floorText.isEmpty() || !text.startsWith(head) || !text.endsWith(QStringLiteral("户")))
        return -1;
    // For floor 3, "已选中307户" has the head "已选中30"; dropping that and the final character leaves
    // "7".
    const QString digits = text.mid(head.size(), text.size() - head.size() - 1);
    // One to six digits rule out an empty number and keep toInt within the range of int.
    if (!QRegularExpression("^[0-9]{1,6}$").match(digits).hasMatch())
        return -1;
    return digits.toInt();
}

namespace {

// Empty parts are kept so that a label stays at the index of its value.
QStringList labels(const char* list)
{
    return QString::fromUtf8(list).simplified().split(',', Qt::KeepEmptyParts);
}

} // namespace

const QStringList& householdHeads()
{
    static const QStringList heads = labels("张伟,王芳,李娜,刘洋,陈静,杨帆,赵磊,黄勇,赵磊");
    return heads;
}

PropertyTable buildingTable(const QString& buildingName)
{
    return {labels("建筑物名称,位置,层数,建筑年份,建筑公司,房屋用途,产权人,委托人,建筑结构"),
            {buildingName, QStringLiteral("航天产业基地"), QStringLiteral("5层"), QStringLiteral("2015年7月"),
             QStringLiteral("青石建筑有限公司"), QStringLiteral("住宿"), QStringLiteral("王建国"),
             QStringLiteral("李明"), QStringLiteral("复试结构")}};
}

PropertyTable floorTable(const QString& buildingName, const QString& floorText)
{
    return {labels("所属建筑名称,层位置,层高,住户数目,此层人口,消防器材情况,房屋结构,监控情况"),
            {buildingName, floorText, QStringLiteral("3.6米"), QStringLiteral("7户"), QStringLiteral("28人"),
             QStringLiteral("良好"), QStringLiteral("板式结构房屋"), QStringLiteral("监控良好")}};
}

PropertyTable householdTable(const QString& text, const QString& floorText)
{
    const int n = householdNumber(text, floorText);
    // A failed parse (-1) or a number past the list leaves an empty string, which still fills the
    // first row.
    const QString head = n >= 0 && n < householdHeads().size() ? householdHeads().at(n) : QString();
    return {labels("户主,户号,户高,人口,价值,使用情况,房屋结构,房型,面积,产权证情况"),
            {head, text, QStringLiteral("3.6米"), QStringLiteral("5人"), QStringLiteral("1000万元"),
             QStringLiteral("经常使用"), QStringLiteral("板式结构房屋"), QStringLiteral("三室一厅两卫"),
             QStringLiteral("120平方米"), QStringLiteral("持有")}};
}
