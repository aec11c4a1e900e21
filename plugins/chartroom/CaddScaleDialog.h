// The scale-bar dialog of the layout window: one of four bar styles, the
// bar's length in page pixels, its unit, where its numbers stand and the
// unit label. Modal, one request: the caller reads the members only when
// m_isOk.
#pragma once

#include <framekit/BaseDialog.h>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

// Widget set of the scale dialog: the style list at the left, length and unit groups at the right,
// the two buttons below them. setupUi has to run before any pointer is used. The three private
// helpers at the end cover the repeated steps of naming and placing.
class Ui_addScaleDialog
{
public:
    QGridLayout* gridLayout;
    QListView* listView;
    QGroupBox* groupBox;
    QGridLayout* gridLayout_4;
    QLabel* label;
    QSpinBox* sb_zcount;
    QLabel* label_2;
    QSpinBox* sb_fcount;
    QLabel* label_8;
    QSpinBox* sb_length;
    QGroupBox* groupBox_2;
    QGridLayout* gridLayout_3;
    QGridLayout* gridLayout_2;
    QLabel* label_3;
    QComboBox* cb_kdDanwei;
    QLabel* label_4;
    QComboBox* cb_bzWeizhi;
    QLabel* label_5;
    QLineEdit* le_bz;
    QPushButton* bt_ok;
    QPushButton* bt_cancel;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName("addScaleDialog");
        dialog->resize(507, 350);
        dialog->setWindowTitle(QStringLiteral("比例尺"));
        gridLayout = grid(new QGridLayout(dialog), "gridLayout", true);
        listView = new QListView(dialog);
        listView->setObjectName("listView");
        // The list covers rows 0 to 2 in columns 0 and 1. The groups sit in rows 0 and 1 across
        // columns 3 and 4, and row 2 has one button in each of these columns.
        gridLayout->addWidget(listView, 0, 0, 3, 2);

        groupBox = new QGroupBox(QStringLiteral("比例"), dialog);
        groupBox->setObjectName("groupBox");
        groupBox->setMaximumHeight(120);
        gridLayout_4 = grid(new QGridLayout(groupBox), "gridLayout_4", true);
        label = labelAt(gridLayout_4, groupBox, "label", QStringLiteral("主刻度数："), 0, 0);
        sb_zcount = spinAt(gridLayout_4, groupBox, "sb_zcount", 0);
        label_2 = labelAt(gridLayout_4, groupBox, "label_2", QStringLiteral("分刻度数："), 1, 0);
        sb_fcount = spinAt(gridLayout_4, groupBox, "sb_fcount", 1);
        label_8 = labelAt(gridLayout_4, groupBox, "label_8", QStringLiteral("总 长 度："), 2, 0);
        sb_length = spinAt(gridLayout_4, groupBox, "sb_length", 2);
        // Widens QSpinBox's default range of 0 to 99. Without it the constructor's setValue(200)
        // would be cut to 99; the lower limit 1 keeps a confirmed length from being zero.
        sb_length->setRange(1, 200000);
        sb_length->setSingleStep(1);
        gridLayout->addWidget(groupBox, 0, 3, 1, 2);

