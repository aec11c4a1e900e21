// The owner search dialog "户检索": search by owner name, identity number or
// location in `bdc_fwsx` of the shared database; a double click lists every
// field of the row (hidden columns too) as name and value.
#pragma once

#include <framekit/BaseDialog.h>

#include <QSqlDatabase>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSqlQueryModel;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

struct Ui_searchByNameDialog
{
    QGridLayout* gridLayout_3;
    QHBoxLayout* horizontalLayout_4;
    QVBoxLayout* verticalLayout_2;
    QGroupBox* gb_search;
    QLabel* label_name;
    QLineEdit* le_Name;
    QPushButton* bt_name;
    QLabel* label_IDnumber;
    QLineEdit* le_IDnumber;
    QPushButton* bt_IDnumber;
    QLabel* label_location;
    QLineEdit* le_location;
    QPushButton* bt_location;
    QGroupBox* gb_result;
    QTableView* tv_searchByNameInfo;
    QGroupBox* gb_information;
    QTableView* tv_information;
    QPushButton* bt_highLight;

    void setupUi(QDialog* dialog);
};

class searchByNameDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit searchByNameDialog(QWidget* parent = nullptr);
    ~searchByNameDialog() override;

    Ui_searchByNameDialog ui;
    QSqlQueryModel* resultModel() const { return m_result; }
    QStandardItemModel* detailModel() const { return m_detail; }

    // The zero-based columns the result view hides.
    static const int kHiddenColumns[16];

public slots:
    void slotSearchByName();
    void slotSearchByIDnumber();
    void slotSearchByLocation();
    void slotShowInformation(const QModelIndex& index);

private:
    void search(const QString& text, const char* column, const QString& emptyMessage);
    void hideColumns();

    QSqlDatabase m_db;
    QSqlQueryModel* m_result = nullptr;
    QStandardItemModel* m_detail = nullptr;
};
