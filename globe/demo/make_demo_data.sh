#!/bin/bash
# Makes a demo data folder: base image and elevation as local MBTiles made
# with GDAL, an earth file, the read-out's pictures, and the layout the
# viewer expects.
# usage: make_demo_data.sh <folder>
set -euo pipefail
out=${1:?usage: make_demo_data.sh <folder>}
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$here/../../platform/earth/tests/fixtures/make_fixtures.py" "$out/fixtures"
mkdir -p "$out/myselftest" "$out/data/base"
cp "$out/fixtures/image.mbtiles" "$out/data/base/image.db"
cp "$out/fixtures/dem.mbtiles" "$out/data/base/dem.db"
echo '<map name="china-simple" type="geocentric"/>' > "$out/myselftest/china-simple.earth"
# the viewer's level-of-detail distances, its own defaults written out
cat > "$out/distance.xml" <<'XML'
<distance>
  <LessTenDistance fine="300" middle="800" crude="1000" crude2="3000"/>
  <LessSixtyDdistance fine="300" middle="1500" crude="2000" crude2="4000"/>
  <OtherDistance fine="500" middle="1500" crude="2000" crude2="4000"/>
</distance>
XML
/usr/bin/python3 "$here/make_pictures.py" "$out"
# the annotation scene's draped picture and KML line
/usr/bin/python3 - "$out/demo_overlay.png" <<'PY'
import sys
import numpy as np
from osgeo import gdal
h = w = 64
rgba = np.zeros((4, h, w), np.uint8)
yy, xx = np.mgrid[0:h, 0:w]
rgba[0] = 255 * (xx // 8 % 2)
rgba[1] = 255 * (yy // 8 % 2)
rgba[2] = 128
rgba[3] = 200
mem = gdal.GetDriverByName("MEM").Create("", w, h, 4, gdal.GDT_Byte)
for b in range(4):
    mem.GetRasterBand(b + 1).WriteArray(rgba[b])
gdal.GetDriverByName("PNG").CreateCopy(sys.argv[1], mem)
PY
cat > "$out/demo_line.kml" <<'KML'
<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>管线</name>
<LineString><coordinates>105,33,0 108,34,0 111,36,0 114,37,0</coordinates></LineString>
</Placemark></Document></kml>
KML
echo "demo data in $out"
