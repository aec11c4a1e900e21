// The vegetation coverage worker: reflectance products from reference
// objects, the NDVI / GNDVI / NDRE index run and the coverage preview, each
// one run of a worker on its own thread.
#pragma once

#include "skylookprocessing/bandcalibration.h"
#include "skylookprocessing/processingexport.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace skyproc {
struct BandMetadata;
} // namespace skyproc

// Reports: "flag" 1 progress with "ratio" in percent; "flag" 0 ends the run.
// A run that cannot be carried out ends with "flag" 0, "ratio" 100 and an
// "error" text (and none of the result keys). A task whose "id" differs from
// the run number is ignored without a report.
class SKYPROC_EXPORT CVegetationCoverageThread : public QObject {
    Q_OBJECT
public:
    explicit CVegetationCoverageThread(QObject* parent = nullptr);
    ~CVegetationCoverageThread() override;

    void setRunFlag(int flag) { runFlag = flag; }

    // True when the first four names (below folder when it is not empty) are files.
    bool checkBandFilesExist(const QString& folder, const QStringList& names) const;
    // Colour of empty pixels of thematic images; writes nothing when flag != 0.
    void getBackgroundColor(int flag, int scheme, uint8_t& red, uint8_t& green, uint8_t& blue) const;

signals:
    void signalVCEvent(QVariantMap dataMap);
    void sgnalRandianceEvent(QVariantMap dataMap);

public slots:
    void slotOnStartVCPreviewDetermine(QVariantMap dataMap);
    void slotOnRefObjectKeep(QVariantMap dataMap);
    void slotOnMultipleRefObjectKeep(QVariantMap dataMap);
    void slotOnNDVIAndGNDVIAndNDWI(QVariantMap dataMap);

protected:
    // Takes "id" and the three lists of a task; false when the run number differs.
    bool acceptTask(const QVariantMap& task);

    int runFlag = -1;
    skyproc::BandCalibration bandCalibration[4];
    QList<double> radianceList;
    QList<double> refList;
    QList<QList<double>> regList;
    QList<double> focalLengths;
    QList<double> classBreaks;
    int greyBoardComputeOrNot = 0;
    std::unique_ptr<skyproc::BandMetadata> bandMetadata; // Exif and XMP kept per band

private:
    bool runPreview(const QVariantMap& task, QVariantMap& result, QString* error);
    bool runRefObject(const QVariantMap& task, QVariantMap& result, QString* error);
    bool runMultipleRefObject(const QVariantMap& task, QVariantMap& result, QString* error);
    bool runIndex(const QVariantMap& task, QVariantMap& result, QString* error);
    QVariantMap failure(int id, const QString& error) const;

    // The slots differ only in the run they start and the signal that reports it.
    using RunStep = bool (CVegetationCoverageThread::*)(const QVariantMap&, QVariantMap&, QString*);
    using ReportSignal = void (CVegetationCoverageThread::*)(QVariantMap);
    void runTask(const QVariantMap& task, RunStep run, ReportSignal report);
};
