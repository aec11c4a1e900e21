/*
 * Builds the window from tables. setupUi creates the actions of kActions, then the central widget,
 * the bars and the menus, fills the menus by looking the actions up again through action(), sets
 * the texts and finally connects the slots. The object name is the only link between these steps,
 * so it has to be spelled alike in kActions, in the menu lists and in the window's slot names.
 * Actions must exist before the menus are filled and before the slots are connected.
 */
#include "mainwindowform.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace rasterdemo {
namespace {

struct ActionSpec
{
    // Object name: action() finds the action by it, and it forms the middle part of the slot's
    // name, so renaming it here alone breaks both links.
    const char* name;
    // Source text for tr(); it need not resemble the name, as actionShowScale with the text
    // WheelOut shows.
    const char* text;
};
// The actions in creation order.
const ActionSpec kActions[] = {
    {"actionMutiBand", "MutiBandCombine"},
    {"actionGISInital", "GISInital"},
    {"actionGISInitalEarth", "GISInitalEarth"},
    {"actionqingchu", "ClearPlanAear"},
    {"actionhuaxian", "DrawPlanAear"},
    {"actionduihuakuangceshi", "duihuakuangceshi"},
    {"actionhuahangji", "DrawPlanLines"},
    {"actionqingchuhangji", "ClearPlanLine"},
    {"actionDrawMakePoints", "DrawMarkPoints"},
    {"actionClearMarkPoints", "ClearMarkPoints"},
    {"actionDrawPtsLines", "DrawPtsLines"},
    {"actionClearPtsLines", "ClearPtsLines"},
    {"actionMeasureLine", "MeasureLine"},
    {"actionShowCompass", "ShowCompass"},
    {"actionShowScale", "WheelOut"},
    {"actionQuickLocal", "QuickLocal"},
    {"actionOverLapp", "OverLappImageMosic"},
    {"actionMosicH", "MosicMutiBandsBaseH"},
    {"actionLocalLayer", "LocalLayer"},
    {"actionassistLayer", "OverLappLayer"},
    {"actionInterNetLayer", "ShowOnlineLayer"},
    {"actionCloseOnlineLayer", "CloseOnlineLayer"},
    {"actionHiedOverLappLayer", "HiedOverLappLayer"},
    {"actionShowScale_2", "ShowMapScale"},
    {"actionHideLocalLayer", "HideLocalLayer"},
    {"actionDeleteLocalLayer", "DeleteLocalLayer"},
    {"actionDeleteOverLappLayer", "DeleteOverLappLayer"},
    {"actionDeleteSingleOverLapp", "DeleteSingleOverLapp"},
    {"actionMosicLayer", "MosicLayer"},
    {"actionHideMosicLayer", "HideMosicLayer"},
    {"actionDeleteMosciLayer", "DeleteMosciLayer"},
    {"actionMosicImageBaseH", "MosicImageBaseH"},
    {"actionCaculateIndexImage", "CaculateIndexImage"},
    {"actionShowAllOverLappLayer", "ShowAllOverLappLayer"},
    {"actionHideAllOverLappLayer", "HideAllOverLappLayer"},
    {"actionOverLappMutiBandImage", "OverLappMutiBandImage"},
    {"actionDinaInputImageOverLapp", "DinaInputImageOverLapp"},
};

QString tr(const char* text)
{
    // MainWindowForm is no QObject, so the translation context is named explicitly; without a
    // translation the text comes back unchanged.
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

QAction* MainWindowForm::action(const QString& name) const
{
    // Needs setupUi to have set m_window, and gives null for an unknown name. Searching direct
    // children is enough because setupUi makes the window the parent of the actions.
    return m_window->findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void MainWindowForm::setupUi(QMainWindow* window)
{
    m_window = window;
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(400, 300);
    // The window as parent owns the actions, so nothing here deletes them.
    for (const ActionSpec& a : kActions)
        (new QAction(window))->setObjectName(QLatin1String(a.name));
    auto* central = new QWidget(window);
    central->setObjectName(QStringLiteral("centralWidget"));
    window->setCentralWidget(central);
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setGeometry(QRect(0, 0, 400, 23));
    // Addresses of the members, so the loop below fills menu_DLL and the others themselves. The
    // index order is shared with menuNames and entries.
    QMenu** menus[] = {&menu_DLL, &menuGIS, &menuGIS_2, &menu};
    const char* menuNames[] = {"menu_DLL", "menuGIS", "menuGIS_2", "menu"};
    for (int i = 0; i < 4; ++i) {
        *menus[i] = new QMenu(bar);
        (*menus[i])->setObjectName(QLatin1String(menuNames[i]));
    }
    window->setMenuBar(bar);
    auto* tools = new QToolBar(window);
    tools->setObjectName(QStringLiteral("mainToolBar"));
    window->addToolBar(Qt::TopToolBarArea, tools);
    auto* status = new QStatusBar(window);
    status->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(status);

    for (QMenu* m : {menu_DLL, menuGIS, menuGIS_2, menu})
        bar->addAction(m->menuAction());
    // Entries top to bottom; "-" is a separator.
    const QStringList entries[] = {
        {"actionMutiBand", "-", "actionCaculateIndexImage", "-", "actionOverLapp", "actionOverLappMutiBandImage", "-",
         "actionMosicH", "actionMosicImageBaseH", "-", "actionDinaInputImageOverLapp"},
        {"actionGISInital", "-", "-", "actionhuaxian", "actionqingchu", "-", "actionhuahangji", "actionqingchuhangji",
         "-", "actionDrawMakePoints", "actionClearMarkPoints", "-", "actionDrawPtsLines", "actionClearPtsLines", "-"},
        {"actionMeasureLine", "actionQuickLocal"},
        {"actionLocalLayer", "actionHideLocalLayer", "actionDeleteLocalLayer", "-", "actionMosicLayer",
         "actionHideMosicLayer", "actionDeleteMosciLayer", "-", "actionassistLayer", "actionHiedOverLappLayer",
         "actionDeleteSingleOverLapp", "actionDeleteOverLappLayer", "actionShowAllOverLappLayer",
         "actionHideAllOverLappLayer", "-", "actionInterNetLayer", "actionCloseOnlineLayer", "-", "actionShowScale_2",
         "-"},
    };
    // List i fills menu i: for i = 2, menuGIS_2 gets actionMeasureLine and then actionQuickLocal.
    // A name absent from kActions would hand addAction a null pointer.
    for (int i = 0; i < 4; ++i)
        for (const QString& e : entries[i]) {
            if (e == "-")
                (*menus[i])->addSeparator();
            else
                (*menus[i])->addAction(action(e));
        }

    window->setWindowTitle(tr("MainWindow"));
    for (const ActionSpec& a : kActions)
        action(QLatin1String(a.name))->setText(tr(a.text));
    menu_DLL->setTitle(tr("多光谱DLL测试"));
    menuGIS->setTitle(tr("GIS平台测试"));
    menuGIS_2->setTitle(tr("GIS辅助工具测试"));
    menu->setTitle(tr("图层显示"));
    // Comes last because Qt matches children that already exist by object name: the triggered
    // signal of actionMosicH goes to on_actionMosicH_triggered. A child named later would stay
    // unconnected.
    QMetaObject::connectSlotsByName(window);
}

} // namespace rasterdemo
