// What Dbadmin's dialogs reach of the inspection core: its one MySQL
// dataset, its windows and its message boxes (title "提示").
#pragma once

#include <patrolcore/InspectionServices.h>

#include <QString>

class PipelineDataSet;
class QWidget;

namespace dbadmin {

// The context's dataset 0; null before the host created it.
PipelineDataSet* dataSet();
// The context's main widget (parent of questions); may be null.
QWidget* mainWidget();
// An information box with "确定".
void inform(QWidget* parent, const QString& text);
// A question with "确定" and "取消", parented to the main widget; true for "确定".
bool confirm(const QString& text);
// Empties both project windows and the scene data of the open project.
void closeOpenProject();

} // namespace dbadmin
