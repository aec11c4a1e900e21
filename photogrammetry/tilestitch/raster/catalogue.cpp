// Image catalogue and the metadata readers: GDAL's text forms of EXIF items
// in the default domain, the XMP packet of the "xml:XMP" domain.
#include "tilestitch/Raster.h"

#include "compat/files.h"

#include <cpl_string.h>
#include <gdal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace tilestitch {

// Reads the last parenthesised group after the last "=": "EXIF_FocalLength=(8.8)" gives 8.8.
// Without parentheses the whole value is parsed, and text that is no number gives 0.
double ParenthesisedValue(const std::string& item)
{
    const size_t eq = item.rfind('=');
    std::string v = eq == std::string::npos ? item : item.substr(eq + 1);
    const size_t open = v.rfind('(');
    if (open != std::string::npos) {
        const size_t close = v.rfind(')');
        // A missing closing parenthesis, or one that stands before the opening one, lets the group
        // run to the end of the text.
        v = v.substr(open + 1, close == std::string::npos || close < open ? std::string::npos : close - open - 1);
    }
    return std::strtod(v.c_str(), nullptr);
}

// "EXIF_GPSLatitude=(48) (30) (36)" fills the parts with 36, 30, 48 and returns 48 + 0.5 + 0.01 =
// 48.51. The result is unsigned by hemisphere; the caller applies that.
double DegreesMinutesSeconds(const std::string& item)
{
    const size_t eq = item.rfind('=');
    std::string v = eq == std::string::npos ? item : item.substr(eq + 1);
    double parts[3] = {0, 0, 0};   // seconds, minutes, degrees: the rightmost group first
    int found = 0;
    size_t open;
    while ((open = v.rfind('(')) != std::string::npos) {
        std::string piece = v.substr(open + 1);
        const size_t close = piece.rfind(')');
        if (close != std::string::npos)
            piece = piece.substr(0, close);
        // The index stops at 2, so extra groups on the left overwrite the degrees instead of
        // running past the array.
        parts[std::min(found, 2)] = std::strtod(piece.c_str(), nullptr);
        ++found;
        // Cutting the text before the group just read is what moves the search left and ends the
        // loop.
        v = v.substr(0, open);
    }
    return parts[2] + parts[1] / 60.0 + parts[0] / 3600.0;
}

// The dot goes with the old extension, so tail must bring its own: "/a/img.tif" with "_x.txt"
// gives "/a/img_x.txt".
CString ReplaceExtension(const CString& path, const char* tail)
{
    const std::string p = path.str();
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/img" has no extension, and tail is
    // simply appended.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return CString(p + tail);
    return CString(p.substr(0, dot) + tail);
}

// "/a/b.tif" gives "/a", "/b.tif" gives "/", and a bare "b.tif" gives ".", so the result is never
// empty.
CString FolderOf(const CString& path)
{
    const std::string p = path.str();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? CString("/") : CString(p.substr(0, slash));
}

// The folder is cut first so that its dots do not count, and only the last extension goes:
// "/a.b/img.v2.tif" gives "img.v2".
CString StemOf(const CString& path)
{
    std::string p = path.str();
    const size_t slash = p.rfind('/');
    if (slash != std::string::npos)
        p = p.substr(slash + 1);
    const size_t dot = p.rfind('.');
    return dot == std::string::npos ? CString(p) : CString(p.substr(0, dot));
}

} // namespace tilestitch

using namespace tilestitch;

