// The frameless bases and their title bars: flags, look, room for the title
// bar, maximise and restore, dragging, button sets and the rolling title.
#include <framekit/BaseDialog.h>
#include <framekit/BaseWindow.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Searches the bar's children by object name. An unknown name gives null, and the callers
// dereference the result unchecked, so the strings must match the object names set on the bar.
QPushButton* button(titleBar* bar, const char* name)
{
    return bar->findChild<QPushButton*>(name);
}

// Asks isHidden() rather than isVisible(), because a child of a parent that was never shown is not
// visible even when nothing has hidden it. Names come out in the fixed order below, so expected
// lists must follow it.
QStringList shownButtons(titleBar* bar)
{
    QStringList shown;
    for (const char* name : {"ButtonMin", "ButtonRestore", "ButtonMax", "ButtonClose"})
        if (!button(bar, name)->isHidden())
            shown << name;
    return shown;
}

QString titleText(titleBar* bar)
{
    return bar->findChild<QLabel*>("TitleContent")->text();
}

// A dialog built the way every plug-in dialog is: a 200 x 100 form.
template <class Frame>
void buildLikeAPlugin(Frame& frame)
{
    // Passing the frame installs the layout on it, which updateLayout() depends on: a frame
    // without a layout is left unchanged.
    QVBoxLayout* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(9, 9, 9, 9);
    layout->addWidget(new QLabel("form"));
    frame.resize(200, 100);
    frame.m_titleBar->setTitleContent("标题", 10);
    frame.m_titleBar->setButtonType(TitleCloseOnly);
    // Comes after resize(), so the width handed over is 200.
    frame.m_titleBar->setTitleWidth(frame.width());
}

} // namespace

TEST(Frames, AreFramelessTranslucentAndStayOnTop)
{
    BaseDialog dialog;
    BaseWindow window;
    // The casts give the braced list a single element type, which it cannot deduce from two
    // different classes.
    for (QWidget* w : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&window)}) {
        // Qt makes a parentless widget a window itself; the rest are the frame's.
        EXPECT_EQ(int(w->windowFlags() & ~Qt::WindowType_Mask), 0x44800);
        EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
        // Qt keeps the opacity in 255 steps, so 0.9 reads back as 229 / 255, about 0.898, and an
        // exact comparison would fail.
        EXPECT_NEAR(w->windowOpacity(), 0.9, 0.01);
    }
    EXPECT_TRUE(dialog.styleSheet().contains("QPushButton::disable{background: gray;color: white;}"));
    // Counting closing braces counts the style rules; the dialog's sheet has one more than the
    // window's.
    EXPECT_EQ(dialog.styleSheet().count('}'), 35);
    EXPECT_EQ(window.styleSheet().count('}'), 34);
    EXPECT_FALSE(window.styleSheet().contains("QScrollBar"));
    EXPECT_EQ(dialog.m_titleBar->parent(), &dialog);
    EXPECT_EQ(dialog.m_titleBar->pos(), QPoint(0, 0));
    EXPECT_EQ(dialog.m_titleBar->height(), 30);
    EXPECT_EQ(shownButtons(dialog.m_titleBar).size(), 4); // until a button set is chosen
    EXPECT_EQ(titleText(dialog.m_titleBar), "");
}

TEST(Frames, UpdateLayoutMakesRoomForTheTitleBar)
{
    BaseDialog dialog;
    buildLikeAPlugin(dialog);
    dialog.updateLayout();
    EXPECT_EQ(dialog.size(), QSize(200, 130));
    EXPECT_EQ(dialog.layout()->contentsMargins().top(), 39);
    // Calls add up: each one puts another 30, the bar's height, on both the frame height and the
    // top margin. From 100 and 9 the first gives 130 and 39, the second 160 and 69, so a frame
    // wanting room for one bar calls it once.
    dialog.updateLayout();
    EXPECT_EQ(dialog.size(), QSize(200, 160));
    EXPECT_EQ(dialog.layout()->contentsMargins().top(), 69);

    BaseWindow bare; // no layout: nothing to move
    bare.resize(100, 50);
    bare.updateLayout();
    EXPECT_EQ(bare.size(), QSize(100, 50));
}

