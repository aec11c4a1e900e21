// The add and edit user window of the system settings: a frameless,
// non-modal window that checks the user ID (letters and digits, not taken),
// the name and the password (at least 6 characters) before it emits them.
#pragma once

#include "framelesswindow.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

class addUserWidget : public QWidget
{
    Q_OBJECT
public:
    // mode 0 adds a user, 1 edits one.
    addUserWidget(int mode, QWidget* parent);
    ~addUserWidget() override;

    void setUserInfo(QString UserID, QString UserName, QString rights, QString remark);

    static bool isValidUserId(const QString& id);

    QLineEdit* idEdit() const { return m_id; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* remarkEdit() const { return m_remark; }
    QComboBox* rightsBox() const { return m_rights; }
    QLabel* idError() const { return m_idError; }
    QLabel* nameError() const { return m_nameError; }
    QLabel* passwordError() const { return m_passwordError; }
    QToolButton* okButton() const { return m_ok; }

signals:
    void signalCloseOverall();
    void signalOkClecked(int mode, QString UserID, QString UserName, QString UserPW, QString UserPower,
                         QString UserNUM, QString strOhter);
    // 1 when the user ID exists; 0 when nothing answers.
    int signalCheckID(QString UserID);

public slots:
    void slotClose();
    void slotReset();
    void slotOkCkecked();
    void slotCheckUserID();
    void slotUserIDEdit(QString strTxt);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void showError(QLabel* label, const QString& text);
    void connectIdField(bool on);

    int m_mode;
    WindowDrag m_drag;
    QLineEdit* m_id;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QLineEdit* m_remark;
    QComboBox* m_rights;
    QLabel* m_idError;
    QLabel* m_nameError;
    QLabel* m_passwordError;
    QToolButton* m_ok;
};
