// What the building property tools show in their dock: the building, floor
// and household tables in one item model, in a dialog made afresh at each
// activation. GUI thread only.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class QStandardItemModel;
class buildingPropertyDlg;
struct PropertyTable;

class PropertyTables
{
public:
    PropertyTables();
    ~PropertyTables();

    // Deletes the dialog held, if any, and makes a new hidden one.
    void renewDialog();
    buildingPropertyDlg* dialog() const;
    QStandardItemModel* model() const { return m_model.get(); }

    // A new model with the building table; the dialog docked on the right
    // of the host's main window and shown.
    void showBuilding(const QString& name);
    // The floor and household tables refill the model (a new one when no
    // building was shown); the dialog is shown, not docked again.
    void showFloor(const QString& floorText);
    void showRoom(const QString& text);

private:
    void fill(const PropertyTable& table);

    QPointer<buildingPropertyDlg> m_dialog;
    std::unique_ptr<QStandardItemModel> m_model;
    QString m_buildingName;
    QString m_floorText;
};
