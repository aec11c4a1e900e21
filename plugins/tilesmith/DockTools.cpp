/*
 * Builds the tool bar's panel switches from a table-like Look and turns clicks on them into
 * showing or hiding a panel. The make functions pair a Panel value with its texts and styles;
 * createselfUI() later builds the form from them and wires its radio button to SlotDockAction().
 * That slot takes the data tree from the engine context and the other panels from the patrol
 * context through panelWidget(). Panels are looked up at each click and not stored, so one that
 * does not exist yet is simply skipped.
 */
#include "DockTools.h"

#include <engine/DataTreePanel.h>
#include <engine/IEngineContext.h>

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/IWindows.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

DockManageForm::DockManageForm(const QString& className, const QSize& size, const QString& text,
                               const QString& radioStyle, const QString& formStyle)
{
    setObjectName(className);
    resize(size);
    setWindowTitle(className);
    // With an empty style the form sets no sheet of its own and keeps the look it inherits.
    if (!formStyle.isEmpty())
        setStyleSheet(formStyle);
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* group = new QGroupBox(this);
    group->setObjectName("groupBox");
    group->setStyleSheet("border-color: rgba(255, 255, 255, 0);");
    auto* box = new QVBoxLayout(group);
    box->setObjectName("verticalLayout");
    box->setSpacing(6);
    box->setContentsMargins(11, 11, 11, 11);
    // Qt makes radio buttons with the same parent exclusive, but lets a lone one be clicked off
    // again. A second radio button in this group box would stop this one from being unchecked, and
    // the panel could no longer be hidden.
    radioButton = new QRadioButton(text, group);
    radioButton->setObjectName("radioButton");
    radioButton->setStyleSheet(radioStyle);
    box->addWidget(radioButton);
    grid->addWidget(group, 0, 0, 1, 1);
}

// Look is copied, but its members are bare pointers that createselfUI() and Active() read later,
// so the strings must outlive the tool; literals do.
DockWindowTool::DockWindowTool(Panel panel, const Look& look) : Gizmo(look.key), m_panel(panel), m_look(look)
{
    name = look.name;
    toolTip = look.name;
    commandType = "窗口管理";
}

void DockWindowTool::Active()
{
    setStatbarTip(QString::fromUtf8(m_look.tip));
}

void DockWindowTool::createselfUI(QWidget*, QHBoxLayout* layout)
{
    auto* form = new DockManageForm(m_look.formClass, m_look.formSize, QString::fromUtf8(m_look.radioText),
                                    QString::fromUtf8(m_look.radioStyle), QString::fromUtf8(m_look.formStyle));
    // The switch starts as "shown" without touching the panel: setChecked() does not emit clicked,
    // which is the signal the slot listens to.
    form->radioButton->setChecked(true);
    layout->addWidget(form);
    connect(form->radioButton, &QRadioButton::clicked, this, &DockWindowTool::SlotDockAction);
    m_form = form;
}

// DataTree falls to the default branch and gives null, because SlotDockAction() handles that panel
// by itself.
QWidget* DockWindowTool::panelWidget() const
{
    IPTRLContext* context = IPTRLContext::Instance();
    if (!context)
        return nullptr;
    switch (m_panel) {
    case AnomalyTable: return context->GetAVWindow();
    case ImageWindow: return context->GetImageWindow();
    case StationWindow: return context->GetStationWindow();
    default: return nullptr;
    }
}

void DockWindowTool::SlotDockAction()
{
    // m_form is a QPointer, so it turns null once the form is destroyed.
    if (!m_form)
        return;
    // clicked arrives after the button has toggled, so this is already the wanted state: a click
    // on the checked switch reads false and hides the panel.
    const bool show = m_form->radioButton->isChecked();
    if (m_panel == DataTree) {
        e3d::IEngineContext* context = e3d::IEngineContext::Instance();
        // The static_cast relies on the context's data tree really being a DataTreePanel; nothing
        // checks it at run time.
        auto* tree = context ? static_cast<e3d::DataTreePanel*>(context->GetDataTree()) : nullptr;
        if (!tree)
            return;
        if (show)
            tree->showPanel();
        else
            tree->hidePanel();
        return;
    }
    QWidget* panel = panelWidget();
    if (!panel)
        return;
    if (show)
        panel->show();
    else
        panel->close();
}

namespace {

// In a style sheet the later declaration wins, so the text appears in 10pt 幼圆.
const char* const kCyanStyle = "font: 75 14pt \"AcadEref\";\ncolor: rgb(23, 210, 235);\nfont: 10pt \"幼圆\";";

} // namespace

DockWindowTool* makeManageBasicWindow()
{
    return new DockWindowTool(DockWindowTool::DataTree,
                              {"701 p_CMD_MANAGEBASICWINDOW", "基础窗口", "窗口管理:基础图层。", "CBasicDockManageDlg",
                               QSize(122, 71), "图层面板", "font: 10pt \"幼圆\";\ncolor: rgb(13, 212, 235);",
                               "font: 12pt \"幼圆\";\ncolor: rgb(255, 255, 255);"});
}

DockWindowTool* makeManageDiffWindow()
{
    return new DockWindowTool(
        DockWindowTool::AnomalyTable,
        {"702 p_CMD_MANAGEDIFFWINDOW", "变形监测窗口", "窗口管理:变化信息窗口。", "CDiffDockManageDlg", QSize(145, 66),
         "变形监测面板",
         "font: 75 14pt \"AcadEref\";\nfont: 10pt \"AcadEref\";\ncolor: rgb(23, 210, 235);\nfont: 10pt \"幼圆\";", ""});
}

DockWindowTool* makeManageImageWindow()
{
    return new DockWindowTool(DockWindowTool::ImageWindow,
                              {"703 p_CMD_MANAGEIMAGEWINDOW", "影像窗口", "窗口管理:影像窗口", "CImageDockManageDlg",
                               QSize(117, 55), "影像面板", kCyanStyle, ""});
}

DockWindowTool* makeManageStationWindow()
{
    return new DockWindowTool(DockWindowTool::StationWindow,
                              {"704 p_CMD_MANAGESTATIONWINDOW", "站点管理", "窗口管理:站点窗口", "CStationDockManageDlg",
                               QSize(117, 55), "站点面板", kCyanStyle, ""});
}
