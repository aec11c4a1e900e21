#!/bin/bash
# Makes Rasterdemo's sample files in a program folder: sample/dyna_1.jpg to
# dyna_3.jpg (near-vertical frames of a made-up ground from 150 m, 33 m
# apart going north from the sample point, seen by the sample camera: 9 mm,
# 3.4 um pixels; for "DinaInputImageOverLapp") and
# sample/locallayer/local.tif (a small GeoTIFF around the sample point) with
# its tile set sample/locallayer/DOM/dom.xml (for "LocalLayer"). With a library folder it also makes the folder the globe's
# data folder (samples/terrastagedemo/make_data.sh), which "GISInital" needs.
# usage: make_samples.sh <program folder> [<folder holding libScenehub.so>]
set -euo pipefail
out=${1:?usage: make_samples.sh <program folder> [<lib folder>]}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/sample/locallayer"
if [ -n "${2:-}" ]; then
  bash "$here/../terrastagedemo/make_data.sh" "$out" "$2" >/dev/null
fi
/usr/bin/python3 - "$out/sample" "$here/../../testing/aerialscene" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
import numpy as np
from osgeo import gdal
import aerialscene as a

out = sys.argv[1]
lon0, lat0 = 120.276103, 36.268442    # the program's sample point
step = 0.0003                         # the frames' spacing in latitude (samples.cpp)
zone = 51
width, height = 2000, 1500
centres = a.lonlat_to_utm([(lon0, lat0 + step * k) for k in range(3)], zone)
e0, n0 = centres[0]
west, north, ground_gsd = e0 - 75.0, n0 + 130.0, 0.05
img = a.ortho(int(150 / ground_gsd), int(180 / ground_gsd), 36)
rng = np.random.default_rng(36)
for k, (e, n) in enumerate(centres):
    # Tilted by less than half a degree, a little sensor noise.
    R = a.rotation(0.0, 0.9 * np.sin(k + 1.0), 0.7 * np.cos(k + 1.0))
    frame = a.camera_frame(img, ground_gsd, west, north, (e, n, 150.0), R, 9.0 / 0.003415658, width, height)
    frame = np.clip(frame.astype(np.float32) + rng.normal(0, 1.5, frame.shape), 1, 255).astype(np.uint8)
    a.write_jpeg("%s/dyna_%d.jpg" % (out, k + 1), frame, 92)
# The local layer: the ground around the sample point, 512 x 384, in degrees.
small = img[::4, ::4][:384, :512]
d = 512 * 4 * ground_gsd / (111320.0 * np.cos(np.radians(lat0)))
a.write_geotiff(out + "/locallayer/local.tif", np.ascontiguousarray(small),
                geotransform=(lon0 - d / 2, d / 512, 0, lat0 + d * 0.75 / 2 * np.cos(np.radians(lat0)), 0,
                              -d / 512 * np.cos(np.radians(lat0))), epsg=4326)
PY
# "LocalLayer" names the folder itself: the globe reads a folder as the tile
# set cut beside its image, <folder>/DOM/dom.xml.
rm -rf "$out/sample/locallayer/DOM"
/usr/bin/python3 /usr/bin/gdal2tiles.py -q -p geodetic --tmscompatible -z 12-17 \
  "$out/sample/locallayer/local.tif" "$out/sample/locallayer/DOM" >/dev/null
cp "$out/sample/locallayer/DOM/tilemapresource.xml" "$out/sample/locallayer/DOM/dom.xml"
echo "Rasterdemo's samples in $out/sample"
