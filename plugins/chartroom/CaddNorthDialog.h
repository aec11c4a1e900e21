// The north-arrow dialog of the layout window: one of the two arrow
// pictures. Modal, one request: the caller reads m_northPath only when m_isOk.
#pragma once

#include <framekit/BaseDialog.h>

#include <QGridLayout>
#include <QListView>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QStringList>

// Widget set of the north-arrow dialog. setupUi fills the three pointers and makes the dialog the
// parent of the widgets, which frees them with it.
class Ui_addNorthDialog
{
public:
    QGridLayout* gridLayout;
    QListView* listView;
    QPushButton* pushButton;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName("addNorthDialog");
        dialog->resize(507, 384);
        dialog->setWindowTitle(QStringLiteral("指北针"));
        gridLayout = new QGridLayout(dialog);
        gridLayout->setObjectName("gridLayout");
        gridLayout->setSpacing(6);
        gridLayout->setContentsMargins(11, 11, 11, 11);
        listView = new QListView(dialog);
        listView->setObjectName("listView");
        // The list spans all three columns of row 0; row 1 holds spacer, button, spacer, which
        // centres the button below it.
        gridLayout->addWidget(listView, 0, 0, 1, 3);
        gridLayout->addItem(new QSpacerItem(198, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
        pushButton = new QPushButton(QStringLiteral("确定"), dialog);
        pushButton->setObjectName("pushButton");
        pushButton->setMaximumWidth(80);
        gridLayout->addWidget(pushButton, 1, 1);
        gridLayout->addItem(new QSpacerItem(198, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    }
};

// Offers the pictures and keeps the choice. m_northPath is empty until OK, then holds one entry of
// m_pathList.
class CaddNorthDialog : public BaseDialog, public Ui_addNorthDialog
{
    Q_OBJECT
public:
    explicit CaddNorthDialog(QWidget* parent = nullptr);

    QString m_northPath;
    // Picture paths in the same order as the rows of m_model.
    QStringList m_pathList;
    // Both items belong to m_model once appended, and the model belongs to the dialog, so they
    // must not be deleted separately.
    QStandardItem* m_item1 = nullptr;
    QStandardItem* m_item2 = nullptr;
    QStandardItemModel* m_model = nullptr;
    bool m_isOk = false;

private slots:
    void addNorthToMap();
};
