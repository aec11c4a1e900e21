// The batch model dialog: model file (browsed or one of four stock trees),
// geometry to draw (2 line, 3 ring, 4 polygon), placement (1 interval,
// 2 random, 3 centre, 4 vertex), density and scale. The batch model tool
// reads the public values; sendFinish() says the operator is done ("确定",
// Escape or closing the window, once each).
#pragma once

#include <framekit/BaseDialog.h>

class QDoubleSpinBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace sketchpad {

class addModelDlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit addModelDlg(QWidget* parent = nullptr);

    QString pathModel;
    int geomeWay = 2;
    int placeWay = 1;
    float density = 3000.0f;
    float scale = 1.0f;

    QLineEdit* lineEdit = nullptr;
    QPushButton* viewFileBtn = nullptr;
    QListWidget* listWidget = nullptr;
    QRadioButton *radioLineButton = nullptr, *radioRingButton = nullptr, *radioPlolygonButton = nullptr;
    QRadioButton *radioIntervalButton = nullptr, *radioRandomButton = nullptr, *radioCenterButton = nullptr,
                 *radioVertexButton = nullptr;
    QDoubleSpinBox* doubleSpinBox = nullptr;
    QDoubleSpinBox* doubleScaleSpinBox = nullptr;
    QPushButton* pushOkButton = nullptr;

signals:
    void sendFinish();

public slots:
    void closeEvent(QCloseEvent* event) override;
    QString setPathModel();
    QString setPathModel(QListWidgetItem* item);
    void setGeomeWay();
    void setDensity(double value);
    void setScale(double value);
    void sendFinishSlot();
};

// The stock models both model dialogs list.
QStringList stockModels();
// Asks for a model file; on a choice remembers its folder in the engine
// context and returns it; "" (nothing remembered) when cancelled.
QString browseModelFile();

// A grid layout with the forms' spacing and margins, named `name`.
QGridLayout* modelFormGrid(QWidget* parent, const char* name);
// The first two boxes of both model dialogs, in rows 0 and 1 of `main`:
// "选择模型" (a path box and "浏览") and "模型列表".
void addModelFileAndList(QWidget* dialog, QGridLayout* main, const char* fileGrid, const char* listGrid,
                         QLineEdit** path, QPushButton** browse, QListWidget** list);

} // namespace sketchpad
