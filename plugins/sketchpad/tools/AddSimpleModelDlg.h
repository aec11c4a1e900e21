// The single model dialog: model file (browsed or one of four stock
// trees), orientation (heading, pitch, roll in degrees, 0..360) and scale
// along the model's three axes (1..20). sendAdjust() follows every change
// of orientation or scale (the values are stored first); sendFinish() says
// the operator is done ("确定", Escape or closing the window).
#pragma once

#include <framekit/BaseDialog.h>

class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace sketchpad {

class addSimpleModelDlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit addSimpleModelDlg(QWidget* parent = nullptr);

    QString pathModel;
    float xOrient = 0, yOrient = 0, zOrient = 0;
    float xScale = 1, yScale = 1, zScale = 1;

    QLineEdit* lineEdit = nullptr;
    QPushButton* viewFileBtn = nullptr;
    QListWidget* listWidget = nullptr;
    QDoubleSpinBox *doubleSpinBoxXOrient = nullptr, *doubleSpinBoxYOrient = nullptr, *doubleSpinBoxZOrient = nullptr;
    QDoubleSpinBox *doubleSpinBoxXScale = nullptr, *doubleSpinBoxYScale = nullptr, *doubleSpinBoxZScale = nullptr;
    QPushButton* pushOkButton = nullptr;

signals:
    void sendFinish();
    void sendAdjust();

public slots:
    void setOrient(double);
    void setScale(double);
    void adjustModel(double);
    QString setPathModel();
    QString setPathModel(QListWidgetItem* item);
    void sendFinishSlot();
};

} // namespace sketchpad
