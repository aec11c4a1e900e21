// Calibration image conversion: one 8-bit calibration JPG becomes a 16-bit
// single-band GeoTIFF, rescaled by the fraction in its Exif image
// description, with the JPG's Exif and XMP carried over.
#pragma once

#include "skylookprocessing/processingexport.h"

#include <QObject>
#include <QRunnable>
#include <QString>

#include <memory>

namespace skyproc {
struct JpgMetadata;
}

class SKYPROC_EXPORT CHandleJpgDataOperation : public QObject, public QRunnable {
    Q_OBJECT
public:
    explicit CHandleJpgDataOperation(QObject* parent = nullptr);
    ~CHandleJpgDataOperation() override;

    void setJpgPath(const QString& path) { jpgPath = path; }
    void setOutputDir(const QString& dir) { outputDir = dir; }

    // Converts when a JPG path is set, then emits getCommonJpgCacheAreaData().
    void run() override;

    // The conversion; false (with *error) when no TIFF was written.
    bool convertJpgToTif(const QString& jpg, const QString& output, QString* error = nullptr);

    // "<output>/<JPG file name with every "jpg" replaced by "tif">".
    static QString outputPathFor(const QString& jpg, const QString& output);

signals:
    void getCommonJpgCacheAreaData();

private:
    QString jpgPath;
    QString outputDir;
    std::unique_ptr<skyproc::JpgMetadata> metadata;
};
