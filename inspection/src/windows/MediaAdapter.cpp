#include "MediaAdapter.h"

#include <utility>

namespace ptrl {

namespace {
MediaPlayer& player()
{
    static MediaPlayer p;
    return p;
}
} // namespace

void playMedia(Ko_PolygonItem& observation)
{
    if (player())
        player()(observation);
}

void setMediaPlayer(MediaPlayer p)
{
    player() = std::move(p);
}

} // namespace ptrl
