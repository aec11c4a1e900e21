#!/bin/bash
# Makes a data folder for the embedded globe: the globe's demo data, the
# targets' and the close button's pictures, and the scene hub library beside them.
# usage: make_data.sh <folder> <folder holding libScenehub.so>
set -euo pipefail
out=${1:?usage: make_data.sh <folder> <lib folder>}
lib=${2:?usage: make_data.sh <folder> <lib folder>}
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../../globe/demo/make_demo_data.sh" "$out" >/dev/null
# The markers' pictures, drawn by icon/make_icons.py.
mkdir -p "$out/icon"
cp "$here"/icon/*.png "$out/icon/"
ln -sf "$(cd "$lib" && pwd)/libScenehub.so" "$out/libScenehub.so"
echo "embedded globe data in $out"
