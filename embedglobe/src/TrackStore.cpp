/*
 * Point texts arrive through addTrackPoints, which files them in a global map and resets a mark
 * whenever a new id appears. markShownTrack turns that mark to shown, and dropOtherTrack reads it
 * to choose which track to remove. The order of these two calls matters: an unshown newest track
 * is kept, but once it is marked shown, the first key goes. The map holds raw text;
 * readTrackRecord parses a single record and does not touch the shared state.
 */
#include "TrackStore.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>

QMap<QString, QStringList> _qmap;
CCommFun fungetptList;

namespace {

// A number field in the C locale, whole text only.
bool readNumber(const QString& field, double& out)
{
    const std::string s = field.trimmed().toStdString();
    // strtod_l on an empty string leaves end at the terminator, so the test below would accept it
    // as a number.
    if (s.empty())
        return false;
    // Under a locale with a decimal comma, plain strtod would stop at the point in "116.391".
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    char* end = nullptr;
    out = strtod_l(s.c_str(), &end, c);
    return end && *end == '\0' && std::isfinite(out);
}

} // namespace

namespace terrastage {

bool readTrackRecord(const std::string& trackId, const std::string& text, TrackRecord& record)
{
    const QStringList fields = QString::fromStdString(text).split(',');
    const bool plane = trackId == "plane";
    double lon = 0, lat = 0, type = 0;
    // A record that does not read as a position is skipped: taking it as
    // (0, 0) would draw a line across the globe.
    if (fields.size() < (plane ? 2 : 3) || !readNumber(fields[0], lon) || !readNumber(fields[1], lat) ||
        (!plane && !readNumber(fields[2], type)) || std::fabs(lon) > 180 || std::fabs(lat) > 90)
        return false;
    if (plane) {
        lon = float(lon);
        lat = float(lat);
    }
    // Written only after all checks, so a refused record leaves the caller's values as they were.
    record.longitude = lon;
    record.latitude = lat;
    // A type beyond the range of int names no icon (converting it would be
    // undefined).
    record.type = std::fabs(type) < 1e9 ? int(type) : 0;
    return true;
}

QStringList splitPointTexts(const char* text)
{
    QStringList out;
    const QString all = QString::fromUtf8(text ? text : "");
    int start = 0;
    for (;;) {
        const int semi = all.indexOf(';', start);
        if (semi < 0)
            break;
        out << all.mid(start, semi - start);
        start = semi + 1;
    }
    // For "a;b;" start ends at 4, the text's length, so no empty tail is added.
    if (start < all.size())
        out << all.mid(start);
    return out;
}

void addTrackPoints(const std::string& trackId, const std::string& text)
{
    const QString id = QString::fromStdString(trackId);
    if (_qmap.isEmpty()) {
        _qmap.insert(id, splitPointTexts(text.c_str()));
        fungetptList.marks.clear();
    } else {
        auto it = _qmap.find(id);
        if (it != _qmap.end()) {
            it->append(QString::fromStdString(text));
            return;
        }
        _qmap.insert(id, splitPointTexts(text.c_str()));
        // The old mark makes room for the one pushed below, which keeps marks at one element.
        if (!fungetptList.marks.empty())
            fungetptList.marks.erase(fungetptList.marks.begin());
    }
    fungetptList.trackId = id;
    fungetptList.shown = false;
    fungetptList.marks.push_back({fungetptList.trackId, fungetptList.shown});
}

void dropOtherTrack()
{
    QString keep;
    for (auto it = fungetptList.marks.rbegin(); it != fungetptList.marks.rend(); ++it)
        if (!it->shown) {
            keep = it->trackId;
            break;
        }
    if (_qmap.size() <= 1)
        return;
    for (auto it = _qmap.begin(); it != _qmap.end(); ++it)
        if (it.key().toStdString() != keep.toStdString()) {
            // erase invalidates the iterator, so the loop must end here; one call removes at most
            // one track.
            _qmap.erase(it);
            return;
        }
}

void markShownTrack(const QString& trackId)
{
    fungetptList.trackId = trackId;
    fungetptList.shown = true;
    for (size_t i = 0; i < fungetptList.marks.size(); ++i)
        if (!fungetptList.marks[i].shown) {
            fungetptList.marks.erase(fungetptList.marks.begin());
            fungetptList.marks.push_back({fungetptList.trackId, fungetptList.shown});
        }
}

} // namespace terrastage
