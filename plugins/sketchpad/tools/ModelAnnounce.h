// How the model tools tell the host of a placement: the texts of the data
// tree's models branch (its fifth top-level item) for their running
// numbers, and the announcement itself: the loaded-data entry
// ("<kind>$<record>"), a ticked tree item and the model record.
#pragma once

#include <QString>
#include <QStringList>

class QTreeWidgetItem;

namespace sketchpad {

// Column-0 texts of the models branch; empty without a data tree or branch.
QStringList modelBranchTexts();

// Announces one placement; the tree item (null without a data tree).
QTreeWidgetItem* announceModel(const QString& kind, const QString& itemText, const QString& record);

// Shows a message to the operator (not modal: the frame loop goes on).
void tellOperator(const QString& text);

} // namespace sketchpad
