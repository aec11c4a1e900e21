// Tilestitch's raster layer against GDAL, exiftool-made files and cs2cs:
// metadata readers, writers, world files, geometry and UTM conversion.
#include "tilestitch/CoordConvert.h"
#include "tilestitch/MatchPipeline.h"
#include "tilestitch/Mosaic.h"
#include "tilestitch/MosaicGeometry.h"

#include "photoscene.h"

#include <cpl_string.h>
#include <gdal.h>

#include <cmath>
#include <sstream>

using namespace photoscene;

namespace {

// Joined at compile time, so AERIALSCENE_DIR must expand to a string literal. The closing newline
// lets the script that follows begin on its own line. The scripts use sys, np and D without
// defining them, so the python helper has to supply them.
const std::string kImport = "sys.path.insert(0, '" AERIALSCENE_DIR "')\nimport aerialscene as a\n";

// Returns what the command prints to standard output. The exit status is dropped and error output
// is not collected, so a failed command shows up as empty or short text, and callers have to check
// the content.
std::string shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace

// A JPEG tagged by exiftool as a DJI camera tags it: GDAL lists its domains
// with xml:XMP third, so the packet is found by name; attributes in single
// quotes read; the reference items make southern and western positions
// negative. `gdalinfo -mdd all` shows the text forms the readers parse.
TEST(Metadata, ExiftoolTaggedJpeg)
{
    const std::string d = freshDir("metadata");
    python(d, kImport + "img = a.ortho(64, 48, 1)\na.write_jpeg(D + '/t.jpg', img)\n"
                        "a.tag_image(D + '/t.jpg', -43.2443149025, -22.9584846855, 125.3, 12.5, -88.0, 0.75, 5.74)\n");
    const std::string info = shell("gdalinfo -mdd all '" + d + "/t.jpg'");
    // 22.9584846855 degrees is 22 degrees and 57.509 minutes. The numbers carry no sign, so the S
    // of the reference item is what makes the latitude negative.
    EXPECT_NE(info.find("EXIF_GPSLatitude=(22) (57)"), std::string::npos) << info;
    EXPECT_NE(info.find("EXIF_GPSLatitudeRef=S"), std::string::npos);
    EXPECT_NE(info.find("EXIF_FocalLength=(5.74)"), std::string::npos);
    EXPECT_NE(info.find("drone-dji:FlightYawDegree='12.5000'"), std::string::npos);

    {
        CRasterImage listed;
        ASSERT_TRUE(listed.Open((d + "/t.jpg").c_str()));
        char** domains = GDALGetMetadataDomainList(listed.dataset);
        ASSERT_GE(CSLCount(domains), 2);
        EXPECT_STRNE(domains[1], "xml:XMP");   // a reader by position would miss the packet
        CSLDestroy(domains);
    }
    CRasterImage image;   // a fresh dataset: the readers are the first to ask it
    ASSERT_TRUE(image.Open((d + "/t.jpg").c_str()));
    // Starting from -999 exposes a reader that returns true without writing its output.
    double yaw = -999, pitch = -999, roll = -999, element = -999;
    EXPECT_TRUE(Fun_ReadXmpAttributeValue(image.dataset, yaw, "drone-dji:FlightYawDegree"));
    EXPECT_TRUE(Fun_ReadXmpAttributeValue(image.dataset, pitch, "drone-dji:GimbalPitchDegree"));
    EXPECT_TRUE(Fun_ReadXmpAttributeValue(image.dataset, roll, "drone-dji:GimbalRollDegree"));
    // The packet holds this name as an attribute, yet the element reader returns true and writes
    // 0. Its return value therefore does not tell that the element was found.
    EXPECT_TRUE(Fun_ReadXmpElementValue(image.dataset, element, "drone-dji:FlightYawDegree"));
    EXPECT_EQ(yaw, 12.5);
    EXPECT_EQ(pitch, -88.0);
    EXPECT_EQ(roll, 0.75);
    EXPECT_EQ(element, 0.0);   // an attribute is no element
    double lon = 0, lat = 0, alt = 0, focal = 0;
    Fun_ReadExifPosition(image.dataset, lon, lat, alt);
    // 2e-8 degrees is about 2 mm on the ground, which leaves room for the rounding of the stored
    // seconds.
    EXPECT_NEAR(lon, -43.2443149025, 2e-8);
    EXPECT_NEAR(lat, -22.9584846855, 2e-8);
    EXPECT_NEAR(alt, 125.3, 1e-9);
    EXPECT_TRUE(Fun_ReadExifFocalLength(image.dataset, focal));
    EXPECT_NEAR(focal, 5.74, 1e-9);
}

TEST(Metadata, TextForms)
{
    // 30 + 31/60 + 12.5/3600 degrees.
    EXPECT_NEAR(tilestitch::DegreesMinutesSeconds("EXIF_GPSLatitude=(30) (31) (12.5)"), 30.520138888888889, 1e-12);
    // A lone group counts as seconds, not as degrees.
    EXPECT_NEAR(tilestitch::DegreesMinutesSeconds("EXIF_GPSLatitude=(30.5)"), 30.5 / 3600, 1e-12);
    EXPECT_EQ(tilestitch::ParenthesisedValue("EXIF_GPSAltitude=(125.3)"), 125.3);
    // Without parentheses the number after the equals sign is read.
    EXPECT_EQ(tilestitch::ParenthesisedValue("basicBand=2"), 2.0);

    // The tail replaces the extension together with its dot, or is appended when there is none. A
    // dot in a folder name must not count: cutting at it would turn /data/a.b/mosaic into
    // /data/a.tfw.
    struct { const char* path; const char* tail; const char* expected; } names[] = {
        {"/data/a.b/mosaic", ".tfw", "/data/a.b/mosaic.tfw"},
        {"mosaic", ".tfw", "mosaic.tfw"},
        {"/data/out/mosaic.tif", ".tfw", "/data/out/mosaic.tfw"},
        {"/data/out/mosaic.tif", "gis.tif", "/data/out/mosaicgis.tif"},
        {"/data/a.b/mosaic", "gis.tif", "/data/a.b/mosaicgis.tif"},
    };
    for (const auto& n : names)
        EXPECT_EQ(tilestitch::ReplaceExtension(n.path, n.tail).str(), n.expected) << n.path;
    // The work folder sits beside the named file; a bare file name puts it under the current
    // directory.
    EXPECT_EQ(Fun_WorkFolder("/data/a.b/mosaic").str(), "/data/a.b/Detail");
    EXPECT_EQ(Fun_WorkFolder("mosaic.tif").str(), "./Detail");
    EXPECT_EQ(tilestitch::StemOf("/x/IMG_0012_710nm.tif").str(), "IMG_0012_710nm");

    std::vector<ImageInfor> records(3);
    records[0].path = "/c/IMG_1_555nm.tif";
    records[1].path = "/c/IMG_1_660nm.tif";
    records[2].path = "/c/IMG_1_710nm.tif";
    int index = -1;
    Fun_FindBandImage(records, index, "660nm");
    EXPECT_EQ(index, 1);
    Fun_FindBandImage(records, index, "66");
    EXPECT_EQ(index, 1);
}

// New files are found by name: a file replaced by another keeps the count.
TEST(Catalogue, NewImagesByName)
{
    const std::string d = freshDir("catalogue");
    // Seven entries, four of which are to be listed. The directory with a .tif name, the hidden
    // file and the extensions in mixed case are there to try the filter.
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/f.tif' && touch '" + d + "/a.tif' '" + d + "/b.JPG' '" + d +
                           "/c.jpg' '" + d + "/d.TIF' '" + d + "/e.png' '" + d + "/.h.tif'")
                              .c_str()),
              0);
    std::vector<CString> files;
    Fun_GetImageFileList(d, files);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].str(), d + "/a.tif");
    EXPECT_EQ(files[1].str(), d + "/d.TIF");
    ImageCatalogue catalogue;
    EXPECT_EQ(Fun_AddNewImages(catalogue, files), 4);
    std::remove((d + "/a.tif").c_str());
    writeFile(d + "/z.tif", "");
    // The vector still holds the first listing, so a count of four also shows that the call
    // replaces the contents instead of appending.
    Fun_GetImageFileList(d, files);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(Fun_AddNewImages(catalogue, files), 1);
}