        groupBox_2 = new QGroupBox(QStringLiteral("单位"), dialog);
        groupBox_2->setObjectName("groupBox_2");
        gridLayout_3 = grid(new QGridLayout(groupBox_2), "gridLayout_3", true);
        // Inner layout, made without a parent and without margins of its own, since gridLayout_3
        // around it already sets them. The addLayout call further down passes it to gridLayout_3.
        gridLayout_2 = grid(new QGridLayout(), "gridLayout_2", false);
        label_3 = new QLabel(QStringLiteral("主刻度单位："), groupBox_2);
        label_3->setObjectName("label_3");
        // Captions and combo boxes span both columns, each on its own row; only the last row is
        // split, with label_5 in column 0 and the line edit in column 1.
        gridLayout_2->addWidget(label_3, 0, 0, 1, 2);
        cb_kdDanwei = new QComboBox(groupBox_2);
        cb_kdDanwei->setObjectName("cb_kdDanwei");
        gridLayout_2->addWidget(cb_kdDanwei, 1, 0, 1, 2);
        label_4 = new QLabel(QStringLiteral("标注位置："), groupBox_2);
        label_4->setObjectName("label_4");
        gridLayout_2->addWidget(label_4, 2, 0, 1, 2);
        cb_bzWeizhi = new QComboBox(groupBox_2);
        cb_bzWeizhi->setObjectName("cb_bzWeizhi");
        gridLayout_2->addWidget(cb_bzWeizhi, 3, 0, 1, 2);
        label_5 = labelAt(gridLayout_2, groupBox_2, "label_5", QStringLiteral("标注："), 4, 0);
        le_bz = new QLineEdit(groupBox_2);
        le_bz->setObjectName("le_bz");
        gridLayout_2->addWidget(le_bz, 4, 1);
        gridLayout_3->addLayout(gridLayout_2, 0, 0);
        gridLayout->addWidget(groupBox_2, 1, 3, 1, 2);

        bt_ok = new QPushButton(QStringLiteral("确定"), dialog);
        bt_ok->setObjectName("bt_ok");
        bt_ok->setMaximumWidth(80);
        gridLayout->addWidget(bt_ok, 2, 3);
        bt_cancel = new QPushButton(QStringLiteral("取消"), dialog);
        bt_cancel->setObjectName("bt_cancel");
        bt_cancel->setMaximumWidth(80);
        gridLayout->addWidget(bt_cancel, 2, 4);
    }

private:
    // Names a new grid and sets its spacing, then returns the same pointer so that creation and
    // assignment fit in one line. Pass margins as true for a grid that sits directly on a widget,
    // false for a nested one.
    static QGridLayout* grid(QGridLayout* g, const char* name, bool margins)
    {
        g->setObjectName(name);
        g->setSpacing(6);
        if (margins)
            g->setContentsMargins(11, 11, 11, 11);
        return g;
    }
    // Creates a caption and places it in one cell of the grid. The parent must be the widget that
    // the grid lays out, here the group box.
    static QLabel* labelAt(QGridLayout* g, QWidget* parent, const char* name, const QString& text, int row, int col)
    {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        g->addWidget(l, row, col);
        return l;
    }
    // Puts the spin box in column 1, beside the caption that labelAt put in column 0 of the same
    // row. The range stays at Qt's 0 to 99 unless the caller changes it, as setupUi does for
    // sb_length.
    static QSpinBox* spinAt(QGridLayout* g, QWidget* parent, const char* name, int row)
    {
        auto* s = new QSpinBox(parent);
        s->setObjectName(name);
        g->addWidget(s, row, 1);
        return s;
    }
};

// Keeps one scale-bar request. addScaleToMap copies the widgets' state into the members and sets
// m_isOk; until then the strings are empty and the numbers 0, whatever the widgets show.
class CaddScaleDialog : public BaseDialog, public Ui_addScaleDialog
{
    Q_OBJECT
public:
    explicit CaddScaleDialog(QWidget* parent = nullptr);

    bool m_isOk = false;
    // Unit and position hold the visible text of the combo boxes, not an index, so code comparing
    // them depends on the exact strings added in the constructor.
    QString m_unit;
    QString m_position;
    QString m_label;
    // Zero-based row of the chosen style, 0 to 3 in the order of m_item1 to m_item4.
    int m_style = 0;
    // From 1 to 200000 once confirmed; 200 if the user leaves the box alone.
    int m_length = 0;
    // The model takes over the four items when they are appended and deletes them itself; these
    // pointers do not own them.
    QStandardItem* m_item1 = nullptr;
    QStandardItem* m_item2 = nullptr;
    QStandardItem* m_item3 = nullptr;
    QStandardItem* m_item4 = nullptr;
    QStandardItemModel* m_model = nullptr;

private slots:
    void addScaleToMap();
    // Ignores the index it is given and reads the combo box's current text instead.
    void biaozhuChange(int);
    void closeDia();
};
