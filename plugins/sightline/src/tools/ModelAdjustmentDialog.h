// The controls of 模型调整: height and heading sliders, four move buttons,
// size sliders (a position v in -9..9 is the factor 1 + v/10 below 0, v + 1
// from 0 up), save and cancel. The controls only send texts.
#pragma once

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;
class QSlider;

namespace sightline {

// The factor of a size slider position and its text ('g', 6 digits).
double sliderFactor(int position);
QString factorText(int position);

class ModelAdjustmentDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit ModelAdjustmentDialog(QWidget* parent = nullptr);

    QSlider *verticalSlider, *orientationSlider, *lengthSlider, *widthSlider, *heightSlider, *overallSlider;
    QLineEdit *verticalLE, *orientationLE, *lengthLE, *widthLE, *heightLE, *overallLE;
    QPushButton *frontBtn, *backBtn, *rightBtn, *leftBtn, *saveBtn, *cancelBtn;

public slots:
    void slotSetverticalLEValue(int v);
    void slotSetOrientationLEValue(int v);
    void slotSetLengthLEValue(int v);
    void slotSetWidthLEValue(int v);
    void slotSetHeightValue(int v);
    void slotSetOverallValue(int v);
    void slotSetVerticalSliderValue(QString text);
};

} // namespace sightline
