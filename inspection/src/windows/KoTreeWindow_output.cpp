// The report and shapefile output of the two project trees: the windows
// pick the observations, the writers do the rest.
#include "patrolcore/KoTreeWindow.h"

#include "patrolcore/ShapefileWriter.h"

void KoTreeWindow::OutPutReport()
{
    // The shown observations that have an anomaly result, in tree order.
    m_report->OutPutReport(this, &m_progressDlg, [this] {
        std::vector<Ko_StationItem> items;
        for (QTreeWidgetItem* item : GetCurrentShowItems()) {
            Ko_StationItem obs;
            const Ko_Time& c = obs.comparedata;
            if (GetObservationFromTree(item, obs) && (c.year != 0 || c.month != 0 || c.day != 0))
                items.push_back(obs);
        }
        return items;
    });
}

void KoTreeWindow::Fun_Report(std::string folder, std::vector<Ko_StationItem>& items)
{
    m_report->Fun_Report(folder, items, &m_progressDlg);
}

void KoTreeWindow::OutputReportWord(std::string folder, std::vector<Ko_StationItem>& items, int& progress)
{
    m_report->OutputReportWord(folder, items, progress);
}

void KoTreeWindow::OutputReportPDF(std::string folder, std::vector<Ko_StationItem>& items, int& progress)
{
    m_report->OutputReportPDF(folder, items, progress);
}

QString KoTreeWindow::GenerateWord(std::string, std::vector<Ko_StationItem>& items, int&)
{
    return m_report->GenerateWord(items);
}

void KoTreeWindow::OutPutShap()
{
    ShapefileWriter::OutPutShap(this, m_traits.topKind == 1);
}
