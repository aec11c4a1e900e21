// The map title dialog of the layout window: the title text and its font.
// Modal, one request: the caller reads m_title and m_font only when m_isOk.
#pragma once

#include <framekit/BaseDialog.h>

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Widget set of the title dialog, a single row of four widgets. setupUi must come before any use
// of the pointers; the dialog is the parent of all widgets and deletes them with itself.
class Ui_addTitleDialog
{
public:
    QGridLayout* gridLayout;
    QLabel* label;
    QLineEdit* lineEdit;
    QPushButton* pushButton;
    QPushButton* bt_ok;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName("addTitleDialog");
        dialog->resize(507, 93);
        dialog->setWindowTitle(QStringLiteral("图名"));
        gridLayout = new QGridLayout(dialog);
        gridLayout->setObjectName("gridLayout");
        gridLayout->setSpacing(6);
        gridLayout->setContentsMargins(11, 11, 11, 11);
        label = new QLabel(QStringLiteral("图名："), dialog);
        label->setObjectName("label");
        // Caption and buttons have a maximum width, so the line edit gets the extra space when the
        // dialog is widened.
        label->setMaximumWidth(60);
        lineEdit = new QLineEdit(dialog);
        lineEdit->setObjectName("lineEdit");
        pushButton = new QPushButton(QStringLiteral("选择字体..."), dialog);
        pushButton->setObjectName("pushButton");
        pushButton->setMaximumWidth(80);
        bt_ok = new QPushButton(QStringLiteral("确定"), dialog);
        bt_ok->setObjectName("bt_ok");
        bt_ok->setMaximumWidth(80);
        gridLayout->addWidget(label, 0, 0);
        gridLayout->addWidget(lineEdit, 0, 1);
        gridLayout->addWidget(pushButton, 0, 2);
        gridLayout->addWidget(bt_ok, 0, 3);
    }
};

// Keeps the title request. Only addTitleToMap sets m_isOk, so a font picked before closing by the
// title bar does not count as an answer.
class CaddTitleDialog : public BaseDialog, public Ui_addTitleDialog
{
    Q_OBJECT
public:
    explicit CaddTitleDialog(QWidget* parent = nullptr);

    QFont m_font;
    // Empty until OK. The text is taken over as typed, so an empty line edit gives an empty title
    // with m_isOk true.
    QString m_title;
    bool m_isOk = false;

private slots:
    void showFontDia();
    void addTitleToMap();
};
