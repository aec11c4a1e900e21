/*
 * Fills one item model with the building, floor or household table of the current selection and
 * puts it in the dock's table view. showBuilding keeps the name that the floor table needs, and
 * showFloor keeps the floor text that the household table needs, so the calls go from building to
 * floor to room. The model is owned here, while the dialog is held through a QPointer.
 */
#include "PropertyTables.h"

#include "EstateData.h"
#include "buildingPropertyDlg.h"

#include <engine/IEngineContext.h>

#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>

PropertyTables::PropertyTables() = default;

PropertyTables::~PropertyTables()
{
    // The QPointer is null once a parent window has deleted the dialog, and deleting null does
    // nothing.
    delete m_dialog.data();
}

buildingPropertyDlg* PropertyTables::dialog() const
{
    return m_dialog.data();
}

void PropertyTables::renewDialog()
{
    delete m_dialog.data();
    m_dialog = new buildingPropertyDlg(nullptr);
}

void PropertyTables::fill(const PropertyTable& table)
{
    if (!m_model)
        m_model = std::make_unique<QStandardItemModel>();
    m_model->clear();
    m_model->setVerticalHeaderLabels(table.labels);
    m_model->setHorizontalHeaderLabels({QStringLiteral("属性值")});
    for (int i = 0; i < table.values.size(); ++i)
        m_model->setItem(i, 0, new QStandardItem(table.values[i]));
    if (m_dialog)
        m_dialog->vHeader->setModel(m_model.get());
}

void PropertyTables::showBuilding(const QString& name)
{
    m_buildingName = name;
    // The view lets go of the old model before the assignment below destroys it.
    if (m_dialog)
        m_dialog->vHeader->setModel(nullptr);
    m_model = std::make_unique<QStandardItemModel>();
    fill(buildingTable(name));
    if (!m_dialog)
        return;
    auto* context = e3d::IEngineContext::Instance();
    if (auto* window = qobject_cast<QMainWindow*>(context ? context->GetMainWindow() : nullptr))
        window->addDockWidget(Qt::RightDockWidgetArea, m_dialog.data());
    m_dialog->show();
}

void PropertyTables::showFloor(const QString& floorText)
{
    m_floorText = floorText;
    fill(floorTable(m_buildingName, floorText));
    if (m_dialog)
        m_dialog->show();
}

void PropertyTables::showRoom(const QString& text)
{
    fill(householdTable(text, m_floorText));
    if (m_dialog)
        m_dialog->show();
}
