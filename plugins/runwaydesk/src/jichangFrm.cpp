/*
 * Builds the airport entry form, shows the unit tree read from the database and hands the entered
 * values to addAirport. A click in the tree does two things: it chooses the owning unit and loads
 * the units below it. selectedUnit carries that choice from the tree to the insert. The
 * constructor lays out the widgets first, since the connections and the tree need them, then opens
 * the database, which the tree's queries use.
 */
#include "jichangFrm.h"

#include "core/AirportRecords.h"
#include "core/UnitDirectory.h"

#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSqlError>
#include <QTreeWidget>

void Ui_jichangFrm::setupUi(QDialog* form)
{
    form->setObjectName("jichangFrm");
    form->resize(346, 515);
    form->setWindowTitle(QStringLiteral("录入机场信息"));
    gridLayout_3 = new QGridLayout(form);
    gridLayout_3->setObjectName("gridLayout_3");
    // Made without a parent: addLayout below makes it a child of gridLayout_3.
    gridLayout = new QGridLayout();
    gridLayout->setObjectName("gridLayout");
    // Stores the new label through the reference in the member passed and puts it in column 0. The
    // inputs further down take column 1 by the same row numbers, so both sets must change
    // together.
    auto labelAt = [&](QLabel*& l, const char* name, const QString& text, int row) {
        l = new QLabel(text, form);
        l->setObjectName(name);
        l->setMinimumHeight(30);
        gridLayout->addWidget(l, row, 0);
    };
    labelAt(label, "label", QStringLiteral("机场名称：  "), 0);
    labelAt(label_2, "label_2", QStringLiteral("机场等级："), 1);
    labelAt(label_3, "label_3", QStringLiteral("机场类型： "), 2);
    labelAt(label_10, "label_10", QStringLiteral("行政区域："), 3);
    le_airportName = new QLineEdit(form);
    le_airportName->setObjectName("le_airportName");
    cb_airportLevel = new QComboBox(form);
    cb_airportLevel->setObjectName("cb_airportLevel");
    // "NULL" is an ordinary entry and the first one, so this text goes to addAirport when the user
    // chooses nothing.
    cb_airportLevel->addItems({"NULL", QStringLiteral("一级"), QStringLiteral("二级"), QStringLiteral("三级"),
                               QStringLiteral("四级")});
    cb_airportType = new QComboBox(form);
    cb_airportType->setObjectName("cb_airportType");
    cb_airportType->addItems({"NULL", QStringLiteral("军用机场"), QStringLiteral("民用机场"), QStringLiteral("其他")});
    le_airportArea = new QLineEdit(form);
    le_airportArea->setObjectName("le_airportArea");
    gridLayout->addWidget(le_airportName, 0, 1);
    gridLayout->addWidget(cb_airportLevel, 1, 1);
    gridLayout->addWidget(cb_airportType, 2, 1);
    gridLayout->addWidget(le_airportArea, 3, 1);
    gridLayout_3->addLayout(gridLayout, 0, 0);

    treeWidget = new QTreeWidget(form);
    treeWidget->setObjectName("treeWidget");
    treeWidget->setColumnCount(1);
    gridLayout_3->addWidget(treeWidget, 1, 0);

    gridLayout_2 = new QGridLayout();
    gridLayout_2->setObjectName("gridLayout_2");
    gridLayout_2->addItem(new QSpacerItem(368, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    okButton = new QPushButton(QStringLiteral("完成"), form);
    okButton->setObjectName("okButton");
    gridLayout_2->addWidget(okButton, 0, 1);
    gridLayout_3->addLayout(gridLayout_2, 2, 0);
}

jichangFrm::jichangFrm(QWidget* parent) : BaseDialog(parent)
{
    setupUi(this);
    m_titleBar->setTitleContent(QStringLiteral("机场信息"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();

    connect(okButton, &QPushButton::clicked, this, &jichangFrm::addJichangInfo);
    treeWidget->setHeaderLabels({QStringLiteral("单位名称")});
    connect(treeWidget, &QTreeWidget::itemClicked, this, &jichangFrm::addItems);

    // The member is a handle that shares the connection. If opening fails the constructor still
    // goes on: the queries then read as no rows and the tree gets one item with an empty text.
    m_db = e3d::IEngineContext::Instance()->GetDatabase();
    if (!m_db.open())
        myMessageBox::showMyMessageBox(nullptr, "Database Error", m_db.lastError().text(), MsgCritical, MsgButtonOk,
                                       true);
    showTree();
}

jichangFrm::~jichangFrm() = default;

// Reads two levels only, the user's unit and those directly below; addItems reads deeper ones on
// demand.
void jichangFrm::showTree()
{
    const QString unit = runwaydesk::userUnit(m_db, e3d::IEngineContext::Instance()->GetUserName());
    auto* top = new QTreeWidgetItem(treeWidget, {unit});
    for (const QString& sub : runwaydesk::subUnits(m_db, unit))
        new QTreeWidgetItem(top, {sub});
}

void jichangFrm::addItems(QTreeWidgetItem* item, int)
{
    // Set before the early return, so that clicking a unit whose children are loaded still selects
    // it.
    selectedUnit = item->text(0);
    // Keeps a second click from adding the same children again. A unit with no units below stays
    // childless and is queried at each click.
    if (item->childCount() > 0)
        return;
    for (const QString& sub : runwaydesk::subUnits(m_db, item->text(0)))
        new QTreeWidgetItem(item, {sub});
}

void jichangFrm::addJichangInfo()
{
    // Filled by position: the unit comes fourth, before the area. It is empty until a tree item is
    // clicked.
    const runwaydesk::AirportFields fields{le_airportName->text(), cb_airportLevel->currentText(),
                                           cb_airportType->currentText(), selectedUnit, le_airportArea->text()};
    QString error;
    switch (runwaydesk::addAirport(m_db, fields, &error)) {
    case runwaydesk::AirportEntry::Missing:
        myMessageBox::showMyMessageBox(nullptr, "Warning", QStringLiteral("选项不能为空！"), MsgWarning, MsgButtonOk,
                                       true);
        break;
    case runwaydesk::AirportEntry::NameTaken:
        myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), QStringLiteral("该机场名称已存在，请勿重复录入！"),
                                       MsgWarning, MsgButtonOk, true);
        break;
    case runwaydesk::AirportEntry::Failed:
        myMessageBox::showMyMessageBox(this, QStringLiteral("信息录入"), error, MsgWarning, MsgButtonOk, true);
        break;
    case runwaydesk::AirportEntry::Added:
        myMessageBox::showMyMessageBox(this, QStringLiteral("信息录入"), QStringLiteral("机场信息录入成功！"),
                                       MsgInformation, MsgButtonOk, true);
        break;
    }
}
