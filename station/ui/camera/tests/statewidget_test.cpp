// The camera list's texts from reports, and the refusals a duty officer meets
// on the list and the configuration page.
#include "cameraconfigurewidget.h"
#include "screenboxes.h"
#include "statewidget.h"

#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

// googletest finds PrintTo by the namespace of its argument, so the overload has to sit in Qt's
// namespace, if Qt was built with one. With it, failed comparisons print the string as readable
// text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

TEST(CameraList, TemperatureTexts)
{
    // Temperatures arrive in hundredths of a degree and trailing zeros are dropped: 2550 becomes
    // 25.5 and 2000 becomes 20.
    const struct { int tem; const char* text; } cases[] = {
        {2534, "25.34℃"}, {2550, "25.5℃"}, {3125, "31.25℃"}, {2000, "20℃"}, {-150, "-1.5℃"}};
    for (const auto& c : cases)
        EXPECT_EQ(stateWidget::temperatureText(c.tem), QString::fromUtf8(c.text)) << c.tem;
}

TEST(CameraList, StorageTextsAndLowMark)
{
    // Both sizes are divided by 1024 for the text, so 12800 of 30433 reads 12.50G of 29.72G. The
    // mark is set below a tenth of the total: 2048 is under 3072, while 3072 itself is not.
    const struct { double left, total; const char* text; bool low; } cases[] = {
        {2048, 30720, "2.00G/\n30.00G", true},
        {4096, 30720, "4.00G/\n30.00G", false},
        {3072, 30720, "3.00G/\n30.00G", false}, // exactly a tenth is not low
        {0, 0, "0.00G/\n0.00G", false},        // no total never counts as low
        {12800, 30433, "12.50G/\n29.72G", false}};
    for (const auto& c : cases) {
        // Starting from the opposite of the expected value makes the check fail if storageText
        // leaves the flag unwritten.
        bool low = !c.low;
        EXPECT_EQ(stateWidget::storageText(c.left, c.total, &low), QString::fromUtf8(c.text)) << c.left;
        EXPECT_EQ(low, c.low) << c.left << "/" << c.total;
    }
}

TEST(CameraList, PositionTexts)
{
    // Longitude comes first. One unusable coordinate, be it a zero longitude or text that is not a
    // number, replaces the whole position with "--".
    EXPECT_EQ(stateWidget::positionText(113.5, 22.3), QString::fromUtf8("113.5°E\n22.3°N"));
    EXPECT_EQ(stateWidget::positionText(0, 22.3), "--");
    EXPECT_EQ(stateWidget::positionText("116.4", "x"), "--");
}

TEST(CameraPages, DutyOfficerIsRefusedAndNothingChanges)
{
    // The clicker must exist before the first click, since click() runs the handler at once and
    // the refusal box comes up inside it.
    screenboxes::Clicker boxes; // each refusal shows "确定" alone
    stateWidget list(1, nullptr);
    list.addButton()->click();
    EXPECT_EQ(list.table()->rowCount(), 1);

    cameraConfigureWidget page(1);
    page.toolButton_keep->click();
    page.toolButton_cardclear->click();
    page.toolButton_configureall->click();
    page.toolButton_cardclear_all->click();
    EXPECT_TRUE(page.configMap().isEmpty());
    // The texts are in the order of the five clicks, each as title and message joined by a bar, so
    // a missing or additional box fails the comparison too.
    EXPECT_EQ(boxes.titledTexts(), QStringList({QString::fromUtf8("添加终端|值班员无权限进行终端添加操作"),
                                  QString::fromUtf8("相机配置|值班员无权限进行配置应用操作"),
                                  QString::fromUtf8("相机配置|值班员无权限进行格式化存储卡操作"),
                                  QString::fromUtf8("相机配置|值班员无权限进行同步配置操作"),
                                  QString::fromUtf8("相机配置|值班员无权限进行格式全部终端操作")}));
}
