// The system settings page: a tool box with the station's local network
// configuration ("本地配置"), its users ("用户配置") and the advanced
// settings ("高级配置", SysHightSet). A duty operator (rights other than 0)
// may look but not change the configuration or the users; "admin" and the
// last administrator are never deleted or demoted. Every database write is
// checked and its failure shown.
#pragma once

#include <QVariantMap>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QToolBox;
class SysHightSet;
class addUserWidget;
struct sqlite3;

class SystemSetWidget : public QWidget
{
    Q_OBJECT
public:
    SystemSetWidget(int userPower, QWidget* parent);
    ~SystemSetWidget() override;

    void loadLocalInfo();
    void loadUsers();
    void addUserRow(QString UserID, QString UserName, QString rights, QString remark);
    void loadHightInfo();
    void saveLocalInfo();
    void showAddUser();
    void onLanToggled(bool lan);
    void onUpdatePath(QString path);
    void applyAdvancedSettings(QVariantMap map);

    QToolBox* toolBox() const { return m_toolBox; }
    QTableWidget* usersTable() const { return m_table; }
    QPushButton* addButton() const { return m_addButton; }
    addUserWidget* userWindow() const { return m_userWindow; }
    SysHightSet* advancedPage() const { return m_advanced; }
    QLineEdit* localIpEdit() const { return m_localIp; }
    QLineEdit* netIpEdit() const { return m_netIp; }
    QRadioButton* lanButton() const { return m_lan; }
    QRadioButton* internetButton() const { return m_internet; }
    QSpinBox* portBox(int i) const { return m_ports[i]; }
    QPushButton* localConfirmButton() const { return m_localConfirm; }

public slots:
    void slotToolBoChanged();
    void slotActionDelRow();
    void slotCloseAddUser();
    int slotUserIdCheck(QString UserID);
    void slotUserOkClecked(int itype, QString UserID, QString UserName, QString UserPW, QString UserPower,
                           QString UserNUM, QString strOhter);
    void slotUserDoubleClicked(int row, int column);

signals:
    void signalUpdateSavePath(QString path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openUserWindow(int mode);
    bool refuseDutyUser(const QString& title, const QString& text);
    // Administrators (power 0) other than userId.
    int otherAdministrators(const QString& userId);
    void tell(const QString& title, const QString& text);
    // insertUserInfo or updateUserInfo; a failure is told with `failure`.
    using UserWrite = int (*)(sqlite3*, const char*, const char*, const char*, int, const char*);
    bool writeUser(UserWrite write, const QString& id, const QString& name, const QString& password, int power,
                   const QString& remark, const QString& failure);

    int m_userPower;
    QToolBox* m_toolBox;
    QLineEdit* m_localIp;
    QLineEdit* m_netIp;
    QLabel* m_netIpLabel;
    QLabel* m_netIpPad;
    QRadioButton* m_lan;
    QRadioButton* m_internet;
    QSpinBox* m_ports[3];
    QPushButton* m_localConfirm;
    addUserWidget* m_userWindow = nullptr;
    QGroupBox* m_usersPage;
    QTableWidget* m_table;
    QPushButton* m_addButton;
    SysHightSet* m_advanced;
};
