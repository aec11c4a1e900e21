// Checks the test plumbing itself: GUI tests get a working X display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

TEST(TestPlumbing, GuiTestsGetAnXDisplay)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget w;
    w.resize(64, 48);
    w.setStyleSheet("background: rgb(10, 200, 30)");
    w.show();
    QApplication::processEvents();
    QImage img = w.grab().toImage();
    ASSERT_EQ(img.width(), 64);
    EXPECT_EQ(QColor(img.pixel(32, 24)), QColor(10, 200, 30));
}