// UTM of the four datums against cs2cs, north and south, to 1 mm, and back.
TEST(CoordConvert, MatchesCs2csOnEveryDatum)
{
    const std::string d = freshDir("utm");
    // The same ellipsoid goes on both sides of the cs2cs command, so no datum shift enters and the
    // projection alone is compared.
    struct Datum { int code; const char* ellps; } datums[] = {{1954, "krass"}, {1975, "IAU76"}, {1984, "WGS84"},
                                                            {2000, "GRS80"}};
    // Both signs of longitude and latitude, a point near the equator, one close to its central
    // meridian (-75.01 in zone 18) and one near a zone edge (-0.1 in zone 30, whose meridian is
    // -3).
    const double points[][2] = {{117.3, 39.9}, {14.2, 48.8}, {-43.2, -22.9}, {18.4, -33.9}, {-75.01, 0.5},
                                {151.2, -33.86}, {-0.1, 51.5}, {-70.6, -53.1}};
    for (const Datum& dt : datums) {
        for (const auto& p : points) {
            const int zone = Fun_UtmZone(p[0]);
            const bool south = p[1] < 0;
            char cmd[512];
            std::snprintf(cmd, sizeof cmd,
                          "echo '%.10f %.10f' | cs2cs -f %%.6f +proj=latlong +ellps=%s +to +proj=utm +zone=%d "
                          "+ellps=%s%s",
                          p[0], p[1], dt.ellps, zone, dt.ellps, south ? " +south" : "");
            const std::vector<double> ref = numbers(shell(cmd));
            ASSERT_GE(ref.size(), 2u) << cmd;
            CCoordConvert c;
            double x = 0, y = 0;
            // No hemisphere is passed: the sign of the latitude alone must bring in the false
            // northing that +south gives cs2cs.
            ASSERT_EQ(c.UTM_LB_to_XY(dt.code, p[0], p[1], zone, x, y, 0), 1);
            EXPECT_NEAR(x, ref[0], 1e-3) << dt.ellps << " " << p[0] << " " << p[1];
            EXPECT_NEAR(y, ref[1], 1e-3) << dt.ellps << " " << p[0] << " " << p[1];
            double lon = 0, lat = 0;
            // The way back takes the central meridian instead of the zone, 50 * 6 - 183 = 117, and
            // needs the hemisphere as a flag, 0 for south and 1 for north, because a northing does
            // not show it.
            ASSERT_EQ(c.UTM_XY_to_LB(dt.code, x, y, zone * 6 - 183, south ? 0 : 1, lon, lat, 0), 1);
            EXPECT_NEAR(lon, p[0], 1e-9);
            EXPECT_NEAR(lat, p[1], 1e-9);
        }
    }
    CCoordConvert c;
    double x = 0, y = 0;
    // 117 is the central meridian of zone 50, so the easting is the false easting itself.
    ASSERT_EQ(c.UTM_LB_to_XY(1984, 117.0, 39.0, 50, x, y, 0), 1);
    EXPECT_NEAR(x, 500000, 1e-6);
    EXPECT_EQ(c.utmDefinition(), "+proj=utm +ellps=WGS84 +x_0=500000 +y_0=0 +lon_0=117");
    // reuse: the cached WGS84 pair serves a call naming another datum
    double x2 = 0, y2 = 0;
    // A new object finds the pair made by the call above, so the cache is shared between objects
    // and this check depends on that order. On the 1954 ellipsoid the northing would differ by
    // some 70 m.
    ASSERT_EQ(CCoordConvert().UTM_LB_to_XY(1954, 117.0, 39.0, 50, x2, y2, 1), 1);
    EXPECT_EQ(y2, y);
    // Just past the pole is refused with -1, while the limits themselves, -180 and 90, are
    // accepted.
    EXPECT_EQ(CCoordConvert().UTM_LB_to_XY(1984, 117.0, 90.000001, 50, x2, y2, 0), -1);
    EXPECT_EQ(CCoordConvert().UTM_LB_to_XY(1984, -180.0, 90.0, 1, x2, y2, 0), 1);
    // The meridian need not be one of UTM's own. The unknown code 1990 that follows changes
    // nothing, so the definition keeps GRS80 and 114.25.
    c.setEllps_UTM(2000, 114.25);
    c.setEllps_UTM(1990, 117);
    EXPECT_EQ(c.utmDefinition(), "+proj=utm +ellps=GRS80 +x_0=500000 +y_0=0 +lon_0=114.25");
    // (-75 + 180) / 6 = 17.5, cut to 17, plus 1 gives 18.
    EXPECT_EQ(Fun_UtmZone(-75.0), 18);
    EXPECT_EQ(Fun_UtmZone(117.0), 50);
}

