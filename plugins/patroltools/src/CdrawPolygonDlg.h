// The polygon style dialog: name, fill and border colour, border width,
// opacity, level (high-consequence areas only) and attribute of a special
// polygon (table code 4) or special area (17), new or edited; the attribute
// is offered from the history file (AttriHistory.h). It stores nothing: OK
// ends with SignalOK() once the dialog has a kind (LoadAttriList with 4 or
// 17), after which the opener reads lineEditTitle's text and the members.
#pragma once

#include "AttriHistory.h"

#include <framekit/BaseWindow.h>

#include <QColor>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Special_Area;
class Special_Polygon;

class CdrawPolygonDlg : public BaseWindow
{
    Q_OBJECT
public:
    explicit CdrawPolygonDlg(QWidget* parent);
    ~CdrawPolygonDlg() override;

    // 4: "添加高后果区", kind 0; 17: "添加特殊面", level row hidden, kind 1;
    // other types: nothing.
    void LoadAttriList(int type);
    void SetEditNode(const Special_Polygon& polygon);
    void SetEditNode(const Special_Area& area);

    QColor m_borderColor{255, 255, 255};
    QColor m_fillColor{255, 255, 0};
    int m_borderWidth = 3;
    float m_opacity = 0.6f;
    int m_level = 1;
    QString m_attri;
    int m_kind = -1;  // -1 none, 0 special polygon, 1 special area
    attrihistory::Sections m_attris;

    QLineEdit* lineEditTitle = nullptr;
    QLabel* labelFillColor = nullptr;
    QLabel* labelBorderColor = nullptr;
    QPushButton* pushButtonFillColorDlg = nullptr;
    QPushButton* pushButtonBorderColorDlg = nullptr;
    QSpinBox* spinBoxBorderWidth = nullptr;
    QDoubleSpinBox* doubleSpinBox = nullptr;
    QLabel* label_level = nullptr;
    QSpinBox* spinBox_level = nullptr;
    QComboBox* comboBox_attri = nullptr;
    QPushButton* pushButtonOK = nullptr;
    QPushButton* pushButtonCancel = nullptr;

signals:
    void SignalClose();
    void SignalOK();

public slots:
    void closeEvent(QCloseEvent* event) override;
    void SlotBorderColor();
    void SlotBorderWidth(int width);
    void SlotFillColor();
    void SlotOpacity(double opacity);
    void SlotClose();
    void SlotOK();
    void SlotLevel(int level);
    void SlotAttri(QString text);

private:
    void fillFrom(const Special_Area& area);
};
