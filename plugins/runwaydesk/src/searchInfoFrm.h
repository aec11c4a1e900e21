// The airport search dialog "检索信息": the airports of a unit chosen in the
// unit tree, or of a name; edited in place, deleted, and the runway search
// window opened for the airport of the current row.
#pragma once

#include <framekit/BaseDialog.h>

#include <QPointer>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;
class QSqlTableModel;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

class searchInfoFrm : public BaseDialog
{
    Q_OBJECT
public:
    explicit searchInfoFrm(QWidget* parent = nullptr);
    ~searchInfoFrm() override;

    QTreeWidget* treeWidget = nullptr;
    QTableView* tv_airportInfo = nullptr;
    QPushButton* bt_pdinfo = nullptr;
    QPushButton* bt_revise = nullptr;
    QPushButton* bt_add = nullptr;
    QPushButton* bt_del = nullptr;
    QPushButton* bt_search = nullptr;
    QLineEdit* le_airportName = nullptr;

    QSqlTableModel* model() const { return m_model; }
    // The one runway search window (null when none is open). It outlives this
    // form; the search tool closes it when the host shuts down.
    static QWidget* runwayForm();
    static void closeRunwayForm();

public slots:
    void searchInfo();
    void slotPaodaoInfo();
    void slotadd();
    void slotdel();
    void slotrevise();
    void showTable(QTreeWidgetItem* item, int column);
    void showTree();

private:
    QString literal(const QString& value) const;

    QSqlDatabase m_db;
    QSqlTableModel* m_model = nullptr;
};
