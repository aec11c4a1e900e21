// The SciPy + shapely + pyproj reference of the over-limit clumps: the
// points of D/clumps.npy above 110 m grouped by 3 m reach, one line per
// obstacle: centre longitude and latitude, mean height, hull area, top,
// top over the surface and the point count. `epsg` names the points' UTM
// zone ("EPSG:32650").
#pragma once

#include <string>

inline std::string clearanceReferenceScript(const std::string& epsg)
{
    std::string script = R"(
from scipy.spatial import cKDTree
from shapely.geometry import MultiPoint
from pyproj import Transformer
pts = np.load(D + '/clumps.npy')
over = pts[pts[:, 2] > 110.0]
tree = cKDTree(over[:, :2])
label = -np.ones(len(over), int)
n = 0
for i in range(len(over)):
    if label[i] >= 0: continue
    stack = [i]; label[i] = n
    while stack:
        j = stack.pop()
        for k in tree.query_ball_point(over[j, :2], 3.0 - 1e-9):
            if label[k] < 0: label[k] = n; stack.append(k)
    n += 1
to_geo = Transformer.from_crs('%EPSG%', 'EPSG:4326', always_xy=True)
for c in range(n):
    m = over[label == c]
    lon, lat = to_geo.transform(m[:, 0].mean(), m[:, 1].mean())
    print(repr(lon), repr(lat), repr(m[:, 2].mean()), repr(MultiPoint([tuple(p) for p in m[:, :2]]).convex_hull.area),
          repr(m[:, 2].max()), repr(m[:, 2].max() - 110.0), len(m))
)";
    script.replace(script.find("%EPSG%"), 6, epsg);
    return script;
}
