/*
 * Drives the message box, the sliding switch and the date-time picker with simulated clicks, keys
 * and wheel turns, and checks what they show and report. A message box blocks in exec(), so its
 * answer has to come from inside that nested event loop, by a timer or by the screen clicker. The
 * switch and the picker report through signals, which spies count. The switch slides over time, so
 * its test lets the event loop run before it looks.
 */
#include "customcontrols.h"
#include "mymessagebox.h"
#include "screenboxes.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

// GoogleTest finds this by argument-dependent lookup, so it must stay in the global namespace,
// where QString lives; a failed comparison then prints readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {
// Runs exec() and clicks the named child once the box shows.
int execClicking(MyMessageBox& box, const char* child)
{
    // Queued before exec(), which does not return until the box closes. A missing child rejects
    // the box, so the test goes on instead of hanging.
    QTimer::singleShot(50, [&] {
        if (auto* b = box.findChild<QAbstractButton*>(child))
            b->click();
        else
            box.reject();
    });
    return box.exec();
}
} // namespace

TEST(MyMessageBox, ButtonsAndResults)
{
    struct Case { int type; bool cancel, ret, ok; };
    // Each row gives a box type and whether its cancel, return and OK buttons are offered; type
    // 10, for instance, has the return button alone. The box is never shown here, so isVisible()
    // would be false throughout, while isHidden() still tells which buttons were hidden on
    // purpose.
    for (const Case& c : {Case{0, true, false, true}, Case{1, false, false, true},
                          Case{10, false, true, false}, Case{7, true, true, true}}) {
        MyMessageBox box("t", "x", c.type);
        EXPECT_EQ(!box.findChild<QPushButton*>("pushButton_cancel")->isHidden(), c.cancel) << c.type;
        EXPECT_EQ(!box.findChild<QPushButton*>("pushButton_return")->isHidden(), c.ret) << c.type;
        EXPECT_EQ(!box.findChild<QPushButton*>("pushButton_OK")->isHidden(), c.ok) << c.type;
    }
    {
        MyMessageBox box(QStringLiteral("系统退出"), "quit?", 0);
        EXPECT_EQ(execClicking(box, "pushButton_OK"), 1);
    }
    for (const char* other : {"pushButton_cancel", "toolButton_2"}) {
        MyMessageBox box("t", "x", 0);
        EXPECT_EQ(execClicking(box, other), 0) << other;
    }
    {
        MyMessageBox box("t", "x", 10);
        EXPECT_EQ(execClicking(box, "pushButton_return"), 0);
    }
}

// The box shows and takes its answer from a click on the screen: the
// operator reads its title, its text and the buttons it offers.
TEST(MyMessageBox, ShownAndAnsweredOnTheScreen)
{
    struct Case { int type; const char* press; int answer; const char* buttons; };
    for (const Case& c : {Case{1, "确定", 1, "确定"}, Case{0, "确定", 1, "取消 确定"}, Case{0, "取消", 0, "取消 确定"}}) {
        QString buttons;
        // Made anew for each case, so titledTexts() below holds this case's box alone.
        screenboxes::Clicker boxes;
        // Called while exec() runs; the returned number is the position of the button to press.
        // With "取消 确定" on offer, "确定" gives 1 and "取消" gives 0. In the type 1 box "确定" stands at 0
        // and the answer is still 1, so the result follows the button and not its place.
        boxes.answerBy([&](const QString&, const QString&) {
            int press = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == "MyMessageBox") {
                    QStringList names;
                    for (QPushButton* b : screenboxes::buttonsOf(w))
                        names << b->text();
                    buttons = names.join(' ');
                    // indexOf() gives -1 for a missing name; max() turns that into the first
                    // button so that the box still closes, and the check of the button names
                    // reports the difference.
                    press = std::max(0, int(names.indexOf(QString::fromUtf8(c.press))));
                }
            return press;
        });
        MyMessageBox box(QStringLiteral("提示"), QStringLiteral("初始化失败！"), c.type);
        EXPECT_EQ(box.exec(), c.answer) << c.type << " " << c.press;
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(boxes.titledTexts(), QStringList{QStringLiteral("提示|初始化失败！")});
        EXPECT_EQ(buttons, QString::fromUtf8(c.buttons)) << c.type;
    }
}

