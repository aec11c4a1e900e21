// One observation of a high-consequence area ("高后果区观测信息"): its date
// (today at first) and the path of its video. Modal; after 确定 m_result is 1
// and m_item holds the date and the path (its ids stay as constructed).
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>
#include <patrolcore/KoItems.h>

#include <QDate>

class QDateEdit;
class QLineEdit;
class QPushButton;

class PATROLDLG_EXPORT ko_polygonitemdlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_polygonitemdlg(QWidget* parent = nullptr);
    ~ko_polygonitemdlg() override;

    // Shows an observation's date and path; null changes nothing.
    void initDlg(const Ko_PolygonItem* item);

    Ko_PolygonItem m_item;
    Ko_Time m_time;
    std::string m_mediapath;
    int m_result = 0;

    QDateEdit* dateEdit_time;
    QLineEdit* lineEdit_mediapath;
    QPushButton* pushButton_media;
    QPushButton* pushButton_OK;
    QPushButton* pushButton_Cancle;

public slots:
    void OnChangeTime(const QDate& date);
    void OnOK(bool = false);
    void OnCancle(bool = false);
    void OnChangeMediapath(const QString& text);
    void OnOpenMediapath();
};
