// Atlasdemo's form: the control panel (a grid of labelled tool buttons, the
// coordinate field, tile level and kind, the progress label) above the map host.
#pragma once

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class QWidget;

class AtlasForm
{
public:
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

    QWidget* centralwidget;
    QVBoxLayout* verticalLayout;
    QWidget* widget;
    QGridLayout* gridLayout;
    QWidget* widget_2;
    QLabel *label, *label_2, *label_3, *label_4, *label_5;
    QLineEdit *lineEdit, *lineEdit_2;
    QSpinBox *spinBox, *spinBox_2;
    QComboBox* comboBox;
    QToolButton *toolButton, *toolButton_3, *toolButton_4, *toolButton_5, *toolButton_6, *toolButton_7, *toolButton_8,
        *toolButton_9, *toolButton_10, *toolButton_11, *toolButton_12, *toolButton_13, *toolButton_14, *toolButton_15,
        *toolButton_16, *toolButton_17, *toolButton_18, *toolButton_19;
};
