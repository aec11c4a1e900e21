// ReportWriter: the request, the worker run and the file output.
#include "patrolcore/ReportWriter.h"

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/ParaSet.h"
#include "patrolcore/ko_progressDlg.h"

#include <QEventLoop>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextDocument>
#include <QTimer>

#include <memory>

namespace {

// Null while there is no context; the message boxes then get no parent.
QWidget* mainWidget()
{
    return IPTRLContext::Instance() ? IPTRLContext::Instance()->GetMainWidget() : nullptr;
}

// The windows' worker protocol: progress every 100 ms, cancel to gameOver,
// warnings in a box, a local event loop until the worker has finished.
void runWorker(BasicThread* worker, ko_progressDlg* progress)
{
    QEventLoop loop;
    QTimer timer;
    // The timer lives in this thread, so the dialog is touched here and never from the worker,
    // which only leaves its value in m_progress.
    QObject::connect(&timer, &QTimer::timeout, [worker, progress] {
        if (progress)
            progress->SetProgressValue(worker->m_progress);
    });
    if (progress)
        QObject::connect(progress, &QProgressDialog::canceled, worker, &BasicThread::gameOver);
    timer.start(100);
    QObject::connect(worker, &QThread::finished, &timer, &QTimer::stop);
    // finished comes from the worker's thread, so quit is queued to this one: a worker that ends
    // before exec() still stops the loop.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    if (progress)
        QObject::connect(worker, &QThread::finished, progress, &QWidget::close);
    // With loop as the receiver the box opens in this thread, although the worker emits the signal
    // from its own.
    if (auto* w = qobject_cast<WorkerThread*>(worker))
        QObject::connect(w, &WorkerThread::warningBox, &loop, [](const QString& text) {
            ptrl::ShowMessageBox(mainWidget(), "提示", text.toStdString(), ptrl::Critical, ptrl::OkButton);
        });
    worker->start(QThread::InheritPriority);
    loop.exec();
    // finished is emitted just before the thread really ends; wait() closes that gap, as the
    // caller deletes the worker next.
    worker->wait();
}

} // namespace

// Asks first; an answer of 1 is the cancel button. The items are collected only after the consent.
// Without a ParaSet the folder is empty, which the output methods turn into an error text for the
// failure box.
void ReportWriter::OutPutReport(QWidget* asker, ko_progressDlg* progress,
                                const std::function<std::vector<Ko_StationItem>()>& reportItems)
{
    if (ptrl::ShowMessageBox(asker, "提示", "是否输出报告？", ptrl::Question, ptrl::OkCancelButtons) == 1)
        return;
    ParaSet* para = ParaSet::Current();
    const std::string folder = para ? para->GetReportDir().toStdString() : std::string();
    std::vector<Ko_StationItem> items = reportItems ? reportItems() : std::vector<Ko_StationItem>();
    if (Fun_Report(folder, items, progress))
        ptrl::ShowMessageBox(mainWidget(), "提示", "输出报告完成", ptrl::Warning, ptrl::OkButton);
    else
        ptrl::ShowMessageBox(mainWidget(), "提示", ("输出报告失败：" + m_error).toStdString(), ptrl::Critical,
                             ptrl::OkButton);
}

// m_error carries the result. It is preset to a failure, so a run in which no output method clears
// it, say a cancelled one, counts as failed. runWorker returns only after the thread has ended, so
// items and this stay valid for the worker throughout.
bool ReportWriter::Fun_Report(std::string folder, std::vector<Ko_StationItem>& items, ko_progressDlg* progress)
{
    m_error = "未写入报告";
    if (progress) {
        progress->show();
        progress->SetMsg("正在输出报告");
    }
    auto worker = std::make_unique<Report_Thread>(folder, items, this);
    runWorker(worker.get(), progress);
    return m_error.isEmpty();
}

// The file name is appended to folder as it is, so folder must end with a separator: "out/" gives
// "out/report.doc".
void ReportWriter::OutputReportWord(std::string folder, std::vector<Ko_StationItem>& items, int& /*progress*/)
{
    const QString path = QString::fromStdString(folder) + "report.doc";
    if (folder.empty()) {
        m_error = "没有项目报告目录";
        return;
    }
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    const QByteArray bytes = gbk->fromUnicode(GenerateWord(items) + "\n");
    // The target is replaced only by commit(); if opening or writing fails, an earlier report.doc
    // stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_error = path + "：" + file.errorString();
        return;
    }
    m_error.clear();
}

bool ReportWriter::OutputReportPDF(std::string folder, std::vector<Ko_StationItem>& items, int& /*progress*/)
{
    m_error.clear();
    const QString path = QString::fromStdString(folder) + "report.pdf";
    if (folder.empty()) {
        m_error = "没有项目报告目录";
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = path + "：" + file.errorString();
        return false;
    }
    {
        // The block destroys the PDF writer before commit(), so all its output is in the file by
        // then.
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(96);  // screen resolution
        QTextDocument document;
        document.setHtml(GenerateWord(items));
        document.print(&pdf);
    }
    if (!file.commit()) {
        m_error = path + "：" + file.errorString();
        return false;
    }
    return true;
}

// Fills item with the station's observation of that date. A comparedata of 0/0/0 means there is no
// anomaly result, the same test the tree windows use when they pick the report's items.
bool ReportWriter::Reportable(Ko_StationBase& station, Ko_Time date, Ko_StationItem& item)
{
    if (!station.GetItem(date, item))
        return false;
    const Ko_Time& c = item.comparedata;
    return c.year != 0 || c.month != 0 || c.day != 0;
}
