/*
 * Reads a text file with a key and a value on each line into the members of CfgParam. Each LoadFor
 * call hands load the keys it wants; load gets the pairs from ReadCfgFile, checks that the needed
 * keys are there and only then passes the wanted ones to set, which converts by key. A load that
 * fails therefore leaves the parameters as they were, returns false and puts the reason in
 * lastError.
 */
#include "cfgparam.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// In bytes, for a key or a value: 255 pass, 256 fail the whole file. Further words on the line are
// not measured.
constexpr size_t kLongestWord = 255;

const QLocale& cLocale()
{
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        // With group separators rejected, "1,000" is no number and becomes 0, not 1000.
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    return c;
}

// Qt's C-locale conversion of a whole word; 0 when it is no number.
double toDouble(const std::string& word)
{
    bool ok = false;
    const double v = cLocale().toDouble(QString::fromStdString(word), &ok);
    return ok ? v : 0.0;
}

} // namespace

// Appends to both lists without emptying them; keys[i] and values[i] belong together. After an
// overlong word the pairs read before it stay in the lists, so the result counts only on true. why
// may be null.
bool ReadCfgFile(const char* path, std::vector<std::string>* keys, std::vector<std::string>* values,
                 std::string* why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why)
            *why = std::string("cannot read ") + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened as binary, so the '\r' of a Windows line end is still there.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Splits at white space: "focus 35 mm" gives the key focus and the value 35, and a path
        // with a blank in it is cut at the blank.
        std::istringstream words(line);
        std::string key, value, extra;
        words >> key >> value;
        // Comes before the check for an empty value, so an overlong key fails even when it stands
        // alone.
        for (const std::string* w : {&key, &value}) {
            if (w->size() > kLongestWord) {
                if (why)
                    *why = std::string(path) + ": a word of " + std::to_string(w->size()) + " bytes (at most 255)";
                return false;
            }
        }
        while (words >> extra) {
        }
        if (value.empty())
            continue; // a blank line or a key without a value
        keys->push_back(key);
        values->push_back(value);
    }
    return true;
}

// Looks the key up in one table per kind of conversion; an unknown key changes nothing. The tables
// point at this object's own members, so a new parameter needs an entry here as well as in the key
// lists of the calls that want it.
void CfgParam::set(const std::string& key, const std::string& value)
{
    std::map<std::string, std::string*> texts = {{"str_ImageInputFolder", &str_ImageInputFolder},
                                                 {"str_ImageSaveFolder", &str_ImageSaveFolder},
                                                 {"str_ImageSavePath", &str_ImageSavePath},
                                                 {"Begin_position", &Begin_position},
                                                 {"basice_band", &basice_band},
                                                 {"str_Yaw", &str_Yaw},
                                                 {"str_Roll", &str_Roll},
                                                 {"str_Pitch", &str_Pitch}};
    std::map<std::string, double*> numbers = {{"d_TimeSecond", &d_TimeSecond}, {"Pixel_Scale", &Pixel_Scale},
                                              {"focus", &focus},               {"PixelSzie", &PixelSzie},
                                              {"max_pitch", &max_pitch},       {"max_roll", &max_roll},
                                              {"max_yaw", &max_yaw},           {"ImgSrc_GSD", &ImgSrc_GSD},
                                              {"ImgDest_GSD", &ImgDest_GSD}};
    // Read as doubles and cut towards zero: "3.7" gives 3 and "-3.7" gives -3.
    std::map<std::string, int*> truncated = {{"n_strBegain", &n_strBegain}, {"n_strEnd", &n_strEnd},
                                             {"Feather", &Feather}};
    if (auto t = texts.find(key); t != texts.end())
        *t->second = value;
    else if (auto n = numbers.find(key); n != numbers.end())
        *n->second = toDouble(value);
    else if (auto i = truncated.find(key); i != truncated.end())
        *i->second = int(toDouble(value));
    else if (key == "n_IndexType")
        n_IndexType = cLocale().toInt(QString::fromStdString(value)); // "3.0" is no whole number: 0
}

// Fails when a key of keyList has no line, unless it is in optional too; a member whose optional
// line is left out keeps its former value. A key without a value counts as left out, since
// ReadCfgFile drops it.
bool CfgParam::load(const char* path, const std::vector<std::string>& keyList,
                    const std::vector<std::string>& optional)
{
    std::vector<std::string> keys, values;
    std::string why;
    if (!ReadCfgFile(path, &keys, &values, &why)) {
        lastError = why;
        return false;
    }
    // All keys are checked before the first member is set, so no half-loaded parameters are left
    // behind.
    for (const std::string& wanted : keyList) {
        const bool given = std::find(keys.begin(), keys.end(), wanted) != keys.end();
        if (!given && std::find(optional.begin(), optional.end(), wanted) == optional.end()) {
            lastError = std::string(path) + ": no line for " + wanted;
            return false;
        }
    }
    // Goes in file order, so the last of several lines for one key wins. Keys outside keyList are
    // passed over even if set knows them: LoadForTilestitch ignores a focus line.
    for (size_t i = 0; i < keys.size(); ++i)
        if (std::find(keyList.begin(), keyList.end(), keys[i]) != keyList.end())
            set(keys[i], values[i]);
    lastError.clear();
    return true;
}

bool CfgParam::LoadForTilestitch(const char* path)
{
    return load(path, {"str_ImageInputFolder", "str_ImageSavePath", "ImgSrc_GSD", "ImgDest_GSD", "str_Yaw", "str_Roll",
                       "str_Pitch", "max_pitch", "max_roll", "d_TimeSecond"},
                {});
}

bool CfgParam::LoadForImageMatch(const char* path)
{
    // The idle wait of this call is fixed; its line may be left out.
    return load(path, {"str_ImageInputFolder", "str_ImageSavePath", "PixelSzie", "ImgSrc_GSD", "ImgDest_GSD", "str_Yaw",
                       "str_Roll", "str_Pitch", "focus", "max_pitch", "max_roll", "Feather", "d_TimeSecond"},
                {"d_TimeSecond"});
}

// Of these keys n_IndexType alone is a number.
bool CfgParam::LoadForCaculateIndexImage(const char* path)
{
    return load(path, {"str_ImageInputFolder", "str_ImageSaveFolder", "n_IndexType"}, {});
}

bool CfgParam::LoadForMultiBandMatch(const char* path)
{
    return load(path, {"str_ImageInputFolder", "str_ImageSavePath", "PixelSzie", "ImgSrc_GSD", "ImgDest_GSD", "focus",
                       "max_yaw", "max_pitch", "max_roll", "Feather", "d_TimeSecond"},
                {"d_TimeSecond"});
}

// Nothing is optional here, d_TimeSecond included.
bool CfgParam::LoadForCombinMutiBand(const char* path)
{
    return load(path, {"str_ImageInputFolder", "str_ImageSaveFolder", "Pixel_Scale", "Begin_position", "basice_band",
                       "n_strBegain", "n_strEnd", "str_Yaw", "str_Roll", "str_Pitch", "max_yaw", "max_pitch",
                       "max_roll", "d_TimeSecond"},
                {});
}

bool CfgParam::LoadForMuliBandTilestitch(const char* path)
{
    return load(path, {"str_ImageInputFolder", "str_ImageSavePath", "ImgSrc_GSD", "ImgDest_GSD", "max_yaw", "max_pitch",
                       "max_roll", "d_TimeSecond"},
                {"d_TimeSecond"});
}
