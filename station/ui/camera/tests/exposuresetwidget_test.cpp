// The exposure page on the real hub with a simulated six-band camera
// (555, 660, 720, 840, 0, 0 nm): what a slider release or a wheel turn puts
// on the wire, byte for byte, and what moves and shows on the page.
#include "camb_station.h"
#include "exposuresetwidget.h"
#include "skylookhub/cmyserver.h"
#include "testsupport.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using suitetest::waitUntil;

namespace {

// With a count of 6 the two zeros are captioned "0nm" and "RGB", so neither of those columns
// yields a wavelength.
const QList<int> kBands{555, 660, 720, 840, 0, 0};

// The camera connection is static and shared by the whole suite, while googletest builds a new
// fixture, and so a new page, for each test. Slider values therefore start from their defaults
// each time, but the frames the camera has recorded carry over until they are cleared.
class ExposurePage : public ::testing::Test
{
protected:
    // Both serials enter the catalogue but only SKY00000011 is connected, which leaves SKY00000012
    // as the offline camera for the tests that need one.
    static void SetUpTestSuite()
    {
        camb::Station& s = camb::station();
        ASSERT_TRUE(s.addCameraRow("SKY00000011", "east field", "127.0.0.1"));
        ASSERT_TRUE(s.addCameraRow("SKY00000012", "west field", "127.0.0.1"));
        ASSERT_TRUE(s.logIn());
        camera = s.connectCamera("SKY00000011");
        ASSERT_NE(camera, nullptr);
    }

    void SetUp() override
    {
        // A failed assertion in the suite setup only leaves that function, so the pointer is
        // checked again here; failing in SetUp keeps the test body from using a null camera.
        ASSERT_NE(camera, nullptr);
        page.updateExposureInfo("SKY00000011", 6, kBands);
        page.show();
        camera->clearReceived();
    }

    // Only a release event is delivered, with no press before it, so the slider keeps the value
    // the test gave it and that value is what goes out.
    void release(QSlider* slider)
    {
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, slider->rect().center());
    }

    // The 0x24 payloads the camera received (waiting briefly for `count` of them).
    QList<QByteArray> exposures(int count)
    {
        waitUntil([&] { return camera->receivedWithCode(0x24).size() >= count; }, count ? 5000 : 500);
        // Every 0x24 frame recorded since SetUp is returned, not just the number waited for, so a
        // surplus frame makes the list comparisons fail. Calls do not clear anything: a later call
        // sees the earlier frames again.
        QList<QByteArray> out;
        for (const sim::Frame& f : camera->receivedWithCode(0x24))
            out << f.payload.toHex();
        return out;
    }

    static SimCamera* camera;
    ExposureSetWidget page{nullptr};
};

SimCamera* ExposurePage::camera = nullptr;

TEST_F(ExposurePage, ReleaseSendsTheColumnsValuesAsTheCameraReadsThem)
{
    // 660 nm at gain 52, integration time 15.0: band 2, 15.0f, 5.2f.
    page.column(2).gain->setValue(52);
    // Releasing one slider sends both values of its column, so the untouched time of 150 travels
    // along as 15.0.
    release(page.column(2).gain);
    // The all-bands column at its start values: band 0, 15.0f, 4.0f.
    page.resetExposureValues();
    release(page.column(0).time);
    // A payload is a four-byte band number, then time and gain as floats, all little-endian.
    // Sliders count in tenths: gain 52 becomes 5.2f, which is 0x40a66666 and reads "6666a640" on
    // the wire; time 150 becomes 15.0f, 0x41700000, or "00007041".
    EXPECT_EQ(exposures(2), (QList<QByteArray>{"0200000000007041" "6666a640", "0000000000007041" "00008040"}));
}

TEST_F(ExposurePage, AllBandsColumnCarriesTheBandsAlongAndSendsOnce)
{
    page.column(3).gain->setValue(70); // a band moved apart first
    page.column(0).gain->setValue(60);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(page.column(i).gain->value(), 60) << i;
        EXPECT_EQ(page.column(i).gainValue->text(), "6.0") << i;
    }
    EXPECT_EQ(exposures(0), QList<QByteArray>()) << "code changes send nothing";
    // Moving a single band must not pull the all-bands column after it. The value 5 also shows
    // that the readout keeps its leading zero below one.
    page.column(4).time->setValue(5);
    EXPECT_EQ(page.column(0).time->value(), 150) << "one way only";
    EXPECT_EQ(page.column(4).timeValue->text(), "0.5");
    release(page.column(0).gain);
    // One frame for band 0 stands for all bands instead of six separate ones. Its time is column
    // 0's own 15.0, although column 4 was just set to 0.5.
    EXPECT_EQ(exposures(1), (QList<QByteArray>{"0000000000007041" "0000c040"})); // 15.0, 6.0
}

TEST_F(ExposurePage, WheelTurnSendsTheColumnAndKeyboardSendsNothing)
{
    QSlider* slider = page.column(1).time;
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_EQ(page.column(1).timeValue->text(), "15.1");
    EXPECT_EQ(exposures(0), QList<QByteArray>());
    // An angle delta of 120 is one notch of an ordinary wheel. sendEvent delivers synchronously,
    // so the event can live on the stack.
    QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(slider, &wheel);
    ASSERT_EQ(exposures(1).size(), 1);
    // Eight hex digits are the four bytes of the band number. The values behind it are left
    // unchecked here, so the test does not depend on how far one notch moves the slider.
    EXPECT_EQ(exposures(1).first().left(8), "01000000"); // band 1 (555 nm)
}

