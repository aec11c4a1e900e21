// The login to the inspection database's server ("巡检系统"): host, user and
// password, "登    录". A good login leaves the context's PipelineDataSet
// connected (no database selected) and hides the dialog; any failure, a
// closed port or an unreachable host included, says "用户名或密码错误！"
// (the core's connection gives up after its connect timeout). Closing the
// dialog asks "确认退出程序" and ends the process with status 1 on 确定.
//
// The fields start from the presets, which the deployment sets (nothing is
// built in: without a configured password the field starts empty; the port
// is not shown, 0 meaning the client library's default).
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;

class PATROLDLG_EXPORT ko_login : public BaseDialog
{
    Q_OBJECT
public:
    struct Presets
    {
        QString host = QStringLiteral("localhost");
        QString user = QStringLiteral("root");
        QString password;
        int port = 0;
    };
    // Sets the presets of dialogs made afterwards; returns the old ones.
    static Presets SetPresets(const Presets& presets);
    static Presets CurrentPresets();

    explicit ko_login(QWidget* parent = nullptr);
    ~ko_login() override;

    void initTitleBar();

    QLineEdit* le_host;
    QLineEdit* le_username;
    QLineEdit* le_password;
    QPushButton* bt_login;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void userLogin();

private:
    int m_port = 0;
};
