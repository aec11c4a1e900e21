#!/bin/bash
# Makes a data folder for the embedded globe: the globe's demo data, the
# target and close icons, and the scene hub library beside them.
# usage: make_data.sh <folder> <folder holding libScenehub.so>
set -euo pipefail
out=${1:?usage: make_data.sh <folder> <lib folder>}
lib=${2:?usage: make_data.sh <folder> <lib folder>}
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../../globe/demo/make_demo_data.sh" "$out" >/dev/null
/usr/bin/python3 - "$out/icon" <<'PY'
import os, sys
import numpy as np
from osgeo import gdal
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
icons = {"person.png": (255, 64, 64), "car.png": (64, 64, 255), "boat.png": (64, 200, 255),
         "UAV.png": (255, 160, 0), "Placemark_close.png": (255, 0, 0)}
n = 24
yy, xx = np.mgrid[0:n, 0:n]
disc = ((xx - n / 2 + 0.5) ** 2 + (yy - n / 2 + 0.5) ** 2) <= (n / 2 - 1) ** 2
for name, rgb in icons.items():
    mem = gdal.GetDriverByName("MEM").Create("", n, n, 4, gdal.GDT_Byte)
    for b in range(3):
        mem.GetRasterBand(b + 1).WriteArray((disc * rgb[b]).astype(np.uint8))
    mem.GetRasterBand(4).WriteArray((disc * 255).astype(np.uint8))
    gdal.GetDriverByName("PNG").CreateCopy(os.path.join(out, name), mem)
PY
ln -sf "$(cd "$lib" && pwd)/libScenehub.so" "$out/libScenehub.so"
echo "embedded globe data in $out"
