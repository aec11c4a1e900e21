// The dock window of the building property tools, "不动产信息查询结果": one
// table view ("vHeader") over three eighths of its height.
#pragma once

#include <QDockWidget>

class QTableView;

class buildingPropertyDlg : public QDockWidget
{
    Q_OBJECT
public:
    explicit buildingPropertyDlg(QWidget* parent = nullptr);
    QTableView* vHeader;
};
