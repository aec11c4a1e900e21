// The login dialog: a frameless window holding the QML login page. Its
// construction creates the camera hub and opens the station database on a
// short start-up thread; a login checks the user, remembers the entries in
// "config.dll" and starts the hub's servers.
#pragma once

#include <QDialog>
#include <QThread>
#include <QVariant>

class QQuickWidget;

class MyThread : public QThread
{
public:
    int result() const { return m_result; }

protected:
    void run() override;

private:
    int m_result = -1;
};

class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    QString loggedInUser() const { return m_userId; }
    QQuickWidget* quickWidget() const { return m_quick; }
    bool databaseOpen() const { return m_dbResult == 0; }

    // The settings file and the default login password setting.
    static QString settingsPath();
    static QString defaultPassword();

signals:
    void signalSetUserName(QVariant name);
    void signalSetPwd(QVariant pwd);
    void signalSetPwdRemeber(QVariant remeber);
    void signalSetErrTxt(QVariant str);

public slots:
    void slotCloseLogin();
    void slotDoLogin(QVariant dataMap);
    int slotTimeout() { return 0; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_userId;
    QQuickWidget* m_quick = nullptr;
    QPoint m_dragPos;
    MyThread* m_thread = nullptr;
    int m_dbResult = -1;
};
