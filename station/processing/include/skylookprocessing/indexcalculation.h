// The custom index worker: a user formula over the four reflectance bands of
// one capture, written as a Float32 GeoTIFF, a rendered GeoTIFF and a JPEG;
// and a vegetation mask run over the same capture.
#pragma once

#include "skylookprocessing/bandcalibration.h"
#include "skylookprocessing/indexformula.h"
#include "skylookprocessing/processingexport.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

// One worker serves one run on its own thread. The custom index run reports
// through signalAddIndexTheme: flag 1 progress (ratio in percent), 0 done
// (str = [colour JPEG, record sheet]), -1 failed (str = [reason]). The mask
// run reports through sgnalRandianceEvent: "flag" 1 progress, 0 done; a failed
// mask run ends with "flag" 0 and an "error" text.
class SKYPROC_EXPORT CIndexCalculationThreadUnit : public QObject {
    Q_OBJECT
public:
    explicit CIndexCalculationThreadUnit(QObject* parent = nullptr);
    ~CIndexCalculationThreadUnit() override;

    // Called before the worker's thread starts.
    void setComputeParam(const QVariantMap& task);

    // The number test of the formula language and the metadata getters, as
    // the station's dialogs know them.
    static bool isNumber(const QString& text) { return skyproc::isNumber(text); }
    static std::string getExifValue(const Exiv2::ExifData& exif, const std::string& key)
    {
        return skyproc::getExifValue(exif, key);
    }
    static std::string getXmpValue(const Exiv2::XmpData& xmp, const std::string& key)
    {
        return skyproc::getXmpValue(xmp, key);
    }

    // The 13 class breaks of the last custom index run.
    QList<double> lastClassBreaks() const { return classBreaks; }

signals:
    void signalAddIndexTheme(QString index, QStringList str, bool open, int flag, double ratio);
    void signalSendProgress(int value);
    void sgnalRandianceEvent(QVariantMap dataMap);

public slots:
    void slotOnRunIndexCalculation();
    void slotOnNDVIAndGNDVIAndNDWI(QVariantMap dataMap);

private:
    bool runIndexCalculation(QStringList& results, QString* error);
    bool runVegetationMask(const QVariantMap& task, QVariantMap& result, QString* error);
    void emitTheme(int flag, double ratio, const QStringList& str = {});

    skyproc::BandCalibration calibrations[4];
    double exposureFactors[4] = {0, 0, 0, 0};
    QList<double> radianceList;
    QList<double> refList;
    QList<QList<double>> regList;
    QList<double> classBreaks;
    QString indexName;
    QVariantMap taskMap;
    QList<double> formulaConstants;
};
