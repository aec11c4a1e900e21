// The track store: per track id the point texts the host handed over, in
// arrival order, and the recent-track mark (the newest track and whether it
// is shown). Host side only, under the library's host mutex.
#pragma once

#include <terrastage/Terrastage.h>

#include <QMap>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

struct TrackMark
{
    QString trackId;
    bool shown = false;
};

class TERRASTAGE_EXPORT CCommFun
{
public:
    QString trackId;
    bool shown = false;
    // Never more than one element: the newest mark.
    std::vector<TrackMark> marks;
};

TERRASTAGE_EXPORT extern QMap<QString, QStringList> _qmap;
TERRASTAGE_EXPORT extern CCommFun fungetptList;

namespace terrastage {

// Splits at ';': every piece before a ';' (empty ones too), and the rest
// after the last ';' when it is not empty.
QStringList splitPointTexts(const char* text);
// A new id stores its ';'-separated points; a known id gets `text` as one
// more point.
void addTrackPoints(const std::string& trackId, const std::string& text);
// Drops the first track, in key order, other than the newest unshown one.
void dropOtherTrack();
void markShownTrack(const QString& trackId);

// One point record of a track as the globe draws it: "longitude,latitude,
// type" (the target "plane", a line only, has no type; its position is
// kept in single precision).
struct TrackRecord
{
    double longitude = 0;
    double latitude = 0;
    int type = 0; // the icon's number (its whole part); 0 when the field is beyond an int's range
};
// False for a record that does not read as a position on the globe.
bool readTrackRecord(const std::string& trackId, const std::string& text, TrackRecord& record);

} // namespace terrastage
