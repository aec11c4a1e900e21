// The progress dialog the inspection windows show while a worker runs: no
// cancel button, modal, frameless, 450 by 30 pixels, closing itself when the
// value reaches the maximum (100). Windows hold one as a value member made
// with a null parent.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <QProgressDialog>

class PATROL_EXPORT ko_progressDlg : public QProgressDialog
{
    Q_OBJECT
public:
    explicit ko_progressDlg(QWidget* parent = nullptr);
    void SetMsg(const QString& text);
    void SetProgressValue(int value);  // 0 to 100
};
