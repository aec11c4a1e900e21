// The inspection report of the long-pipeline window (stations, table code 5,
// with a table of high-consequence areas) and of the oilfield window
// (oilfield stations, code 29): one HTML document that Word and LibreOffice
// open as a text document, written as "report.doc" (GBK, one line) into the
// project's Report folder. The windows delegate their report members here.
//
// Every text taken from the records or the parameters is HTML-escaped. The
// file is written whole or not at all (QSaveFile): a failed write keeps the
// earlier report and is told to the user instead of the completion message.
// Each observation's patch centres are converted with its own station's
// projection (no station, or an unknown projection: empty coordinate cells);
// the areas of the special tables use the last station found.
#pragma once

#include "patrolcore/KoGeometry.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/KoRecords.h"
#include "patrolcore/Workers.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;
class ko_progressDlg;

class PATROL_EXPORT ReportWriter : public IReportWriter
{
public:
    enum Kind { LongPipeline, Oilfield };
    explicit ReportWriter(Kind kind) : m_kind(kind) {}

    // The window's OutPutReport: asks "是否输出报告？" (parent `asker`; a
    // cancel ends here), takes the Report folder, the observations from
    // `reportItems` (see Reportable), writes them with Fun_Report and says
    // "输出报告完成", or, when the report could not be written, why.
    void OutPutReport(QWidget* asker, ko_progressDlg* progress,
                      const std::function<std::vector<Ko_StationItem>()>& reportItems);
    // Writes the report on a Report_Thread behind the progress dialog and
    // returns when it has finished; true when the file was written.
    bool Fun_Report(std::string folder, std::vector<Ko_StationItem>& items, ko_progressDlg* progress);
    // Worker side: folder + "report.doc"; the outcome goes to lastError().
    void OutputReportWord(std::string folder, std::vector<Ko_StationItem>& items, int& progress) override;
    // The same document printed to folder + "report.pdf"; false with the
    // reason in lastError() when the file cannot be written.
    bool OutputReportPDF(std::string folder, std::vector<Ko_StationItem>& items, int& progress);
    QString GenerateWord(std::vector<Ko_StationItem>& items);
    // Empty after a successful write, else the reason.
    QString lastError() const { return m_error; }

    // The observation of `date` in `station` when it has an anomaly result
    // (a comparison date): the windows report only those.
    static bool Reportable(Ko_StationBase& station, Ko_Time date, Ko_StationItem& item);
    // A special object's distance to the pipeline `line` (its own KML when
    // it has one), in metres; 99999999 when nothing can be measured.
    static double LineDistance(Ko_BasicNode& node, const GeoPolyline& line);

private:
    Kind m_kind;
    QString m_error;
};
