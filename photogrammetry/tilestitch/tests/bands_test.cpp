// Band stacks of 16-bit multispectral captures with known band shifts, and
// index images against gdal_calc.py.
#include "tilestitch/BandStack.h"
#include "tilestitch/Features.h"
#include "tilestitch/Tilestitch.h"

#include "capturedoutput.h"
#include "consoleboxes.h"

#include "photoscene.h"

#include <cmath>

using namespace photoscene;

namespace {

const std::string kImport = "sys.path.insert(0, '" AERIALSCENE_DIR "')\nimport aerialscene as a\nimport cv2\n"
                            "from osgeo import gdal\n";

} // namespace

// Bands shifted by known amounts come out of the stack aligned with the base
// band (phase correlation within half a pixel); a band without features
// keeps the identity instead of its neighbour's transform, and pixels that
// no band sample reaches are 0.
TEST(BandStack, CapturesStackAligned)
{
    const std::string d = freshDir("bandstack");
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/in' '" + d + "/out'").c_str()), 0);
    python(d, kImport + R"(
rng = np.random.default_rng(5)
grey = cv2.cvtColor(a.ortho(720, 540, 31), cv2.COLOR_RGB2GRAY).astype(np.float64)
tags = ['555nm', '660nm', '710nm', '840nm']
gains = [180, 140, 210, 250]
shifts = [(3.2, -1.7), (-2.5, 2.25), (0.0, 0.0), (1.75, 4.0)]
bands = [np.clip(grey * g + rng.normal(0, 40, grey.shape), 1, 65535).astype(np.uint16) for g in gains]
a.band_capture(D + '/in', 'IMG_0012', bands, shifts, tags, 12.5, 1.0, -0.5)
# a second capture whose 840nm band is flat: no features, no transform
flat = [b.copy() for b in bands]
flat[3][:] = 20000
a.band_capture(D + '/in', 'IMG_0013', flat, shifts, tags, 14.0, 0.5, 0.5)
)");
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    const bool combined = Fun_CombinMutiBand((d + "/in").c_str(), (d + "/out").c_str(), 5, 8, "Camera:Yaw",
                                             "Camera:Pitch", "Camera:Roll", 1.0, "12", "0", 5.0, 5.0, 20.0, 0.01);
    EXPECT_EQ(tilestitchtest::boxesOn(console.text()), std::vector<std::string>{});
    ASSERT_TRUE(combined);
    const std::string report = python(d, kImport + R"(
ds = gdal.Open(D + '/out/IMG_0012.tif')
md = ds.GetMetadata()
print(ds.RasterCount, md.get('band1'), md.get('band3').replace(' ', '_'), md.get('basicBand'), md.get('Yaw'))
st = np.dstack([ds.GetRasterBand(k + 1).ReadAsArray().astype(np.float32) for k in range(4)])
m = 16
base = st[m:-m, m:-m, 2]
win = cv2.createHanningWindow(base.shape[::-1], cv2.CV_32F)
print(' '.join('%.3f' % np.hypot(*cv2.phaseCorrelate(base, st[m:-m, m:-m, k], win)[0]) for k in (0, 1, 3)))
# the 555nm band moved by (3.2, -1.7): its first row has no source and stays 0
print(int((st[0, :, 0] == 0).mean() > 0.9))
f = gdal.Open(D + '/out/IMG_0013.tif')
flat = f.GetRasterBand(4).ReadAsArray()
print(int(flat.min()), int(flat.max()))
)");
    std::istringstream in(report);
    int bands = 0;
    std::string b1, b3, basic, yaw;
    in >> bands >> b1 >> b3 >> basic >> yaw;
    EXPECT_EQ(bands, 4);
    EXPECT_EQ(b1, "GREEN");
    EXPECT_EQ(b3, "RED_Edge");
    EXPECT_EQ(basic, "3");
    EXPECT_EQ(yaw, "12.500");
    double s0, s1, s3;
    in >> s0 >> s1 >> s3;
    EXPECT_LE(s0, 0.5) << report;
    EXPECT_LE(s1, 0.5) << report;
    EXPECT_LE(s3, 0.5) << report;
    int zeroBorder = 0, flatMin = 0, flatMax = 0;
    in >> zeroBorder >> flatMin >> flatMax;
    EXPECT_EQ(zeroBorder, 1);
    // The flat band went through the identity: its value everywhere.
    EXPECT_EQ(flatMin, 20000);
    EXPECT_EQ(flatMax, 20000);
}

