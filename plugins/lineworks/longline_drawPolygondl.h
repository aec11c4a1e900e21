// The area style window: name, fill and border colour, border width, fill
// opacity, level (high-consequence areas, table code 4) and a free
// attribute text, whose earlier values the combo box offers from
// "record.txt" in the current folder. OK emits SignalLongOK and the caller
// reads the public members; any close emits SignalLongClose. It touches no
// database and no scene.
#pragma once

#include <framekit/BaseWindow.h>

#include <QColor>

class QCloseEvent;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Special_Polygon;

class longline_drawPolygondl : public BaseWindow
{
    Q_OBJECT
public:
    explicit longline_drawPolygondl(QWidget* parent = nullptr);
    ~longline_drawPolygondl() override;

    // A new area of table code 4 or 17 (others: nothing): title, level box,
    // and the attribute choices from "record.txt".
    void InitAddMode(int code);
    // Shows an existing area's values (after InitAddMode).
    void InitEditMode(const Special_Polygon& area);

    // The widgets (the form "longline_dlg").
    QLineEdit* lineEdittitle;
    QLabel* labelFillColor;
    QLabel* labelBordColor;
    QPushButton* pushButtonFillColorDialog_2;
    QPushButton* pushButtonBordColorDlg;
    QSpinBox* spinBox;
    QDoubleSpinBox* doubleSpinBox;
    QLabel* label_6;
    QSpinBox* spinbox_level;
    QComboBox* comboBox_attri;
    QPushButton* pushButton_cancel;
    QPushButton* pushButton_OK;

    QColor m_borderColor = QColor(255, 255, 255);
    QColor m_fillColor = QColor(255, 255, 0);
    int m_borderWidth = 3;
    float m_fillOpacity = 0.6f;
    int m_areaLevel = 1;
    QString m_attri;
    int m_listMode = -1;  // -1 none, 0 high-consequence areas, 1 special areas
    QStringList m_polygonNames;
    QStringList m_areaNames;
    QStringList m_pointNames;

    // The attribute list file, relative to the current folder.
    static QString recordFile() { return QStringLiteral("record.txt"); }

signals:
    void SignalLongClose();
    void SignalLongOK();

public slots:
    void closeEvent(QCloseEvent* event) override;
    void SlotBorderColor();
    void SlotBorderWidth(int width);
    void SlotFillColor();
    void SlotOpacity(double val);
    void SlotClose();
    void SlotOK();
    void SlotLevel(int level);
    void SlotAttri(QString _str);

private:
    void buildForm();
    void InitTitleBar();
    void setTitle(const QString& text);
    // The colour dialog, opened on yellow; invalid when cancelled.
    QColor pickColour();
};
