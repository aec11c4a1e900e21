#!/usr/bin/python3
"""Makes the inspection project of globehost's end-to-end test
(globehost/tests/make_inspection_project.py: two surface models of one
station whose second date raises two blocks, and the pipeline's KMZ) and
adds an orthophoto of the second date (dom.tif with its world file
dom.tfw, grey levels of the heights). Prints the JSON line of that script
with "dom" added."""
import json
import subprocess
import sys

out, maker = sys.argv[1], sys.argv[2]
fx = json.loads(subprocess.run([sys.executable, maker, out], check=True, capture_output=True, text=True).stdout)
dom = f"{out}/dom.tif"
subprocess.run(["gdal_translate", "-q", "-ot", "Byte", "-scale", "38", "52", "0", "255", "-co", "TFW=YES",
                f"{out}/dsm2.tif", dom], check=True)
fx["dom"] = dom
print(json.dumps(fx))