// World files hold the centre of the upper-left pixel, GDAL reads the
// mosaic's corner from it, and the library reads the corner back the same way.
TEST(WorldFile, PixelCentreWrittenCornerReadBack)
{
    const std::string d = freshDir("worldfile");
    const uint8_t px[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(Fun_SaveImage8(d + "/m.tif", {0, 0, 3, 2}, px, 3, 2, 1));
    ASSERT_TRUE(Fun_WriteWorldFile(d + "/m.tfw", 0.1, 500000.0, 4000000.0));
    // Half a pixel, 0.05, is added to the left edge and taken from the top edge. Eighteen
    // significant digits are more than enough to restore the same double when the file is read.
    EXPECT_EQ(readFile(d + "/m.tfw"), "0.100000000000000006\n0\n0\n-0.100000000000000006\n500000.049999999988\n"
                                      "3999999.95000000019\n");
    double g = 0, left = 0, top = 0;
    ASSERT_TRUE(Fun_ReadWorldFile(d + "/m.tfw", g, left, top));
    EXPECT_NEAR(left, 500000.0, 1e-9);
    EXPECT_NEAR(top, 4000000.0, 1e-9);
    const std::string info = shell("gdalinfo '" + d + "/m.tif'");
    EXPECT_NE(info.find("Origin = (500000.000000000000000,4000000.000000000000000)"), std::string::npos) << info;
    // The position is 2.5 pixels right of the corner and 1.5 below it: column 2, row 1, so px[1 *
    // 3 + 2] = 6.
    EXPECT_EQ(numbers(shell("gdallocationinfo -valonly -geoloc '" + d + "/m.tif' 500000.25 3999999.85")),
              std::vector<double>{6});
}

// Writers by extension: created directly, through an in-memory copy, or not
// at all; a window that does not fit writes nothing.
TEST(Writers, ByExtension)
{
    const std::string d = freshDir("writers");
    std::vector<uint8_t> px(40 * 30 * 3, 77);
    // The extension is matched with its case, so o.Tif is refused like an unknown one.
    struct { const char* name; bool written; const char* driver; } cases[] = {
        {"o.tif", true, "GTiff"}, {"o.png", true, "PNG"},  {"o.jpg", true, "JPEG"}, {"o.bmp", true, "BMP"},
        {"o.jp2", true, "JP2OpenJPEG"}, {"o.img", true, "HFA"}, {"o.Tif", false, ""}, {"o.xyz", false, ""},
    };
    for (const auto& c : cases) {
        const std::string path = d + "/" + c.name;
        EXPECT_EQ(Fun_SaveImage8(path, {0, 0, 40, 30}, px.data(), 40, 30, 3), c.written) << c.name;
        // GDAL reopening the file checks the return value independently: a refusal must leave
        // nothing that opens.
        GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
        EXPECT_EQ(ds != nullptr, c.written) << c.name;
        if (ds) {
            EXPECT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(ds)), c.driver);
            GDALClose(ds);
        }
    }
    // The window differs from the accepted one in its first value alone, and that is enough for a
    // refusal.
    EXPECT_FALSE(Fun_SaveImage8(d + "/w.tif", {1, 0, 40, 30}, px.data(), 40, 30, 3));
    EXPECT_FALSE(Fun_SaveImage8(d + "/w.tif", {0, 0, 40, 30}, nullptr, 40, 30, 3));
    // The replace path keeps the old file when the new one cannot be written.
    writeFile(d + "/keep.tif", "old");
    EXPECT_FALSE(Fun_ReplaceImage8(d + "/missing/keep.tif", px.data(), 40, 30, 3));
    // The text "old" is no raster, so opening the file at width 40 shows that it was replaced.
    EXPECT_TRUE(Fun_ReplaceImage8(d + "/keep.tif", px.data(), 40, 30, 3));
    CRasterImage r;
    ASSERT_TRUE(r.Open((d + "/keep.tif").c_str()));
    EXPECT_EQ(r.width, 40);
}

