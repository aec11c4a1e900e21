// The rights dialog of one unit: four data rights and five modules, the
// nine flags of its users_role row. Boxes of rights the logged-in user's own
// unit lacks are disabled, and a save keeps the unit's loaded value for them.
#pragma once

#include "accountstore.h"

#include <framekit/BaseDialog.h>

#include <QSqlDatabase>

#include <array>

class QCheckBox;
class QPushButton;

class UserRoleFrm : public BaseDialog
{
    Q_OBJECT
public:
    explicit UserRoleFrm(QWidget* parent = nullptr);
    ~UserRoleFrm() override;

    QString unitName;
    QString parentUnitName; // kept for the caller; not used here

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void addRoleInfo();
    void slotClose();

private:
    bool openDatabase();
    void load();

    std::array<QCheckBox*, 9> m_boxes{};
    QPushButton* bt_ok = nullptr;
    QPushButton* bt_cancel = nullptr;
    QSqlDatabase m_db;
    UnitRights m_rights{};
    UnitRights m_loaded{};
};