// A band pair that yields no transform gets the identity, whatever the
// transform held before (one pair's result never passes to the next).
TEST(BandStack, FailedPairGivesTheIdentity)
{
    std::vector<double> transform = {1.01, 0.02, 3.5, -0.01, 0.99, -2.25};
    EXPECT_FALSE(Fun_BandPairTransform(FeatureSet(), FeatureSet(), transform));
    EXPECT_EQ(transform, (std::vector<double>{1, 0, 0, 0, 1, 0}));
}

// NDVI, NDRE and NDWI equal gdal_calc.py within 1e-6 with the same NaN
// pixels. The bands are found by their items' names: the stacks carry
// "band10" (which GDAL lists before "band2") and an item before "band1".
TEST(IndexImages, EqualGdalCalc)
{
    const std::string d = freshDir("indices");
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/in' '" + d + "/out'").c_str()), 0);
    python(d, R"(
from osgeo import gdal
rng = np.random.default_rng(3)
names = ['BLUE', 'RED', 'GREEN', 'X4', 'X5', 'X6', 'X7', 'X8', 'X9', 'NIR', 'RED EDGE']
for k in range(2):
    ds = gdal.GetDriverByName('GTiff').Create(D + '/in/stack%d.tif' % k, 97, 61, len(names), gdal.GDT_UInt16)
    for b in range(len(names)):
        v = rng.integers(0, 65535, (61, 97)).astype(np.uint16)
        v[:3, :5] = 0          # both bands 0: NaN
        v[5, :4] = 0 if b in (1, 9) else v[5, :4]
        ds.GetRasterBand(b + 1).WriteArray(v)
    ds.SetMetadata(dict([('Altitude', '120')] + [('band%d' % (b + 1), n) for b, n in enumerate(names)]))
    ds = None
)");
    for (int kind : {1, 2, 3})
        ASSERT_TRUE(Fun_CaculateIndexImage((d + "/in").c_str(), (d + "/out").c_str(), kind));
    const std::string report = python(d, R"(
import subprocess
from osgeo import gdal
worst, same = 0.0, True
for k in range(2):
    for suffix, a, b in (('NDVI', 2, 10), ('NDRE', 11, 10), ('NDWI', 10, 3)):
        ref = D + '/ref%d_%s.tif' % (k, suffix)
        src = D + '/in/stack%d.tif' % k
        subprocess.run(['gdal_calc.py', '--quiet', '--overwrite', '-A', src, '--A_band=%d' % a, '-B', src,
                        '--B_band=%d' % b, '--type=Float32', '--outfile=' + ref,
                        '--calc=(B*1.0-A)/(B*1.0+A)'], check=True, capture_output=True)
        r = gdal.Open(ref).ReadAsArray().astype(np.float64)
        o = gdal.Open(D + '/out/stack%d_%s.tif' % (k, suffix)).ReadAsArray().astype(np.float64)
        same = same and bool((np.isnan(r) == np.isnan(o)).all()) and int(np.isnan(o).sum()) >= 15
        ok = ~np.isnan(r)
        worst = max(worst, float(np.abs(r[ok] - o[ok]).max()))
print(int(same), worst)
)");
    const std::vector<double> v = numbers(report);
    ASSERT_EQ(v.size(), 2u) << report;
    EXPECT_EQ(v[0], 1) << report;
    EXPECT_LE(v[1], 1e-6) << report;
}
