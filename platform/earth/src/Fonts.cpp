#include "Fonts.h"

#include <osg/Notify>
#include <osgDB/Callbacks>
#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>
#include <osgDB/Registry>
#include <osgText/Font>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace earth {

namespace {

// Windows CJK fonts by file base name and family name, lower case.
const std::set<std::string> kWindowsCjkFonts = {
    "simhei",  "黑体",     "simsun",  "宋体",   "nsimsun", "新宋体",  "msyh",  "msyhbd",   "msyhl",  "microsoft yahei",
    "微软雅黑", "simkai", "kaiti",   "楷体",   "simfang", "fangsong", "仿宋",  "simyou",  "youyuan", "幼圆",
    "simli",   "lisu",    "隶书",    "stxihei", "华文细黑", "stsong",  "华文宋体", "stkaiti", "华文楷体", "stfangso",
    "华文仿宋"};

const char* kDebianCjkFamily = "WenQuanYi Micro Hei";

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(c < 0x80 ? std::tolower(c) : c); });
    return s;
}

// The installed file of a font family, asked of fontconfig; empty when the
// best match is another family (fontconfig always offers some font).
std::string fontconfigFile(const char* family)
{
    static const bool ready = FcInit() == FcTrue;
    std::string file;
    if (!ready)
        return file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern)
        return file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* matched = nullptr;
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch &&
            lower(reinterpret_cast<const char*>(matched)) == lower(family) &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// Lets every osgDB look-up of a Windows CJK font file find Debian's, so
// that plain osgText reads ("simhei.ttf") show Chinese too.
struct CjkFontFiles : osgDB::FindFileCallback
{
    explicit CjkFontFiles(osgDB::FindFileCallback* previous) : previous(previous) {}
    std::string findDataFile(const std::string& name, const osgDB::Options* options,
                             osgDB::CaseSensitivity sensitivity) override
    {
        const std::string found = previous.valid() ? previous->findDataFile(name, options, sensitivity)
                                                   : osgDB::Registry::instance()->findDataFileImplementation(
                                                         name, options, sensitivity);
        return found.empty() ? cjkFontFile(name) : found;
    }
    std::string findLibraryFile(const std::string& name, const osgDB::Options* options,
                                osgDB::CaseSensitivity sensitivity) override
    {
        return previous.valid() ? previous->findLibraryFile(name, options, sensitivity)
                                : osgDB::Registry::instance()->findLibraryFileImplementation(name, options, sensitivity);
    }
    osg::ref_ptr<osgDB::FindFileCallback> previous;
};

struct InstallCjkFontFiles
{
    InstallCjkFontFiles()
    {
        osgDB::Registry* registry = osgDB::Registry::instance();
        registry->setFindFileCallback(new CjkFontFiles(registry->getFindFileCallback()));
    }
} g_installCjkFontFiles;

} // namespace

std::string cjkFontFile(const std::string& name)
{
    std::string base = lower(osgDB::getSimpleFileName(name));
    const std::string ext = osgDB::getFileExtension(base);
    if (ext == "ttf" || ext == "ttc" || ext == "otf")
        base = osgDB::getNameLessExtension(base);
    if (!kWindowsCjkFonts.count(base))
        return std::string();
    static const std::string file = fontconfigFile(kDebianCjkFamily);
    return file;
}

osgText::Font* findFont(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, osg::ref_ptr<osgText::Font>> fonts;
    if (name.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = fonts.find(name);
    if (it == fonts.end()) {
        // a file (osgDB's look-up knows the Windows CJK names, CjkFontFiles),
        // else an installed family of exactly that name; osgText alone would
        // take any name for some fallback font without CJK glyphs
        std::string file = osgDB::findDataFile(name);
        if (file.empty()) // the look-up taught otherwise by a later callback
            file = cjkFontFile(name);
        if (file.empty())
            file = fontconfigFile(name.c_str());
        osg::ref_ptr<osgText::Font> font = file.empty() ? nullptr : osgText::readRefFontFile(file);
        if (!font.valid())
            OSG_NOTICE << "earth: font \"" << name << "\" not found; the default font is used" << std::endl;
        it = fonts.emplace(name, font).first;
    }
    return it->second.get();
}

} // namespace earth