// An image whose samples are neither 8 nor 16 bits leaves the extent (and
// the mosaic) alone; the mosaic's size is bounded.
TEST(Overlay, UnsupportedSamplesAndSizeLimit)
{
    const std::string d = freshDir("overlay_limits");
    python(d, kImport + "from osgeo import gdal\n"
                        "a.write_geotiff(D + '/f.tif', np.ones((30, 40), np.float32), gdal.GDT_Float32)\n"
                        "a.write_geotiff(D + '/b.tif', np.full((30, 40, 3), 9, np.uint8))\n");
    std::vector<ExtentRecord> extent;
    GeoOrigin origin;
    // The empty extent makes this the first image: 40 pixels of 0.1 give the width of 4.0 checked
    // below.
    ASSERT_EQ(Fun_OverlayImage(d + "/b.tif", d + "/m.tif", 0, 117.0, 39.0, 0.1, 0.1, extent, origin), kOverlayDone);
    ASSERT_EQ(extent.size(), 1u);
    const ExtentRecord before = extent[0];
    EXPECT_NEAR(before.east - before.west, 4.0, 1e-9);
    EXPECT_EQ(Fun_OverlayImage(d + "/f.tif", d + "/m.tif", 0, 117.001, 39.0, 0.1, 0.1, extent, origin),
              kOverlayUnsupported);
    EXPECT_EQ(extent[0].east, before.east);
    EXPECT_EQ(extent[0].west, before.west);
    // The limit takes effect although overlays have already run in this process. At latitude 39 a
    // shift of 0.1 degrees is about 8.6 km, or 86,000 columns of 0.1 m, so even 30 rows far exceed
    // 100000 pixels.
    setenv("TILESTITCH_MAX_MOSAIC_PIXELS", "100000", 1);
    EXPECT_EQ(Fun_OverlayImage(d + "/b.tif", d + "/m.tif", 0, 117.1, 39.0, 0.1, 0.1, extent, origin),
              kOverlayTooLarge);
    // Later tests share the environment. The check above is an EXPECT, so a failure there still
    // reaches this line.
    unsetenv("TILESTITCH_MAX_MOSAIC_PIXELS");
    EXPECT_EQ(extent[0].east, before.east);
    // The first image alone: 40 x 30 pixels, yaw 90 swaps the footprint.
    std::vector<ExtentRecord> turned;
    // 30 rows of 0.1 now span east and west, 40 columns north and south. The tolerance is wider
    // than above because the cosine of 90 degrees is not exactly zero in floating point.
    ASSERT_EQ(Fun_OverlayImage(d + "/b.tif", d + "/t.tif", 90, 117.0, 39.0, 0.1, 0.1, turned, origin), kOverlayDone);
    EXPECT_NEAR(turned[0].east - turned[0].west, 3.0, 1e-6);
    EXPECT_NEAR(turned[0].north - turned[0].south, 4.0, 1e-6);
}

