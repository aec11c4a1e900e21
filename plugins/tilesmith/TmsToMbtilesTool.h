// "tmsToMbtiles" (key "602 p_CMD_CTMSTOMBTILES"): a dialog picks the TMS
// description and the MBTiles store; the copy runs on a worker thread while
// the dialog shows a busy bar, and says how many tiles it wrote.
#pragma once

#include <engine/Gizmo.h>

#include <framekit/BaseDialog.h>

#include <scenehub/CommandHandler.h>

#include <QPointer>

class QLineEdit;
class QProgressBar;
class QPushButton;

class tmsToMbtilesDlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit tmsToMbtilesDlg(QWidget* parent = nullptr);
    QString m_strTmsPath;
    QString m_strMbtilesPath;
    QProgressBar* progressBar;
    QLineEdit* lineEditPath;
    QPushButton* pushButtonOk;

signals:
    void startTmsToMbtiles();

public slots:
    void okHandel();
    void cancelHandel();
    void getFileDialog();
};

class CTmsToMbtiles : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CTmsToMbtiles();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    tmsToMbtilesDlg* dialog() const { return m_dialog; }
    // A fresh dialog wired to the tool (what Active runs modally).
    tmsToMbtilesDlg* makeDialog();

signals:
    void SignalTMSToMbtilesProgressDlg();
    // A run ended (GUI thread), with what the user was told.
    void conversionFinished(bool ok, const QString& text);

public slots:
    void getTmsToMbtiles();
    void SlotTMSToMbtilesProgressDlg();

private:
    void finished(bool ok, const QString& text);

    QPointer<tmsToMbtilesDlg> m_dialog;
    bool m_running = false;
};