TEST_F(ExposurePage, ColumnWithoutAKnownWavelengthSendsNothing)
{
    // A three-band camera keeps the layout of the camera shown before: its
    // captions name wavelengths this camera does not have.
    page.updateExposureInfo("SKY00000011", 3, {450, 550, 650});
    EXPECT_EQ(page.column(2).caption->text(), "660nm");
    // Column 2 still says 660nm, which is not among 450, 550 and 650, so there is no band number
    // to send. It is released first: a frame from it would come ahead of the all-bands frame and
    // fail the checks below.
    release(page.column(2).gain);
    release(page.column(0).gain); // the all-bands column still works
    const QList<QByteArray> sent = exposures(1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().left(8), "00000000");
}

TEST_F(ExposurePage, OfflineCameraGetsNothingAndTheReadoutStillMoves)
{
    page.updateExposureInfo("SKY00000012", 6, kBands); // catalogued, not connected
    page.column(1).gain->setValue(33);
    release(page.column(1).gain);
    EXPECT_EQ(page.column(1).gainValue->text(), "3.3");
    // The frames read here are those of SKY00000011, so this checks that values meant for the
    // offline camera do not go to the connected one.
    EXPECT_EQ(exposures(0), QList<QByteArray>());
}

struct Layout
{
    int count;
    QList<int> bands;
    QStringList captions; // bands 1..5 and the sixth column; "" = hidden
};

TEST_F(ExposurePage, BandLayoutFollowsTheBandCount)
{
    // The rows run in order on one page, and the last relies on the layout left by the row before
    // it. With a count of 5 the fifth entry decides: 0 gives four bands plus "RGB", 840 gives five
    // bands and no sixth column. With 6 the sixth entry decides between "RGB" and a wavelength.
    const Layout table[] = {
        {4, {555, 660, 720, 840, 0, 0}, {"555nm", "660nm", "720nm", "840nm", "", ""}},
        {5, {555, 660, 720, 840, 0, 0}, {"555nm", "660nm", "720nm", "840nm", "", "RGB"}},
        {5, {450, 555, 660, 720, 840, 0}, {"450nm", "555nm", "660nm", "720nm", "840nm", ""}},
        {6, {555, 660, 720, 840, 0, 0}, {"555nm", "660nm", "720nm", "840nm", "0nm", "RGB"}},
        {6, {450, 555, 660, 720, 840, 900}, {"450nm", "555nm", "660nm", "720nm", "840nm", "900nm"}},
        {2, {1, 2}, {"450nm", "555nm", "660nm", "720nm", "840nm", "900nm"}}, // layout kept
    };
    for (const Layout& row : table) {
        page.updateExposureInfo("SKY00000011", row.count, row.bands);
        for (int i = 1; i <= 6; ++i) {
            SCOPED_TRACE(row.count * 10 + i);
            const QString want = row.captions[i - 1];
            EXPECT_EQ(page.column(i).box->isHidden(), want.isEmpty());
            if (!want.isEmpty())
                EXPECT_EQ(page.column(i).caption->text(), want);
        }
        EXPECT_FALSE(page.column(0).box->isHidden());
    }
}

TEST_F(ExposurePage, MonoAndColourVideoEnableTheirColumns)
{
    page.updateExposureInfo("SKY00000011", 5, {555, 660, 720, 840, 0, 0}); // four bands and "RGB"
    page.setEditEnabled(1);
    EXPECT_TRUE(page.column(0).box->isEnabled());
    EXPECT_TRUE(page.column(4).box->isEnabled());
    EXPECT_FALSE(page.column(6).box->isEnabled());
    page.setEditEnabled(0);
    EXPECT_FALSE(page.column(0).box->isEnabled());
    EXPECT_FALSE(page.column(4).box->isEnabled());
    EXPECT_TRUE(page.column(6).box->isEnabled());
    EXPECT_TRUE(page.column(5).box->isEnabled()) << "a hidden column keeps its state";
}

TEST_F(ExposurePage, AnotherCameraStartsFromTheDefaultsTheSameCameraKeepsItsValues)
{
    page.column(2).gain->setValue(70);
    page.updateExposureInfo("SKY00000011", 6, kBands);
    EXPECT_EQ(page.column(2).gain->value(), 70);
    page.updateExposureInfo("SKY00000012", 6, kBands);
    EXPECT_EQ(page.column(2).gain->value(), 40);
    EXPECT_EQ(page.column(2).time->value(), 150);
    EXPECT_EQ(page.serial(), "SKY00000012");
}

TEST(ExposureCaption, Wavelength)
{
    // The number must open the caption and be followed by lowercase "nm"; anything else gives 0,
    // the same result as a real "0nm".
    const std::pair<const char*, int> table[] = {{"660nm", 660}, {"RGB", 0}, {"0nm", 0}, {"nm", 0},
                                                 {"x5nm", 0}, {"840nm nm", 840}, {"840NM", 0}};
    for (const auto& [caption, want] : table)
        EXPECT_EQ(ExposureSetWidget::labelWavelength(caption), want) << caption;
}

} // namespace
