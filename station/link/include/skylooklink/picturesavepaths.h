// The picture saver's folders as the FTP picture download worker needs
// them; the station's picture saver implements it.
#pragma once

#include <QString>

class IPictureSavePaths
{
public:
    virtual ~IPictureSavePaths() = default;
    // The save folder of a camera name.
    virtual QString getSavePath(QString name) = 0;
    // The display folder of a saved picture.
    virtual QString initPath(QString path) = 0;
};
