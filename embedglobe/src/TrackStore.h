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

} // namespace terrastage
