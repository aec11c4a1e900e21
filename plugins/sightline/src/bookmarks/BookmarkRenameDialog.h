// The new name of a bookmark (书签管理 → 重命名).
#pragma once

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;

namespace sightline {

class BookmarkRenameDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit BookmarkRenameDialog(QWidget* parent = nullptr);
    // Empty until slotOk() has taken a name, so read it only when isAccepted() is true.
    QString newName() const { return m_name; }
    bool isAccepted() const { return m_accepted; }

    QLineEdit* lineEdit;
    QPushButton* bt_ok;
    QPushButton* bt_cancel;

public slots:
    void slotOk();
    void slotCancel();

private:
    QString m_name;
    // Stays false when the dialog is closed by neither button, which then counts as a cancel.
    bool m_accepted = false;
};

} // namespace sightline
