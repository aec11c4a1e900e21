// The airport entry dialog "录入机场信息": name, level, type, administrative
// area and the owning unit, chosen in the unit tree (the user's own unit and,
// one level per click, the units below it). "完成" adds one airport_info row.
#pragma once

#include <framekit/BaseDialog.h>

#include <QSqlDatabase>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The widgets of the form, by their object names.
class Ui_jichangFrm
{
public:
    void setupUi(QDialog* form);

    QGridLayout* gridLayout_3 = nullptr;
    QGridLayout* gridLayout = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_10 = nullptr;
    QLineEdit* le_airportName = nullptr;
    QComboBox* cb_airportLevel = nullptr;
    QComboBox* cb_airportType = nullptr;
    QLineEdit* le_airportArea = nullptr;
    QTreeWidget* treeWidget = nullptr;
    QPushButton* okButton = nullptr;
};

class jichangFrm : public BaseDialog, public Ui_jichangFrm
{
    Q_OBJECT
public:
    explicit jichangFrm(QWidget* parent = nullptr);
    ~jichangFrm() override;

    QString selectedUnit;

public slots:
    void addJichangInfo();
    void addItems(QTreeWidgetItem* item, int column);

private:
    void showTree();

    QSqlDatabase m_db;
};
