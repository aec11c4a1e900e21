// The photos the orientation window ("原始影像信息") now on the screen lists:
// the paths of its file rows, in its order (empty when it is not shown).
#pragma once

#include "patrolcore/ko_eoinfodlg.h"

#include <QApplication>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace inspectiontest {

inline QStringList shownPhotos()
{
    QStringList files;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ko_eoinfodlg*>(w); d && d->isVisible())
            for (QTreeWidgetItemIterator it(d->m_tree); *it; ++it)
                if ((*it)->childCount() == 0 && (*it)->parent())
                    files << (*it)->text(0);
    return files;
}

} // namespace inspectiontest
