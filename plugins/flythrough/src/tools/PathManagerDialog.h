// The window that lists the stored paths and sends the user's choice to
// the path manager command as pushed texts: set current (closes the
// window), clear current (no path current any more; the path stays),
// rename (refused for a name another entry has) and delete.
#pragma once

#include <framekit/BaseDialog.h>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace flythrough {

class PathManagerDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit PathManagerDialog(QWidget* parent);
    void addPathName(const QString& name);
    QListWidget* listWidget;
    QPushButton* setCurrentBtn;
    QPushButton* clearCurrentBtn;
    QPushButton* renameBtn;
    QPushButton* deleteBtn;

public slots:
    void on_setCurrentBtn_clicked();
    void on_clearCurrentBtn_clicked();
    void on_renameBtn_clicked();
    void on_deleteBtn_clicked();
    void setCurrentItem(QListWidgetItem* item);

private:
    // The current entry's name; empty (after telling the user) when none.
    QString chosen(QWidget* boxParent);
};

} // namespace flythrough
