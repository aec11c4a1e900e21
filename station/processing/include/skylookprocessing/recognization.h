// The crop growth worker: growing-crop NDVI of one capture as a Float32
// GeoTIFF and a thematic JPEG, with the valid and crop areas.
#pragma once

#include "skylookprocessing/vegetationcoverage.h"

// Reports through signalCREvent: "flag" 1 progress ("ratio" in percent),
// "flag" 2 the result, "flag" 0 a failed run ("ratio" 100 and "error").
class SKYPROC_EXPORT CRecognizationThread : public CVegetationCoverageThread {
    Q_OBJECT
public:
    explicit CRecognizationThread(QObject* parent = nullptr);
    ~CRecognizationThread() override;

    void parseTaskMap(const QVariantMap& task);
    // One run: 0 on success, -1 on failure (the failure report is sent).
    int startRecognization();

    qint64 lastTotalArea() const { return totalArea; }
    qint64 lastVegArea() const { return vegArea; }

signals:
    void signalCREvent(QVariantMap dataMap);

public slots:
    void slotOnStartCRPreviewDetermine(QVariantMap dataMap);

private:
    bool runGrowthPass(const QString& band1, const QStringList& reflectance, const QString& rasterPath,
                       const QString& imagePath, int id, QString* error);

    qint64 totalArea = 0;
    qint64 vegArea = 0;
    float pixelWidth = -1.0f;
    float pixelHeight = -1.0f;
    float ndviThreshold = 0.2f;
    float gredThreshold = -0.01f;
    QStringList pathList;
    QVariantMap taskMap;
};
