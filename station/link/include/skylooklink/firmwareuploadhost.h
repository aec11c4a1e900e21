// What the FTP upload client calls back on its owner (the station's main
// window): the completion report and the upload progress.
#pragma once

#include <QVariantMap>

class IFirmwareUploadHost
{
public:
    virtual ~IFirmwareUploadHost() = default;
    // {"name": file name as passed to uploadFiles, "flag": 1 success, -1 failure}.
    virtual void onFirmwareUploaded(QVariantMap report) = 0;
    virtual void setUpgradeProgress(qint64 sent, qint64 total) = 0;
};
