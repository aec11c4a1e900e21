// Region statistics: the mean of a polygonal region in one image per capture
// (the capture's thumbnail, or its NDVI / GNDVI / NDRE index raster).
#pragma once

#include "skylookprocessing/processingexport.h"

#include <QObject>
#include <QVariantMap>

// Reports through signalMeanValueList: "flag" 0 progress ("percentage"),
// "flag" 1 the result ("thumbnails", "meanValues" as QList<float> and
// "meanFiles", the entry of "thumbnails" each value belongs to), "flag" 2
// when a capture's index raster is missing ("roiTif"), and "flag" -1 with an
// "error" text when the region or an image cannot be used.
class SKYPROC_EXPORT ROIMeanValueThreadUnit : public QObject {
    Q_OBJECT
public:
    explicit ROIMeanValueThreadUnit(QObject* parent = nullptr);

    void setComputeParam(const QVariantMap& task) { taskMap = task; }

signals:
    void signalMeanValueList(QVariantMap result);

public slots:
    void slotOnRunMeanValueCalculation();

private:
    bool run(QString* error);

    QVariantMap taskMap;
};
