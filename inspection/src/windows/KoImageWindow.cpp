/*
 * Shows a station's images in a ko_showimgwgt that fills the window. Callers either name one
 * observation, whose station is then read for all its items, or pass the items ready made; both
 * ways end in SetItems followed by Reload. Closing drops the images before listeners are told.
 */
#include "patrolcore/KoImageWindow.h"

#include "patrolcore/IPTRLContext.h"
#include "windows/WindowMaker.h"
#include "patrolcore/KoRecords.h"
#include "patrolcore/ko_showimgwgt.h"

#include <QCloseEvent>

namespace {
// The comma expression registers the window maker during static initialisation and yields true for
// the constant.
const bool registered =
    (T3dFactory::RegisterMaker("ImageWindow", &ptrl::MakeWindow<KoImageWindow>), true);
} // namespace

KoImageWindow::KoImageWindow(QWidget* parent) : ImageWindow(parent)
{
    setWindowTitle(tr("影像窗口"));
    m_content = new ko_showimgwgt(this);
    setWidget(m_content);
}

KoImageWindow::~KoImageWindow()
{
    clear();
}

void KoImageWindow::clear()
{
    m_content->ClearImages();
}

// Without a parent station of kind 5, the images already shown stay.
void KoImageWindow::CreatZoomItem(Ko_StationItem& item, SdiffData& patch)
{
    Ko_Station station;
    if (!item.GetParent(5, station))
        return;
    std::vector<Ko_StationItem> items;
    const bool read = station.GetItems(items);
    m_content->SetItems(items, read, item, patch);
    m_content->Reload();
}

void KoImageWindow::ShowZoomItems(const std::vector<Ko_StationItem>& items, Ko_StationItem& item, SdiffData& patch)
{
    m_content->SetItems(items, true, item, patch);
    m_content->Reload();
}

void KoImageWindow::closeEvent(QCloseEvent* event)
{
    clear();
    emit sendcloseevent();
    ImageWindow::closeEvent(event);
}