TEST(Geometry, EdgeCases)
{
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Nonzero starts show that the call writes the minimum.
    double minX = 5, minY = 5;
    // Two images on the same spot count once: 100 / 0.5 = 200 columns, 50 / 0.5 = 100 rows.
    const ImageSize s = Fun_GetMosaicExtent({{100, 50}, {100, 50}}, {I, I}, minX, minY, 0.5);
    EXPECT_EQ(s.width, 200);
    EXPECT_EQ(s.height, 100);
    EXPECT_EQ(minX, 0.0);
    EXPECT_EQ(Fun_GetMosaicExtent({}, {}, minX, minY, 0.5).width, 0);
    std::vector<BorderPoint> border;
    Fun_TraceWarpBorder(border, 0, 0, {I, I}, 4, 3);
    EXPECT_EQ(border.size(), 16u);
    Extent4 e;
    std::vector<FootprintPoint> corners;
    // The rotated footprint is centred on the origin, so 4 by 2 reaches from -2 to 2 and from -1
    // to 1.
    Fun_GetRotatedFootprint({0, 0, 4, 2}, 0, e, corners);
    EXPECT_EQ(e.maxX, 2.0);
    EXPECT_EQ(e.minY, -1.0);
    // Here y points up and counts from the last row: row 0 lands at 5 - 1 - 0 = 4 and row 5 at -1.
    Fun_GetFootprint({0, 0, 10, 5}, {I}, e, 0);
    EXPECT_EQ(e.maxX, 10.0);
    EXPECT_EQ(e.maxY, 4.0);
    EXPECT_EQ(e.minY, -1.0);
    int cols = 0, rows = 0;
    const double H[9] = {40.0 / 10, 0, -10, 0, 20.0 / 5, 5, 0, 0, 1};
    Fun_GetWarpSize(10, 5, {I, H}, cols, rows, 0);
    EXPECT_EQ(cols, 40);
    EXPECT_EQ(rows, 30);
    std::vector<FootprintPoint> p(1);
    p[0].x = 117.0;
    p[0].y = 30.0;
    // The points are converted in place, from degrees to metres.
    Fun_ConvertPointsUTM(p, 50, 1);
    EXPECT_NEAR(p[0].x, 500000, 1e-6);
    // Mode 3 leaves the points as they are.
    Fun_ConvertPointsUTM(p, 50, 3);
    EXPECT_NEAR(p[0].x, 500000, 1e-6);
}

