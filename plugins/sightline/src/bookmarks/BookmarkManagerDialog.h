// 书签管理's dialog: every bookmark with its thumbnail and a tick for "listed
// in the dock"; rename and delete act on the table's current row.
#pragma once

#include <framekit/BaseDialog.h>

#include <QSqlDatabase>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace sightline {

class BookmarkManagerDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit BookmarkManagerDialog(QWidget* parent = nullptr);

    // The current row's bookmark under a new name; false when there is no
    // current row or the table refuses.
    bool renameCurrent(const QString& newName);

    QTableWidget* tableWidget;
    QPushButton* renameBtn;
    QPushButton* deleteBtn;
    QPushButton* okBtn;

signals:
    void sigUpdateBookmarkList();

public slots:
    void on_renameBtn_clicked();
    void on_deleteBtn_clicked();
    void on_okBtn_clicked();
    void slotCurrentRow(QTableWidgetItem* item);

private:
    void fill();
    void tell(const QString& text);

    QSqlDatabase m_db;
};

} // namespace sightline
