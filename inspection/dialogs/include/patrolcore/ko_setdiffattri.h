// The free-text anomaly attribute dialog ("自定义异常属性"): one line edit,
// 确定 and 取消. The caller makes it modal, runs it and, when m_result is 1,
// takes m_attri (empty, blanks and any length come back as typed).
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;

class PATROLDLG_EXPORT ko_setdiffattri : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_setdiffattri(QWidget* parent = nullptr);
    ~ko_setdiffattri() override;

    QString m_attri;   // follows the line edit
    int m_result = 0;  // 1 after 确定, 0 after 取消 or the title bar's close

    QLineEdit* lineEdit_diffattri;
    QPushButton* pushButton_OK;
    QPushButton* pushButton_Cancle;

public slots:
    void OnChangeAttri(const QString& text);
    void OnOk();
    void OnCancle();
};