TEST(Frames, PaintTheGradientWithSquareOrRoundedCorners)
{
    BaseDialog dialog;
    BaseWindow window;
    for (QWidget* w : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&window)})
        w->resize(240, 240);
    // grab() renders the widget into a pixmap without showing it, so the pixels hold the frame's
    // own painting and not the desktop behind a translucent window.
    const QImage d = dialog.grab().toImage();
    const QImage w = window.grab().toImage();
    EXPECT_EQ(d.pixelColor(0, 0), QColor(0, 82, 155));
    EXPECT_EQ(d.pixelColor(239, 239), QColor(0, 31, 58)); // beyond the end point
    EXPECT_EQ(w.pixelColor(0, 0).alpha(), 0);              // rounded off
    EXPECT_EQ(w.pixelColor(10, 10).alpha(), 255);
}

TEST(Frames, MaximiseThenRestoreBringsBackTheGeometry)
{
    BaseWindow window;
    window.m_titleBar->setButtonType(TitleMinMaxClose);
    window.setGeometry(50, 60, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Read back after exposure rather than taken from setGeometry(), so restore is compared with
    // the geometry the window really got.
    const QRect before = window.geometry();
    QTest::mouseClick(button(window.m_titleBar, "ButtonMax"), Qt::LeftButton);
    // Maximised means three pixels past the available area on every side, so the window is six
    // wider and six taller than that area.
    EXPECT_EQ(window.geometry(), QGuiApplication::primaryScreen()->availableGeometry().adjusted(-3, -3, 3, 3));
    EXPECT_EQ(shownButtons(window.m_titleBar), QStringList({"ButtonMin", "ButtonRestore", "ButtonClose"}));
    QTest::mouseClick(button(window.m_titleBar, "ButtonRestore"), Qt::LeftButton);
    EXPECT_EQ(window.geometry(), before);
    EXPECT_EQ(shownButtons(window.m_titleBar), QStringList({"ButtonMin", "ButtonMax", "ButtonClose"}));
}

TEST(Frames, TheCloseButtonEndsAModalRun)
{
    BaseDialog dialog;
    // Queued before exec(), which blocks; the timer then fires inside the dialog's own event loop.
    // Without this click exec() would not return.
    QTimer::singleShot(50, [&] { QTest::mouseClick(button(dialog.m_titleBar, "ButtonClose"), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(TitleBar, ButtonSetsOnlyEverHide)
{
    struct Case
    {
        std::vector<ButtonType> calls;
        QStringList shown;
    };
    // Choosing a set hides buttons and brings none back, so TitleMinMaxClose after TitleCloseOnly
    // still shows just the close button. A value outside the sets, such as 7, hides nothing and
    // leaves all four.
    const Case cases[] = {
        {{TitleMinClose}, {"ButtonMin", "ButtonClose"}},
        {{TitleMinMaxClose}, {"ButtonMin", "ButtonMax", "ButtonClose"}},
        {{TitleCloseOnly}, {"ButtonClose"}},
        {{TitleCloseOnly, TitleMinMaxClose}, {"ButtonClose"}},
        {{ButtonType(7)}, {"ButtonMin", "ButtonRestore", "ButtonMax", "ButtonClose"}},
    };
    for (const Case& c : cases) {
        QWidget parent;
        // A fresh bar for each row, since buttons hidden by one row would stay hidden in the next.
        titleBar bar(&parent);
        for (ButtonType t : c.calls)
            bar.setButtonType(t);
        EXPECT_EQ(shownButtons(&bar), c.shown) << c.calls.size();
    }
}

TEST(TitleBar, TitleGetsTwoBlanksAndItsPointSize)
{
    QWidget parent;
    titleBar bar(&parent);
    bar.setTitleContent("添加书签", 10);
    EXPECT_EQ(titleText(&bar), "添加书签  ");
    // The getter returns the padded text too, so code comparing titles must allow for the two
    // blanks.
    EXPECT_EQ(bar.titleContent(), "添加书签  ");
    EXPECT_EQ(button(&bar, "ButtonClose")->toolTip(), "关闭");
    EXPECT_EQ(button(&bar, "ButtonClose")->size(), QSize(27, 27));
}

TEST(TitleBar, RollingTitlesShareOneCounterPerClass)
{
    QWidget parent;
    titleBar a(&parent), b(&parent);
    a.setTitleContent("abc", 10); // "abc  ": five characters
    b.setTitleContent("xyz", 10);
    auto roll = [](titleBar& bar) {
        // Runs the slot by name through the meta-object, so the title advances one step per call
        // without waiting for a timer.
        QMetaObject::invokeMethod(&bar, "onRollTitle");
        return titleText(&bar);
    };
    // Find the start of a round, then walk it.
    while (roll(a) != "abc  ") {
    }
    // Each roll shows the title from the counter's offset and then advances it. Five characters
    // make a round of six steps, offsets 0 to 5, the last one empty. The loop above stopped at
    // offset 0, so this is offset 1; b then takes offset 2 and a continues at 3.
    EXPECT_EQ(roll(a), "bc  ");
    EXPECT_EQ(roll(b), "z  "); // the same counter moved on
    EXPECT_EQ(roll(a), "  ");
    EXPECT_EQ(roll(a), " ");
    EXPECT_EQ(roll(a), "");
    EXPECT_EQ(roll(a), "abc  ");

    mianwindowTitleBar main(&parent); // its own counter
    main.setTitleContent("m", 10);
    const QString first = roll(main);
    // Still offset 1 after main has rolled once; with a shared counter this would have been a
    // later offset.
    EXPECT_EQ(roll(a), "bc  ");
    // The starting offset of main's counter is not assumed, so the test asks only that the text
    // changes.
    EXPECT_NE(roll(main), first);
}

TEST(TitleBar, DraggingMovesTheWindowUnlessMaximised)
{
    for (ButtonType type : {TitleCloseOnly, TitleMinMaxClose}) {
        BaseWindow window;
        window.m_titleBar->setButtonType(type);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (type == TitleMinMaxClose)
            QTest::mouseClick(button(window.m_titleBar, "ButtonMax"), Qt::LeftButton);
        // Taken after the maximise click, so the move caused by maximising is not counted as
        // dragging.
        const QPoint start = window.pos();
        QTest::mousePress(window.m_titleBar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
        // Built by hand so that the event carries the left button as held. From (60, 10) to (80,
        // 25) in the bar is a drag of (20, 15), the distance an unmaximised window must follow.
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 25), window.m_titleBar->mapToGlobal(QPoint(80, 25)),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.m_titleBar, &move);
        QTest::mouseRelease(window.m_titleBar, Qt::LeftButton, Qt::NoModifier, QPoint(80, 25));
        const QPoint moved = window.pos() - start;
        if (type == TitleCloseOnly)
            EXPECT_EQ(moved, QPoint(20, 15));
        else
            EXPECT_EQ(moved, QPoint(0, 0));
    }
}

TEST(TitleBar, DoubleClickTogglesOnlyTheFullButtonSet)
{
    QWidget parent;
    titleBar bar(&parent);
    int max = 0, restore = 0;
    QObject::connect(&bar, &titleBar::signalButtonMaxClicked, [&] { ++max; });
    QObject::connect(&bar, &titleBar::signalButtonRestoreClicked, [&] { ++restore; });
    bar.setButtonType(TitleCloseOnly);
    QTest::mouseDClick(&bar, Qt::LeftButton);
    EXPECT_EQ(max + restore, 0);
    // The minimise and maximise buttons stay hidden from the earlier set, yet double clicks now
    // work: they depend on the set chosen last, not on which buttons show.
    bar.setButtonType(TitleMinMaxClose);
    QTest::mouseDClick(&bar, Qt::LeftButton);
    // The bar itself remembers which signal is due: the first double click asks for maximise and
    // this one for restore, though no window is connected to act on either.
    QTest::mouseDClick(&bar, Qt::LeftButton);
    EXPECT_EQ(max, 1);
    EXPECT_EQ(restore, 1);
}

TEST(TitleBar, FollowsTheWindowWidthAtEveryRepaint)
{
    QWidget window;
    window.resize(300, 100);
    titleBar bar(&window);
    bar.setWindowBorderWidth(4);
    window.show();
    // repaint() does nothing on a widget that is not visible, so the window has to be up first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bar.repaint();
    EXPECT_EQ(bar.width(), 296);
    window.resize(500, 100);
    // The bar's width is the window's less the border given: 300 - 4 = 296, then 500 - 4 = 496
    // once the repaint has run.
    bar.repaint();
    EXPECT_EQ(bar.width(), 496);
}