// Three-image tracks: numbering from 10000, B-C points after the A-B ones.
TEST(MatchPipeline, TriTracks)
{
    auto dm = [](double a, double b, double c, double d) {
        DMpoint p;
        p.x1 = a, p.y1 = b, p.x2 = c, p.y2 = d;
        return p;
    };
    TriLists out;
    // The first A-B match meets the first B-C match at B point (2, 2), so that track runs through
    // three images and its C point takes number 10000. B point (9, 9) has no A partner and starts
    // a track of its own.
    Fun_BuildTriTracks({dm(1, 1, 2, 2), dm(3, 3, 4, 4), dm(3, 3, 5, 5)}, {dm(2, 2, 7, 7), dm(9, 9, 8, 8)}, out);
    ASSERT_EQ(out.size(), 3u);
    ASSERT_EQ(out[0].size(), 2u);   // the third match repeats the A point of the second
    EXPECT_EQ(out[0][1].number, 10001);
    ASSERT_EQ(out[2].size(), 2u);
    EXPECT_EQ(out[2][0].number, 10000);
    // Three A-B matches were passed in, the dropped one included, and the B-C match has index 1.
    // Counting past the whole A-B list keeps the two ranges of numbers apart.
    EXPECT_EQ(out[2][1].number, 3 + 1 + 10001);
    EXPECT_EQ(out[1].back().number, 10005);
    TriLists one;
    Fun_BuildTriTracks({dm(1, 1, 2, 2), dm(1, 1, 3, 3)}, {}, one);
    EXPECT_EQ(one[0].size(), 2u);   // kept while the A list holds a single point
    // The centre of a 641 by 481 image is pixel (320, 240). Photo y points up, so the upper-left
    // pixel goes to (-1.6, 1.2).
    std::vector<TriPoint> pts = {{0, 0, 1}, {640, 480, 2}};
    ImageInfor im;
    im.width = 641;
    im.height = 481;
    Fun_PixelToPhoto(pts, im, 0.005);
    EXPECT_NEAR(pts[0].x, -320 * 0.005, 1e-12);
    EXPECT_NEAR(pts[0].y, 240 * 0.005, 1e-12);
}
