// "mbtilesToTms" (key "603 p_CMD_CMBTILESTOTMS"): a dialog picks the MBTiles
// store and the TMS description; the copy runs on a worker thread while
// the dialog shows a busy bar, and says how many tiles it wrote.
#pragma once

#include <engine/Gizmo.h>

#include <framekit/BaseDialog.h>

#include <scenehub/CommandHandler.h>

#include <QPointer>

class QLineEdit;
class QProgressBar;
class QPushButton;

class CMbtilesToTmsDlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit CMbtilesToTmsDlg(QWidget* parent = nullptr);
    QString m_strMbtilesPath;
    QString m_strTmsPath;
    QProgressBar* progressBar;
    QLineEdit* lineEditPath;
    QPushButton* pushButtonOk;

signals:
    void startMbtilesToTms();

public slots:
    void okHandel();
    void cancelHandel();
    void getFileDialog();
};

class CMbtilesToTms : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CMbtilesToTms();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

signals:
    void SignalMbtilesToTmsProgressDlg();

public slots:
    void getMbtilesToTms();
    void SlotMbtilesToTmsProgressDlg();

private:
    void finished(bool ok, const QString& text);

    QPointer<CMbtilesToTmsDlg> m_dialog;
    bool m_running = false;
};
