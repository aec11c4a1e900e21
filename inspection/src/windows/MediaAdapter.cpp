#include "MediaAdapter.h"

#include "patrolcore/KoMediaWindow.h"

#include <utility>

namespace ptrl {

namespace {
// A new window for each observation, deleted when it is closed.
void openWindow(Ko_PolygonItem& observation)
{
    auto* window = new KoMediaWindow(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(600, 400);
    window->Setdata(&observation);
    window->show();
}

MediaPlayer& player()
{
    static MediaPlayer p = openWindow;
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
