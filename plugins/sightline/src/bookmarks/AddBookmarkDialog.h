// The name dialog of 添加三维书签.
#pragma once

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;

namespace sightline {

class AddBookmarkDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit AddBookmarkDialog(QWidget* parent = nullptr);
    // The text as typed, neither trimmed nor checked; it may be empty, so the caller must test it.
    QString name() const;

    QLineEdit* viewportNameLE;
    QPushButton* okBtn;
    QPushButton* cancelBtn;
};

} // namespace sightline