namespace {

// Compares only the length of key, so items with longer names that begin with it match too.
bool startsNoCase(const char* item, const char* key)
{
    return strncasecmp(item, key, std::strlen(key)) == 0;
}

// The item's last "=" sits at position 1 or later.
bool hasValue(const std::string& item)
{
    const size_t eq = item.rfind('=');
    return eq != std::string::npos && eq >= 1;
}

// Name and value part at the last "=": "A=B=3" gives "A=B" and "3". Without any "=", nameOf and
// valueOf both return the whole item, so hasValue has to be asked where that matters.
std::string nameOf(const std::string& item)
{
    const size_t eq = item.rfind('=');
    return eq == std::string::npos ? item : item.substr(0, eq);
}

std::string valueOf(const std::string& item)
{
    const size_t eq = item.rfind('=');
    return eq == std::string::npos ? item : item.substr(eq + 1);
}

// The sign a hemisphere reference gives ("S" and "W" negative).
double hemisphereSign(GDALDatasetH ds, const char* refItem)
{
    // A missing reference counts as north or east, leaving the coordinate positive.
    const char* ref = GDALGetMetadataItem(ds, refItem, nullptr);
    if (!ref)
        return 1.0;
    // Blanks and opening parentheses before the letter are stepped over, so " S" still gives -1.
    while (*ref == ' ' || *ref == '(')
        ++ref;
    return (*ref == 'S' || *ref == 's' || *ref == 'W' || *ref == 'w') ? -1.0 : 1.0;
}

// Tokens of an XMP packet split at blanks, each with its leading blank, from
// the end of the packet towards its start.
std::vector<std::string> tokensFromEnd(const std::string& packet)
{
    std::vector<std::string> out;
    size_t end = packet.size();
    while (end > 0) {
        // "x y z" yields " z", " y", "x". Each start lies below end, so the loop terminates;
        // consecutive blanks produce tokens of a single blank, which the readers skip.
        const size_t blank = packet.rfind(' ', end - 1);
        const size_t start = blank == std::string::npos ? 0 : blank;
        out.push_back(packet.substr(start, end - start));
        end = start;
    }
    return out;
}

std::string trimEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '\t' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Element form: "...value</tag>"; false for another form.
bool elementToken(const std::string& raw, std::string& tag, std::string& value)
{
    // A token such as "<a:B>5</a:B>" followed by a newline gives tag "a:B" and value "5". Only
    // blanks split the packet, so line breaks remain inside tokens and must be trimmed before the
    // last character is tested.
    const std::string t = trimEnd(raw);
    if (t.empty() || t.back() != '>')
        return false;
    const size_t lt = t.rfind('<');
    if (lt == std::string::npos || lt + 1 >= t.size() || t[lt + 1] != '/')
        return false;
    // Always found, because the trimmed token ends with ">" behind the last "<".
    const size_t gt = t.find('>', lt);
    tag = t.substr(lt + 2, gt - lt - 2);
    value = t.substr(0, lt);
    // Drops the opening tag. If the value held a blank, that tag sits in another token and value
    // is just the last word with its leading blank.
    const size_t inner = value.rfind('>');
    if (inner != std::string::npos)
        value = value.substr(inner + 1);
    return true;
}

// Attribute form: " name="value"" or " name='value'" (XML allows both
// quotes); what follows the closing quote ("/>", closing tags of the packet
// up to the next blank) is not part of it.
bool attributeToken(const std::string& t, std::string& name, std::string& value)
{
    size_t begin = 0;
    while (begin < t.size() && (t[begin] == ' ' || t[begin] == '\n' || t[begin] == '\r' || t[begin] == '\t'))
        ++begin;
    const size_t eq = t.find('=', begin);
    if (eq == std::string::npos || eq == begin || eq + 1 >= t.size())
        return false;
    // The same quote character must close the value, so the other kind may occur inside it.
    const char q = t[eq + 1];
    if (q != '"' && q != '\'')
        return false;
    // A value containing a blank is split over several tokens; its first part has no closing quote
    // and is refused here.
    const size_t close = t.find(q, eq + 2);
    if (close == std::string::npos)
        return false;
    name = t.substr(begin, eq - begin);
    value = t.substr(eq + 2, close - eq - 2);
    return true;
}

// False means only that there is no packet, and value is then untouched. A name that is not found
// sets value to 0 and still returns true. Since tokens run backwards, the last occurrence in the
// packet wins; names are compared with case.
bool xmpReader(void* dataset, double& value, const CString& wanted, bool element)
{
    const std::string packet = Fun_XmpPacket(dataset);
    if (packet.empty())
        return false;
    for (const std::string& token : tokensFromEnd(packet)) {
        if (token == " ")
            continue;
        std::string name, text;
        if (element ? elementToken(token, name, text) : attributeToken(token, name, text))
            if (name == wanted.str()) {
                value = std::strtod(text.c_str(), nullptr);
                return true;
            }
    }
    value = 0;
    return true;
}

} // namespace

void Fun_GetImageFileList(CString folder, std::vector<CString>& files)
{
    files.clear();
    std::string dir = folder.str();
    // Trailing slashes go, but a lone "/" stays as the root folder.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // The result lists all tif files before the jpg files, whatever their names.
    for (const char* pattern : {"*.tif", "*.jpg"}) {
        CFileFind find;
        bool more = find.FindFile((dir + "/" + pattern).c_str());
        while (more) {
            // FindNextFile has to run before the name can be read, and its result tells whether
            // another file follows; the last file is therefore still handled after it returns
            // false.
            more = find.FindNextFile();
            const CString name = find.GetFileName();
            if (find.IsDirectory() || find.IsDots() || name.IsEmpty() || name[0] == '.')
                continue;
            files.push_back(CString(dir + "/" + name.str()));
        }
    }
}

// Entries already in the catalogue keep their data, and a path repeated in files is added and
// counted once.
int Fun_AddNewImages(ImageCatalogue& catalogue, const std::vector<CString>& files)
{
    int added = 0;
    for (const CString& f : files)
        if (!catalogue.count(f)) {
            ImageInfor info;
            info.path = f;
            catalogue[f] = info;
            ++added;
        }
    return added;
}

