// The observation form ("观测信息"): date (today at first) and the paths of
// the orientation file (*.xml), the surface model (*.asc) and the orthophoto
// (*.tif). Choosing one file fills each still empty field with the first
// matching file (name order) of the chosen file's folder. Modal; 确定 reads
// the surface model and the orthophoto on workers under a progress dialog,
// then m_result is 1 and m_item holds the date, the three paths and the read
// records (ids -1).
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>
#include <patrolcore/KoItems.h>

#include <QDate>

class QDateEdit;
class QLineEdit;
class QPushButton;

class PATROLDLG_EXPORT ko_stationitemdlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_stationitemdlg(QWidget* parent = nullptr);
    ~ko_stationitemdlg() override;

    // Shows an observation's date and paths; null changes nothing.
    void initDlg(const Ko_StationItem* item);

    Ko_StationItem m_item;
    Ko_Time m_time;
    Ko_DsmData m_dsm;
    Ko_DomData m_dom;
    Ko_EOData m_eo;
    int m_result = 0;

    QDateEdit* dateEdit_time;
    QLineEdit* lineEdit_eopath;
    QPushButton* pushButton_eo;
    QLineEdit* lineEdit_dsmpath;
    QPushButton* pushButton_dsm;
    QLineEdit* lineEdit_dompath;
    QPushButton* pushButton_dom;
    QPushButton* pushButton_OK;
    QPushButton* pushButton_Cancle;

public slots:
    void OnChangeTime(const QDate& date);
    void OnOK(bool = false);
    void OnCancle(bool = false);
    void OnChangeDSMpath(const QString& text);
    void OnChangeDOMpath(const QString& text);
    void OnChangeEOpath(const QString& text);
    void OnOpenDSMpath();
    void OnOpenDOMpath();
    void OnOpenEOpath();
    void Warnings(const QString& text);

private:
    void choose(QLineEdit* field, const char* caption, const char* filter);
};
