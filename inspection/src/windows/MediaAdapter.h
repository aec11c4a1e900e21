// How the long-pipeline tree opens the media window of a high-consequence
// area's observation: a media window of its own (tests may put another
// player in its place with setMediaPlayer).
#pragma once

#include <functional>

class Ko_PolygonItem;

namespace ptrl {

using MediaPlayer = std::function<void(Ko_PolygonItem& observation)>;
void playMedia(Ko_PolygonItem& observation);
void setMediaPlayer(MediaPlayer player);

} // namespace ptrl
