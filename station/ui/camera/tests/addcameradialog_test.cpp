// The add/edit dialog's input rules and the served region.
#include "addcameradialog.h"

#include <QLineEdit>
#include <QValidator>
#include <gtest/gtest.h>

namespace {
// Asks the validator directly, so no typing or focus is needed. The field must have a validator,
// as the pointer is not checked.
QValidator::State check(QLineEdit* field, QString text)
{
    int pos = 0;
    return field->validator()->validate(text, pos);
}
} // namespace

TEST(AddCameraDialog, InputRules)
{
    addCameraDialog dialog(0, nullptr);
    // The limits count with their fraction: 180 is accepted and 180.5 is not. Six decimals pass
    // and a seventh is refused. Intermediate marks text that more typing can complete, such as
    // "113." or a lone "-".
    const struct { QLineEdit* field; const char* text; QValidator::State state; } cases[] = {
        {dialog.lineEdit_5, "87.6", QValidator::Acceptable},
        {dialog.lineEdit_5, "180", QValidator::Acceptable},
        {dialog.lineEdit_5, "-179.123456", QValidator::Acceptable},
        {dialog.lineEdit_5, "07.5", QValidator::Acceptable},
        {dialog.lineEdit_5, "181", QValidator::Invalid},
        {dialog.lineEdit_5, "180.5", QValidator::Invalid},
        {dialog.lineEdit_5, "116.1234567", QValidator::Invalid},
        {dialog.lineEdit_5, "113.", QValidator::Intermediate},
        {dialog.lineEdit_6, "90", QValidator::Acceptable},
        {dialog.lineEdit_6, "39.9", QValidator::Acceptable},
        {dialog.lineEdit_6, "91", QValidator::Invalid},
        {dialog.lineEdit_6, "90.5", QValidator::Invalid},
        {dialog.lineEdit_6, "-", QValidator::Intermediate},
        {dialog.lineEdit_2, "010.001.000.001", QValidator::Acceptable},
        {dialog.lineEdit_2, "192.168.1.256", QValidator::Invalid},
        {dialog.lineEdit_2, "192.168.", QValidator::Intermediate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.field, c.text), c.state) << c.field->objectName().toStdString() << " " << c.text;
}

TEST(AddCameraDialog, ServedRegionIncludesItsBounds)
{
    // Two cases sit exactly on opposite corners and must count as inside; 72.003 lies 0.001 below
    // the lower longitude and 55.83 just above the upper latitude 55.8271.
    const struct { double lon, lat; bool inside; } cases[] = {
        {116.4, 39.9, true}, {72.004, 0.8293, true}, {137.8347, 55.8271, true},
        {72.003, 39.9, false}, {116.4, 55.83, false}, {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(addCameraDialog::insideChina(c.lon, c.lat), c.inside) << c.lon << "," << c.lat;
}

TEST(AddCameraDialog, DutyOfficerSeesDisabledFieldsAndPositionReportsOfItsCameraOnly)
{
    addCameraDialog dialog(1, nullptr);
    // Port 70000 is beyond the valid range on purpose: the last check expects clientInfo() to
    // report it as 65535.
    dialog.setCameraInfo({{"sn", "SKY1"}, {"ip", "127.0.0.1"}, {"lon", 0.0}, {"lat", 0.0}, {"port", 70000}});
    for (QLineEdit* e : {dialog.lineEdit_2, dialog.lineEdit_4, dialog.lineEdit_5, dialog.lineEdit_6, dialog.lineEdit_7})
        EXPECT_FALSE(e->isEnabled());
    EXPECT_EQ(dialog.lineEdit_5->text(), "0");
    // This report carries another serial number than the dialog's camera, so the longitude must
    // stay "0". The same position sent for SKY1 is then taken over.
    dialog.updateLonLat({{"sn", "SKY2"}, {"lon", 116.3}, {"lat", 39.9}});
    EXPECT_EQ(dialog.lineEdit_5->text(), "0");
    dialog.updateLonLat({{"sn", "SKY1"}, {"lon", 116.3}, {"lat", 39.9}});
    EXPECT_EQ(dialog.lineEdit_5->text(), "116.3");
    EXPECT_EQ(dialog.lineEdit_6->text(), "39.9");
    EXPECT_EQ(dialog.clientInfo().value("cmd").toInt(), 65535);
}
