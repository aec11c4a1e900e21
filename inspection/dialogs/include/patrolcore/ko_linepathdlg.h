// The pipeline path dialog ("编辑管线路径"): a path field, 浏览 (KML/KMZ
// chooser through ptrl::ChooseOpenFile), 确定 and 取消. m_path follows the
// field; nothing is checked. The caller runs it modally and reads m_result
// and m_path.
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;

class PATROLDLG_EXPORT ko_linepathdlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_linepathdlg(QWidget* parent = nullptr);
    ~ko_linepathdlg() override;

    void SetLinePath(const QString& path);

    int m_result = 0;
    QString m_path;

    QLineEdit* lineEdit_linepath;
    QPushButton* pushButton_open;
    QPushButton* pushButton_OK;
    QPushButton* pushButton_Cancle;

public slots:
    void OnChangepath(const QString& text);
    void OnSetLinePath(bool = false);
    void OnOK(bool = false);
    void OnCancle(bool = false);
};
