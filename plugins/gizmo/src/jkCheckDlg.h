// The obstacle query window: one picked obstacle's 19 values under their
// captions.
#pragma once

#include <framekit/BaseWindow.h>

class QTableView;

class jkCheckDlg : public BaseWindow
{
    Q_OBJECT
public:
    explicit jkCheckDlg(QWidget* parent = nullptr);
    ~jkCheckDlg() override;

    QTableView* tableView;
};
