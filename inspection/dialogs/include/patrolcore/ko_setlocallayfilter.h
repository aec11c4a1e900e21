// The suffix dialog of a local layer folder ("设置有效图层后缀"): TIFF and/or
// JPEG. Modal; after 确定 m_result is 1 and m_filters holds "*.tif", "*.TIFF"
// (first box) and "*.jpg", "*.JPG" (second box), in that order.
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>

#include <QStringList>

class QCheckBox;
class QPushButton;

class PATROLDLG_EXPORT ko_setlocallayfilter : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_setlocallayfilter(QWidget* parent = nullptr);
    ~ko_setlocallayfilter() override;

    QStringList m_filters;
    int m_result = 0;

    QCheckBox* checkBox_tif;
    QCheckBox* checkBox_jpg;
    QPushButton* pushButton_OK;
    QPushButton* pushButton_Cancle;

public slots:
    void OnOk();
    void OnCancle();
};