TEST(CustomButton, SlidesOnLeftClickAndReportsOnArrival)
{
    QWidget host;
    CustomButton sw(&host, 50, 25, QStringLiteral("开"), QStringLiteral("关"));
    host.show();
    QSignalSpy spy(&sw, &CustomButton::signalStateChanged);
    QTest::mouseClick(&sw, Qt::RightButton);
    // The signal comes only at the end of a slide, so a count taken at once would prove nothing.
    suitetest::spin(300);
    EXPECT_EQ(spy.count(), 0) << "a right click does nothing";

    QTest::mouseClick(&sw, Qt::LeftButton);
    suitetest::spin(30);
    QTest::mouseClick(&sw, Qt::LeftButton); // a second press mid-slide does not reverse it
    ASSERT_TRUE(suitetest::waitUntil([&] { return spy.count() == 1; }, 2000));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(sw.state(), 1);
    // The "on" end is at 25, half of the 50-wide switch; the "off" end is at 0.
    EXPECT_EQ(sw.knob()->x(), 25);
    EXPECT_EQ(sw.knob()->text(), QStringLiteral("开"));
    // Leaves time for a second signal, should the press made during the slide have queued another
    // one.
    suitetest::spin(200);
    EXPECT_EQ(spy.count(), 1) << "one signal per slide";

    sw.setState(1);
    EXPECT_EQ(spy.count(), 1) << "same state: no signal";
    // Unlike a click, setState() has moved the knob and sent its signal by the time it returns, so
    // no waiting is needed.
    sw.setState(0);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(sw.knob()->x(), 0);
    EXPECT_EQ(sw.knob()->text(), QStringLiteral("关"));

    CustomButton vertical(&host, 25, 50, "on", "off");
    QSignalSpy vspy(&vertical, &CustomButton::signalStateChanged);
    vertical.setState(1);
    EXPECT_EQ(vspy.count(), 0) << "setState leaves a vertical switch alone";
}

TEST(DateTimePicker, ComposesTextsAndRebuildsDays)
{
    CustomDateTimeEdit edit;
    // The 31st is chosen because moving to February makes 2024-02-31, which does not exist even in
    // a leap year. The picker then sends an empty text, and the edit must not take it as a value.
    edit.setDateTime(QDateTime(QDate(2024, 1, 31), QTime(10, 20)));
    edit.show();
    QTest::mouseClick(&edit, Qt::LeftButton);
    ASSERT_TRUE(edit.picker());
    DateTimePicker* picker = edit.picker();
    EXPECT_EQ(picker->dateTimeText(), "2024-01-31 10:20:00");

    QSignalSpy spy(picker, &DateTimePicker::signalDateTimeSelected);
    auto* months = picker->findChild<QListView*>("listView_2");
    ASSERT_TRUE(months);
    // Rows count from 0, so row 1 is the second month.
    picker->slotOnMonthClicked(months->model()->index(1, 0)); // February
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString()) << "no 31 February";
    EXPECT_EQ(edit.dateTime(), QDateTime(QDate(2024, 1, 31), QTime(10, 20))) << "the edit keeps its value";

    // Arrow keys, page keys and the wheel step a date-time edit; this one
    // changes only through its picker.
    edit.setFocus();
    // A stock edit steps its current section; with the day current, a Down key that got through
    // would turn the 31st into the 30th.
    edit.setCurrentSection(QDateTimeEdit::DaySection);
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown})
        QTest::keyClick(&edit, key);
    // An angle delta of 120 is one notch of an ordinary mouse wheel.
    QWheelEvent wheel(QPointF(5, 5), edit.mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&edit, &wheel);
    EXPECT_EQ(edit.dateTime(), QDateTime(QDate(2024, 1, 31), QTime(10, 20))) << "no stepping";
    QTest::mouseClick(&edit, Qt::LeftButton);
    EXPECT_EQ(edit.picker(), nullptr) << "a second press closes it";

    // The picker follows the display format: with no date part in "hh:mm", listView is hidden and
    // listView_4 stays.
    CustomDateTimeEdit timeOnly;
    timeOnly.setDisplayFormat("hh:mm");
    timeOnly.show();
    QTest::mouseClick(&timeOnly, Qt::LeftButton);
    ASSERT_TRUE(timeOnly.picker());
    EXPECT_TRUE(timeOnly.picker()->findChild<QListView*>("listView")->isHidden());
    EXPECT_FALSE(timeOnly.picker()->findChild<QListView*>("listView_4")->isHidden());
}
