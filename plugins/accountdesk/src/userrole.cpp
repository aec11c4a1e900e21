/*
 * Edits the nine rights of the unit in unitName as check boxes. Showing the dialog runs load,
 * which reads the rights of the logged-in user's own unit and those of the edited unit; the first
 * decide which boxes can be changed, the second which are ticked. OK runs addRoleInfo, which
 * combines the boxes with the loaded values and writes them back. unitName must therefore be set
 * before the dialog is shown. One index, 0 to 8, ties together box, name, caption and right, so
 * their orders must stay the same.
 */
#include "userrole.h"

#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QSqlError>

UserRoleFrm::UserRoleFrm(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("userroleFrm");
    setWindowTitle("权限管理");
    resize(344, 278);
    auto* grid = new QGridLayout(this);
    auto* data = new QGroupBox("数据权限", this);
    data->setObjectName("groupBox_2");
    data->setMinimumSize(160, 200);
    auto* modules = new QGroupBox("功能模块", this);
    modules->setObjectName("groupBox");
    modules->setMinimumSize(160, 200);
    // The kit's check boxes draw no box when unticked and look alike when
    // disabled; here both matter.
    const char* const boxes = "QCheckBox::indicator{width:12px;height:12px;border:1px solid rgb(10,231,252);"
                              "background:transparent;}"
                              "QCheckBox::indicator:checked{background:rgb(10,231,252);}"
                              "QCheckBox:disabled{color:rgb(100,130,150);}"
                              "QCheckBox::indicator:disabled{border-color:rgb(100,130,150);}"
                              "QCheckBox::indicator:checked:disabled{background:rgb(100,130,150);}";
    data->setStyleSheet(boxes);
    modules->setStyleSheet(boxes);
    auto* dataGrid = new QGridLayout(data);
    auto* moduleGrid = new QGridLayout(modules);
    const char* names[] = {"ckb_insert", "ckb_delete", "ckb_select", "ckb_update", "ckb_basic",
                           "ckb_manageuser", "ckb_manageairport", "ckb_jkfx", "ckb_zawfx"};
    const char* texts[] = {"增加", "删除", "查询", "修改", "基础操作", "用户管理", "机场信息管理", "净空分析", "障碍物分析"};
    // Indexes 0-3 go to the data group and 4-8 to the module group, where rows start again at 0:
    // ckb_manageuser has index 5 and lands in row 1.
    for (int i = 0; i < 9; ++i) {
        m_boxes[i] = new QCheckBox(texts[i], i < 4 ? data : modules);
        m_boxes[i]->setObjectName(names[i]);
        (i < 4 ? dataGrid : moduleGrid)->addWidget(m_boxes[i], i < 4 ? i : i - 4, 0);
    }
    grid->addWidget(data, 0, 0);
    grid->addWidget(modules, 0, 1, 1, 3);
    grid->addItem(new QSpacerItem(155, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    bt_ok = new QPushButton("确定", this);
    bt_ok->setObjectName("bt_ok");
    bt_cancel = new QPushButton("取消", this);
    bt_cancel->setObjectName("bt_cancel");
    grid->addWidget(bt_ok, 1, 1);
    grid->addWidget(bt_cancel, 1, 2);

    m_titleBar->setTitleContent("权限管理", 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(bt_ok, &QPushButton::clicked, this, &UserRoleFrm::addRoleInfo);
    connect(bt_cancel, &QPushButton::clicked, this, &UserRoleFrm::slotClose);
}

UserRoleFrm::~UserRoleFrm() = default;

// Reports a failed open itself, so callers just return on false.
bool UserRoleFrm::openDatabase()
{
    m_db = e3d::IEngineContext::Instance()->GetDatabase();
    if (m_db.isOpen() || m_db.open())
        return true;
    myMessageBox::showMyMessageBox(nullptr, tr("Database Error"), m_db.lastError().text(), MsgCritical, MsgButtonOk,
                                   true);
    return false;
}

void UserRoleFrm::showEvent(QShowEvent* event)
{
    load();
    BaseDialog::showEvent(event);
}

void UserRoleFrm::load()
{
    if (!openDatabase())
        return;
    AccountStore store(m_db);
    bool found = false;
    const UnitRights own = store.readRights(store.unitOf(e3d::IEngineContext::Instance()->GetUserName()), &found);
    m_loaded = store.readRights(unitName);
    for (int i = 0; i < 9; ++i) {
        // A right the user's own unit lacks cannot be changed for another unit. This has to come
        // before the tick below, which skips disabled boxes.
        if (found && own[i] == 0)
            m_boxes[i]->setEnabled(false);
        // A disabled box stays unticked even when the edited unit holds the right; m_loaded keeps
        // the real value for saving.
        if (m_loaded[i] == 1 && m_boxes[i]->isEnabled())
            m_boxes[i]->setChecked(true);
    }
}

void UserRoleFrm::addRoleInfo()
{
    // An enabled box gives its tick; a disabled one passes on the loaded value, so saving does not
    // take away a right the user could not edit. If the unit holds right 1 and the user's unit
    // does not, box 1 is grey and unticked, yet 1 is written. Loaded values other than 1 are
    // written as 0.
    for (int i = 0; i < 9; ++i)
        m_rights[i] = m_boxes[i]->isEnabled() ? int(m_boxes[i]->isChecked()) : (m_loaded[i] == 1 ? 1 : 0);
    if (!openDatabase())
        return;
    AccountStore store(m_db);
    if (!store.writeRights(unitName, m_rights)) {
        myMessageBox::showMyMessageBox(nullptr, tr("Database Error"), store.lastError(), MsgCritical, MsgButtonOk,
                                       true);
        // The dialog stays open after a failed write, with the ticks as the user set them.
        return;
    }
    myMessageBox::showMyMessageBox(this, "提示", "更新成功！", MsgInformation, MsgButtonOk, true);
    close();
}

void UserRoleFrm::slotClose()
{
    close();
}
