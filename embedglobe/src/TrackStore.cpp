#include "TrackStore.h"

QMap<QString, QStringList> _qmap;
CCommFun fungetptList;

namespace terrastage {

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
