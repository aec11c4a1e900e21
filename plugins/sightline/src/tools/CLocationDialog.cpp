/*
 * Builds a small form whose spin boxes start from the member defaults and copies their values back
 * only when the OK button is pressed. Closing the window any other way leaves those defaults and
 * m_accepted false, so a caller has to check accepted() before it uses the values.
 */
#include "CLocationDialog.h"

#include <framekit/titleBar.h>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace sightline {

namespace {

// Longitude and latitude stay within ±180 and ±90: a place off the globe
// cannot be typed.
QDoubleSpinBox* spinBox(QWidget* parent, int decimals, double min, double max, double value)
{
    auto* box = new QDoubleSpinBox(parent);
    // The order matters: QDoubleSpinBox rounds its range and value to the decimals in force, two
    // by default, and clamps the value to the current range. With the default range up to 99.99, a
    // longitude of 115.25 set first would end as 99.99.
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(0.000001);
    box->setValue(value);
    return box;
}

} // namespace

CLocationDialog::CLocationDialog(QWidget* parent) : BaseDialog(parent)
{
    setObjectName(QStringLiteral("LocationDialog"));
    setWindowTitle(QStringLiteral("坐标定位"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    resize(334, 172);
    auto* label = new QLabel(QStringLiteral("经度  （度）："), this);
    auto* label_2 = new QLabel(QStringLiteral("纬度  （度）："), this);
    auto* label_3 = new QLabel(QStringLiteral("视距（公里）："), this);
    spb_Lon = spinBox(this, 8, -180.0, 180.0, m_lon);
    spb_Lon->setMinimumWidth(120);
    spb_Lat = spinBox(this, 8, -90.0, 90.0, m_lat);
    spb_Sight = spinBox(this, 5, 0.0, 2000.0, m_eye);
    bt_ok = new QPushButton(QStringLiteral("确定"), this);

    auto* form = new QGridLayout;
    QWidget* widgets[3][2] = {{label, spb_Lon}, {label_2, spb_Lat}, {label_3, spb_Sight}};
    for (int row = 0; row < 3; ++row) {
        form->addWidget(widgets[row][0], row, 0);
        form->addWidget(widgets[row][1], row, 1);
    }
    form->setColumnStretch(0, 1);
    form->setColumnStretch(1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(bt_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 3);
    layout->addLayout(buttons, 1);

    m_titleBar->setTitleContent(QStringLiteral("视点定位"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    // Uses the width set by resize() above, so it has to come after it.
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(bt_ok, &QPushButton::clicked, this, &CLocationDialog::sendParam);
}

void CLocationDialog::sendParam()
{
    m_lon = spb_Lon->value();
    m_lat = spb_Lat->value();
    m_eye = spb_Sight->value();
    // Set before close(), so the flag and the values are ready when exec() returns to the caller.
    m_accepted = true;
    close();
}

} // namespace sightline
