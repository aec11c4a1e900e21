// The compared-observation dialog ("测站选择"): the dates of a station's
// observations (sorted by date, shown as Ko_Time::ToQString) in a combo box;
// m_item is the current entry's observation. 确定 is enabled only while the
// list holds something. Modal; the caller reads m_result and m_item.
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>
#include <patrolcore/KoItems.h>

#include <vector>

class QComboBox;
class QPushButton;
class Ko_StationBase;

class PATROLDLG_EXPORT ko_selectstationitem : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_selectstationitem(QWidget* parent = nullptr);
    ~ko_selectstationitem() override;

    // Lists the observations of the station (table 5) owning `item`; an
    // observation whose station cannot be read gives an empty list.
    void initDlg(const Ko_StationItem& item);
    // Lists the observations of a station of either kind (5 or 29).
    void initStation(Ko_StationBase& station);

    int m_result = 0;
    std::vector<Ko_StationItem> m_items;
    Ko_StationItem m_item;

    QComboBox* comboBox_compare;
    QPushButton* pushButton_ok;
    QPushButton* pushButton_cancle;

public slots:
    void OnChangeItem(int index);
    void OnClickedOK(bool = false);
    void OnClickedCancle(bool = false);

private:
    void fill();
};
