// The four panel switches of the tool bar ("图层面板", "变形监测面板",
// "影像面板", "站点面板"): each puts a checked radio button where its tool
// button would be; a click hides or shows its panel.
#pragma once

#include <engine/Gizmo.h>

#include <scenehub/CommandHandler.h>

#include <QPointer>
#include <QWidget>

class QRadioButton;

// The small form of a switch: a group box holding one radio button.
class DockManageForm : public QWidget
{
    Q_OBJECT
public:
    DockManageForm(const QString& className, const QSize& size, const QString& text, const QString& radioStyle,
                   const QString& formStyle);
    QRadioButton* radioButton;
};

class DockWindowTool : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    enum Panel { DataTree, AnomalyTable, ImageWindow, StationWindow };
    struct Look
    {
        const char* key;
        const char* name;
        const char* tip;
        const char* formClass;
        QSize formSize;
        const char* radioText;
        const char* radioStyle;
        const char* formStyle;
    };
    DockWindowTool(Panel panel, const Look& look);

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override {}
    void createselfUI(QWidget* parent, QHBoxLayout* layout) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // The panel's widget, or null (no context or no panel).
    QWidget* panelWidget() const;

private slots:
    void SlotDockAction();

private:
    Panel m_panel;
    Look m_look;
    QPointer<DockManageForm> m_form;
};

// The four members of the family, as the factory creates them.
DockWindowTool* makeManageBasicWindow();
DockWindowTool* makeManageDiffWindow();
DockWindowTool* makeManageImageWindow();
DockWindowTool* makeManageStationWindow();
