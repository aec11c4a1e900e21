#include "KmlLineReader.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

std::string lowerExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// The KML document inside a KMZ: "doc.kml", else the first ".kml" in it.
std::string documentInKmz(const std::string& path)
{
    const std::string zip = "/vsizip/" + path;
    VSIStatBufL st;
    if (VSIStatL((zip + "/doc.kml").c_str(), &st) == 0)
        return zip + "/doc.kml";
    char** names = VSIReadDir(zip.c_str());
    std::string found;
    for (int i = 0; names && names[i]; ++i)
        if (lowerExtension(names[i]) == "kml") {
            found = zip + "/" + names[i];
            break;
        }
    CSLDestroy(names);
    return found;
}

void appendLines(OGRGeometry* g, std::vector<osg::Vec3d>& out)
{
    if (!g)
        return;
    const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
    if (t == wkbLineString) {
        const OGRLineString* line = g->toLineString();
        for (int i = 0; i < line->getNumPoints(); ++i)
            out.emplace_back(line->getX(i), line->getY(i), line->getZ(i));
    } else if (t == wkbMultiLineString || t == wkbGeometryCollection) {
        const OGRGeometryCollection* c = g->toGeometryCollection();
        for (int i = 0; i < c->getNumGeometries(); ++i)
            appendLines(const_cast<OGRGeometry*>(c->getGeometryRef(i)), out);
    }
}

bool fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool readKmlLineCoordinates(const std::string& path, std::vector<osg::Vec3d>* points, std::string* why)
{
    if (!points)
        return fail(why, "no point list");
    GDALAllRegister();
    const std::string ext = lowerExtension(path);
    std::string source = path;
    if (ext == "kmz") {
        source = documentInKmz(path);
        if (source.empty())
            return fail(why, "no KML document in " + path);
    } else if (ext != "kml") {
        return fail(why, "not a KML or KMZ file: " + path);
    }
    CPLErrorReset();
    GDALDatasetUniquePtr ds(GDALDataset::Open(source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds) {
        const char* msg = CPLGetLastErrorMsg();
        return fail(why, "cannot read " + path + ((msg && *msg) ? std::string(": ") + msg : std::string()));
    }
    std::vector<osg::Vec3d> found;
    for (OGRLayer* layer : ds->GetLayers()) {
        layer->ResetReading();
        for (const auto& feature : *layer)
            appendLines(feature->GetGeometryRef(), found);
    }
    if (found.empty())
        return fail(why, "no line in " + path);
    points->insert(points->end(), found.begin(), found.end());
    return true;
}
