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
/usr/bin/python3 "$here/make_pictures.py" "$out"
echo "demo data in $out"