// The band is the text between the last "_" and the last ".": "/a/IMG_0001_NIR.tif" matches "NIR",
// with case. The first match wins; without one, index keeps the caller's value.
void Fun_FindBandImage(std::vector<ImageInfor> records, int& index, CString band)
{
    for (size_t i = 0; i < records.size(); ++i) {
        std::string p = records[i].path.str();
        const size_t us = p.rfind('_');
        if (us != std::string::npos)
            p = p.substr(us + 1);
        const size_t dot = p.rfind('.');
        if (dot != std::string::npos)
            p = p.substr(0, dot);
        if (p == band.str()) {
            index = int(i);
            return;
        }
    }
}

// Outputs whose item is missing keep the caller's values, so these must be set beforehand.
void Fun_ReadExifPosition(void* dataset, double& longitude, double& latitude, double& altitude)
{
    GDALDatasetH ds = GDALDatasetH(dataset);
    if (!ds)
        return;
    // The list belongs to the dataset and must not be freed here.
    char** items = GDALGetMetadata(ds, nullptr);
    for (int i = 0; items && items[i]; ++i) {
        const std::string item = items[i];
        if (!hasValue(item))
            continue;
        const std::string name = nameOf(item);
        if (strcasecmp(name.c_str(), "EXIF_GPSLongitude") == 0)
            longitude = DegreesMinutesSeconds(item) * hemisphereSign(ds, "EXIF_GPSLongitudeRef");
        else if (strcasecmp(name.c_str(), "EXIF_GPSLatitude") == 0)
            latitude = DegreesMinutesSeconds(item) * hemisphereSign(ds, "EXIF_GPSLatitudeRef");
        else if (name == "EXIF_GPSAltitude")
            altitude = ParenthesisedValue(item);
    }
}

// False means the dataset is missing or has no metadata; true does not promise a focal length,
// which the caller sees from the value.
bool Fun_ReadExifFocalLength(void* dataset, double& focal, CString)
{
    char** items = dataset ? GDALGetMetadata(GDALDatasetH(dataset), nullptr) : nullptr;
    if (!items || !items[0])
        return false;
    // Stops at the first nonzero value, so a focal length passed in as nonzero is not replaced.
    for (int i = 0; items[i] && focal == 0; ++i)
        if (startsNoCase(items[i], "EXIF_FocalLength") && hasValue(items[i]))
            focal = ParenthesisedValue(items[i]);
    return true;
}

// GDAL lists the domains of a JPEG as IMAGE_STRUCTURE, DERIVED_SUBDATASETS,
// xml:XMP (or "" first once the default domain was read), so the packet is
// taken from its domain by name, never by position.
std::string Fun_XmpPacket(void* dataset)
{
    if (!dataset)
        return {};
    // An xml: domain holds its whole document in the first string. It is copied out because GDAL
    // owns the list.
    char** xmp = GDALGetMetadata(GDALDatasetH(dataset), "xml:XMP");
    return xmp && xmp[0] ? std::string(xmp[0]) : std::string();
}

bool Fun_ReadXmpElementValue(void* dataset, double& value, CString tag)
{
    return xmpReader(dataset, value, tag, true);
}

bool Fun_ReadXmpAttributeValue(void* dataset, double& value, CString name)
{
    return xmpReader(dataset, value, name, false);
}

// The last matching element in the packet decides; if there is none, band stays unchanged and
// false is returned.
bool Fun_ReadXmpBandName(void* dataset, CString& band)
{
    const std::string packet = Fun_XmpPacket(dataset);
    const std::vector<std::string> tokens = tokensFromEnd(packet);
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string tag, value;
        if (tokens[i] == " " || !elementToken(tokens[i], tag, value) || tag != "Camera:BandName")
            continue;
        if (trimEnd(tokens[i]).find('>') == trimEnd(tokens[i]).rfind('>')) {
            // Only the closing tag in this token: the name held a blank and its
            // first word is in the previous token (" <Camera:BandName>Red").
            std::string first = i + 1 < tokens.size() ? tokens[i + 1] : std::string();
            // "Red edge" arrives as " edge</Camera:BandName>" and, one token further on, the
            // opening tag with "Red"; the result is "RED edge". Only the first word is put in
            // capitals, and "RED" stands in if that word is empty.
            const size_t gt = first.rfind('>');
            first = gt == std::string::npos ? std::string() : first.substr(gt + 1);
            std::string word = value;
            while (!word.empty() && word[0] == ' ')
                word.erase(0, 1);
            std::string up = first;
            std::transform(up.begin(), up.end(), up.begin(), ::toupper);
            band = CString((up.empty() ? std::string("RED") : up) + " " + word);
        } else {
            band = CString(value);
        }
        return true;
    }
    return false;
}

