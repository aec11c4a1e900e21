#include "FindPointDialog.h"

#include <framekit/myMessageBox.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>

namespace {

// The number a field starts with, as the C library's atof reads it ("12abc"
// is 12); false when the field does not start with one.
bool leadingNumber(const QString& text, double& value)
{
    static const QRegularExpression number(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    const QRegularExpressionMatch m = number.match(text);
    bool ok = false;
    if (m.hasMatch())
        value = m.captured(0).trimmed().toDouble(&ok);
    return ok;
}

} // namespace

bool readPosition(const QString& longitudeText, const QString& latitudeText, double& longitude, double& latitude,
                  QString& error)
{
    double lon = 0, lat = 0;
    const bool lonOk = leadingNumber(longitudeText, lon);
    const bool latOk = leadingNumber(latitudeText, lat);
    if (!lonOk || !std::isfinite(lon) || lon < -180 || lon > 180) {
        error = QString::fromUtf8("经度须是 -180 到 180 之间的数");
        return false;
    }
    if (!latOk || !std::isfinite(lat) || lat < -90 || lat > 90) {
        error = QString::fromUtf8("纬度须是 -90 到 90 之间的数");
        return false;
    }
    longitude = lon;
    latitude = lat;
    return true;
}

find_airpoint_dlg::find_airpoint_dlg(QWidget* parent) : BaseWindow(parent)
{
    setObjectName("find_airpoint_dlg");
    resize(276, 228);
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout_2");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto row = [&](int r, const char* layoutName, const char* labelName, const char* text, const char* editName) {
        auto* line = new QHBoxLayout();
        line->setObjectName(layoutName);
        line->setSpacing(6);
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(labelName);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(editName);
        line->addWidget(label);
        line->addWidget(edit);
        grid->addLayout(line, r, 0);
        return edit;
    };
    lineEdit_longitude = row(0, "horizontalLayout", "label", "经度：", "lineEdit_longitude");
    lineEdit_latitude = row(1, "horizontalLayout_2", "label_2", "纬度：", "lineEdit_latitude");
    auto* buttons = new QGridLayout();
    buttons->setObjectName("gridLayout");
    buttons->setSpacing(6);
    auto button = [&](int column, const char* objectName, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(objectName);
        buttons->addWidget(b, 0, column);
        return b;
    };
    QPushButton* cancel = button(0, "pushButton_cancel", "取消");
    QPushButton* in = button(1, "pushButton_in", "导入");
    QPushButton* ok = button(2, "pushButton_ok", "导入完成");
    grid->addLayout(buttons, 2, 0);
    m_titleBar->setTitleContent(QString::fromUtf8("定位点"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(cancel, &QPushButton::clicked, this, &find_airpoint_dlg::SlotFind_PointClose);
    connect(ok, &QPushButton::clicked, this, &find_airpoint_dlg::SlotFind_PointOk);
    connect(in, &QPushButton::clicked, this, &find_airpoint_dlg::SlotFind_PointIn);
}

bool find_airpoint_dlg::read()
{
    QString error;
    if (readPosition(lineEdit_longitude->text(), lineEdit_latitude->text(), m_longitude, m_latitude, error))
        return true;
    myMessageBox::showMyMessageBox(this, QString::fromUtf8("定位点"), error, MsgWarning, MsgButtonOk, true);
    return false;
}

void find_airpoint_dlg::SlotFind_PointClose()
{
    emit SignalFind_pointClose();
}

void find_airpoint_dlg::SlotFind_PointOk()
{
    if (read())
        emit SignalFind_pointOk();
}

void find_airpoint_dlg::SlotFind_PointIn()
{
    if (!read())
        return;
    lineEdit_longitude->clear();
    lineEdit_latitude->clear();
    emit SignalFind_pointIn();
}
