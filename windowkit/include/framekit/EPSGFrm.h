// A small dialog that asks for an EPSG code. After exec(), m_isAccepted
// tells whether a non-zero code was confirmed, and m_epsgCode holds it.
#pragma once

#include <framekit/BaseDialog.h>

#include "ui_EPSGFrm.h"

class FRAMEKIT_EXPORT EPSGFrm : public BaseDialog, public Ui_EPSGFrm
{
    Q_OBJECT
public:
    explicit EPSGFrm(QWidget* parent = nullptr);
    ~EPSGFrm() override;

    int m_epsgCode = 0;
    bool m_isAccepted = false;

private:
    void initTitleBar();

private slots:
    void onOkClicked();
    void onCancelClicked();
};