void Fun_CollectXmpElements(const std::string& packet, std::vector<CString>& tokens, CString n1, CString n2,
                            CString n3)
{
    // Adds whole elements with their tags, last one in the packet first, to whatever tokens
    // already holds.
    for (const std::string& t : tokensFromEnd(packet)) {
        std::string tag, value;
        if (t != " " && elementToken(t, tag, value) && (tag == n1.str() || tag == n2.str() || tag == n3.str()))
            tokens.push_back(CString(trimEnd(t)));
    }
}

void Fun_CopyExifItems(char** items, CString names[kStackExifItems], CString values[kStackExifItems])
{
    static const char* const keys[kStackExifItems] = {"EXIF_GPSLongitude", "EXIF_GPSLatitude",    "EXIF_GPSAltitude",
                                                      "EXIF_FocalLength",  "EXIF_GPSLatitudeRef", "EXIF_GPSLongitudeRef"};
    for (int i = 0; items && items[i]; ++i) {
        const std::string item = items[i];
        const std::string name = nameOf(item);
        // The first four keys are numbers and need a parenthesis in the item; the two references
        // from index 4 on are letters and do not. Slots without an item stay unchanged, and a
        // repeated item overwrites the earlier one.
        for (int k = 0; k < kStackExifItems; ++k)
            if (strcasecmp(name.c_str(), keys[k]) == 0 && (k >= 4 || item.find(')') != std::string::npos)) {
                names[k] = keys[k];
                values[k] = CString(valueOf(item));
            }
    }
}

void CRasterImage::ReadExifNumber(const char* path, double& value, CString key)
{
    // A null path means the dataset that is already open is used.
    if (path && !openWith(path, true))
        return;
    char** items = dataset ? GDALGetMetadata(GDALDatasetH(dataset), nullptr) : nullptr;
    // There is no stop at the first match, so the last matching item sets value; with no match it
    // is unchanged.
    for (int i = 0; items && items[i]; ++i)
        if (startsNoCase(items[i], key) && hasValue(items[i]))
            value = ParenthesisedValue(items[i]);
}

void CRasterImage::OpenWithPose(const char* path, double& altitude, double& longitude, double& latitude,
                                double& yaw, double& pitch, double& roll)
{
    if (!openWith(path, true))
        return;
    GDALDatasetH ds = GDALDatasetH(dataset);
    // The reader takes longitude, latitude, altitude, while this method receives altitude first.
    // All are doubles, so the compiler would not notice a swap.
    Fun_ReadExifPosition(ds, longitude, latitude, altitude);
    char** items = GDALGetMetadata(ds, nullptr);
    for (int i = 0; items && items[i]; ++i) {
        const std::string item = items[i];
        const std::string name = nameOf(item);
        double* target = strcasecmp(name.c_str(), "Yaw") == 0     ? &yaw
                         : strcasecmp(name.c_str(), "Pitch") == 0 ? &pitch
                         : strcasecmp(name.c_str(), "Roll") == 0  ? &roll
                                                                  : nullptr;
        // These angles are plain numbers without parentheses. An item that is present but has no
        // value sets 0, whereas an absent one leaves the caller's value.
        if (target)
            *target = hasValue(item) ? std::strtod(valueOf(item).c_str(), nullptr) : 0.0;
    }
}

// The bands are found by their items' names ("band1", "band2", ...), not by
// the items' positions in the list: GDAL sorts the list, so "band10" comes
// before "band2" and any other item shifts every position.
bool CRasterImage::FindIndexBands(const char* path, int kind, int& first, int& second)
{
    if (!openWith(path, true))
        return false;
    // Row kind - 1 names the bands returned as first and second. Another kind returns true with
    // both unchanged, as does a file without matching items.
    const char* names[3][2] = {{"RED", "NIR"}, {"RED EDGE", "NIR"}, {"NIR", "GREEN"}};
    if (kind < 1 || kind > 3)
        return true;
    char** items = GDALGetMetadata(GDALDatasetH(dataset), nullptr);
    for (int i = 0; items && items[i]; ++i) {
        const std::string item = items[i];
        const size_t eq = item.find('=');
        if (eq == std::string::npos || strncasecmp(item.c_str(), "band", 4) != 0)
            continue;
        // The prefix test puts "=" at position 4 or later, so eq - 4 cannot wrap. "band3=NIR"
        // gives digits "3" and value "NIR".
        const std::string digits = item.substr(4, eq - 4);
        // Items that merely begin with "band", such as "band_count=5", are left out here.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int k = std::atoi(digits.c_str());
        const std::string value = item.substr(eq + 1);
        // Case is ignored but the whole value must agree, so "Red edge" matches "RED EDGE" and not
        // "RED".
        if (strcasecmp(value.c_str(), names[kind - 1][0]) == 0)
            first = k;
        if (strcasecmp(value.c_str(), names[kind - 1][1]) == 0)
            second = k;
    }
    return true;
}
