// The map page's messages and marker states.
#include "gis_widget.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(MapPage, MarkerMessages)
{
    Gis_Widget page(0, nullptr);
    QSignalSpy spy(&page, &Gis_Widget::signalMarkerClicked);
    // The click carries serial, longitude, latitude and two further numbers; the signal drops the
    // coordinates and passes on "CAM0001,412,230". The four messages together raise just two
    // signals, so some are swallowed.
    page.slotGisMouseSignals("overlay_click", "CAM0001,116.397,39.9165,412,230");
    page.slotGisMouseSignals("overlay_out", "CAM0001");
    page.slotGisMouseSignals("overlay_over", "CAM0001");
    page.slotGisMouseSignals("overlay_click", "CAM0001,116.397");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "CAM0001,412,230");
    EXPECT_EQ(spy.at(1).at(0).toString(), "CAM0001");
    // Coordinates are cut to six significant digits, not to a fixed number of decimals: 116.397128
    // keeps three and 39.916527 keeps four.
    EXPECT_EQ(Gis_Widget::pointText(116.397128, 39.916527), "116.397,39.9165");
}

TEST(MapPage, SelectedOnlineCameraKeepsItsIcon)
{
    Gis_Widget page(0, nullptr);
    for (const char* sn : {"A", "B"})
        page.addCameraMarker(39.9, 116.4, sn, sn);
    // The steps build on each other. State 2 for A gives 3 while A is the remembered selection,
    // but 2 after A has gone through 0 and 1, and again 2 once B has been reported in between.
    const struct { const char* sn; int state; const char* check; int expected; } steps[] = {
        {"A", 3, "A", 3}, {"A", 2, "A", 3}, // the selected online camera reported online again
        {"A", 0, "A", 0}, {"A", 1, "A", 1}, {"A", 2, "A", 2},
        {"A", 3, "A", 3}, {"B", 1, "B", 1}, {"A", 2, "A", 2}, // B is now the remembered selection
    };
    for (const auto& s : steps) {
        page.setMarkerState(s.sn, s.state);
        EXPECT_EQ(page.markerState(s.check), s.expected) << s.sn << " state " << s.state;
    }
    EXPECT_EQ(Gis_Widget::iconPath(3), "/icon/Selectline.png");
    page.deleteMarker("A");
    EXPECT_EQ(page.markers(), QStringList{"B"});
}
