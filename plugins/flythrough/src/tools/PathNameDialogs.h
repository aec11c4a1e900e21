// The two small name dialogs of the path tools. PathNameDialog names a new
// path (shown without a modal loop; OK emits S_OKClicked(1, name)),
// PathRenameDialog asks for a path's new name (run modally; getNewName).
// Both refuse, with a message and without closing, a name the path store
// would not keep (empty, with "," or white space, or a character the path
// file cannot hold: outside GBK, a control character).
#pragma once

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;
class QLabel;

namespace flythrough {

class PathNameDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit PathNameDialog(QWidget* parent);
    QLineEdit* lineEdit;
    QPushButton* okBtn;
    QPushButton* cancelBtn;

signals:
    void S_OKClicked(int dowhat, QString name);

public slots:
    void on_okBtn_clicked();
    void on_cancelBtn_clicked();
};

class PathRenameDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit PathRenameDialog(QWidget* parent);
    QString getNewName() const;
    QLineEdit* renameLE;
    QPushButton* okBtn;
    QPushButton* cancelBtn;

public slots:
    void on_okBtn_clicked();
    void on_cancelBtn_clicked();
};

// True when the name may be stored; otherwise tells the user why.
bool acceptName(QWidget* parent, const QString& name);

} // namespace flythrough
