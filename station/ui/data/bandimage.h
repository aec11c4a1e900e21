// Pictures of the station's image files for display: 16-bit band GeoTIFFs go
// through one shared contrast stretch; other files are read as they are.
#pragma once

#include <QImage>
#include <QString>

namespace dataui {

// The image at path ready to show; a null image when it cannot be read.
QImage readDisplayImage(const QString& path);

// 8-bit grey picture of raster band 1, stretched linearly between its 2nd
// and 98th percentile of valid (non-zero) values.
QImage stretchedBand(const QString& path);

} // namespace dataui
