/*
 * Grows one history list and then saves the whole set, so `list` must be one of the lists inside
 * `sections`, or the file misses the new entry.
 */
#include "AttriHistory.h"

#include "ToolKit.h"

namespace attrihistory {

void remember(Sections& sections, QStringList& list, const QString& text, const QString& path)
{
    if (!isStorable(text) || list.contains(text))
        return;
    list << text;
    QString why;
    if (!save(sections, path, &why))
        patroltools::warn(QStringLiteral("属性记录文件无法写入：%1（%2）").arg(path, why), patroltools::BoxWarning);
}

} // namespace attrihistory
