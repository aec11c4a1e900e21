// The image window: a dock holding the image comparison widget
// (ko_showimgwgt). For one anomaly patch of one observation it shows the
// orthophoto crops of the station's observations. Made once by the factory
// as "ImageWindow". GUI thread only.
#pragma once

#include "patrolcore/IWindows.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/SdiffData.h"

class ko_showimgwgt;

class PATROL_EXPORT KoImageWindow : public ImageWindow
{
    Q_OBJECT
public:
    explicit KoImageWindow(QWidget* parent = nullptr);
    ~KoImageWindow() override;

    void clear() override;
    // Reads the observation's station and its observations from the
    // database and shows the crops around the patch; nothing happens when
    // the station cannot be read.
    void CreatZoomItem(Ko_StationItem& item, SdiffData& patch);
    // The same with the station's observations given.
    void ShowZoomItems(const std::vector<Ko_StationItem>& items, Ko_StationItem& item, SdiffData& patch);
    ko_showimgwgt* content() const { return m_content; }

signals:
    void sendcloseevent();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ko_showimgwgt* m_content = nullptr;
};
