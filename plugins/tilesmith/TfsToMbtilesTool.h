// The "TFS" conversion tool (hub name "tfsToMbtiles"; no entry creates it):
// a dialog that stays open beside the main window picks an MBTiles store
// ("tfsFiles(*.db)") and a target ("mbtilesFiles(*.xml )"); the run reads
// the store and asks for a "tfs" tile set of "json" tiles, which the earth
// layer does not make, so it ends with a message and writes nothing.
#pragma once

#include <engine/Gizmo.h>

#include <framekit/BaseDialog.h>

#include <scenehub/CommandHandler.h>

#include <QPointer>

class QLineEdit;

class tfsToMbtilesDlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit tfsToMbtilesDlg(QWidget* parent = nullptr);
    QString m_strInPath;
    QString m_strOutPath;
    QLineEdit* lineEditPath;

signals:
    void startTfsToMbtiles();

public slots:
    void okHandel();
    void cancelHandel();
    void getFileDialog();
};

class CTfsToMbtiles : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CTfsToMbtiles();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    tfsToMbtilesDlg* dialog() const { return m_dialog; }

signals:
    // A run ended (GUI thread), with what the user was told.
    void conversionFinished(bool ok, const QString& text);

public slots:
    void getTfsToMbtiles();

private:
    void finished(bool ok, const QString& text);

    QPointer<tfsToMbtilesDlg> m_dialog;
    bool m_running = false;
};
