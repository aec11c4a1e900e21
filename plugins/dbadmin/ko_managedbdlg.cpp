/*
 * Lists the server's databases in an editable combo box and creates, opens or drops the one named
 * in its text field. The constructor builds the widgets and fills the list once; afterwards the
 * slots change the list themselves instead of loading it again. The combo box and m_dbNames must
 * therefore change together, since an index found in one is used in the other. The typed text, not
 * the selected item, decides what a button acts on.
 */
#include "ko_managedbdlg.h"

#include "DbadminServices.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/PipelineDataSet.h>
#include <patrolcore/StationWindow.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

ko_managedbdlg::ko_managedbdlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("ko_managedb");
    // The end-to-end test finds the window by this title; the caption in the title bar is set in
    // InitTitle.
    QDialog::setWindowTitle("ko_connectdbdlg");
    resize(448, 161);
    auto* outer = new QGridLayout(this);
    outer->setObjectName("gridLayout_2");
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);
    auto* grid = new QGridLayout();
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("数据库名称"), this);
    label->setObjectName("label");
    grid->addWidget(label, 0, 0);
    comboBox_bds = new QComboBox(this);
    comboBox_bds->setObjectName("comboBox_bds");
    comboBox_bds->setEditable(true);
    // Without this, Enter in the field would add the typed text as an item that has no database
    // and no entry in m_dbNames.
    comboBox_bds->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(comboBox_bds, 0, 1);
    outer->addLayout(grid, 0, 0);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("horizontalLayout");
    buttons->setSpacing(6);
    pushButton_new = new QPushButton(QStringLiteral("新建"), this);
    pushButton_new->setObjectName("pushButton_new");
    pushButton_connect = new QPushButton(QStringLiteral("链接"), this);
    pushButton_connect->setObjectName("pushButton_connect");
    pushButton_delete = new QPushButton(QStringLiteral("删除"), this);
    pushButton_delete->setObjectName("pushButton_delete");
    for (QPushButton* b : {pushButton_new, pushButton_connect, pushButton_delete}) {
        // Buttons in a dialog are auto-default otherwise, and Enter in the name field could then
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons, 1, 0);

    InitTitle();
    LoadDatabases();
    connect(pushButton_new, &QPushButton::clicked, this, &ko_managedbdlg::OnNew);
    connect(pushButton_connect, &QPushButton::clicked, this, &ko_managedbdlg::OnConnect);
    connect(pushButton_delete, &QPushButton::clicked, this, &ko_managedbdlg::OnDelete);
    setModal(true);
}

ko_managedbdlg::~ko_managedbdlg() = default;

void ko_managedbdlg::InitTitle()
{
    m_titleBar->setTitleContent(QStringLiteral("数据库管理"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    // width() is the 448 set by resize() in the constructor, so the resize has to come first.
    m_titleBar->setTitleWidth(width());
    updateLayout();
}

// Fills both lists in the same order and selects the current database. With names a, b, c and b
// current, m_dbIndex becomes 1. Without a dataset or a current name it stays -1, and no item is
// selected.
void ko_managedbdlg::LoadDatabases()
{
    comboBox_bds->clear();
    m_dbNames.clear();
    m_dbIndex = -1;
    PipelineDataSet* db = dbadmin::dataSet();
    if (db) {
        const std::string current = db->GetCurrentDBname();
        m_dbNames = db->GetDatabases();
        for (size_t i = 0; i < m_dbNames.size(); ++i) {
            comboBox_bds->insertItem(int(i), QString::fromStdString(m_dbNames[i]));
            if (!current.empty() && m_dbNames[i] == current)
                m_dbIndex = int(i);
        }
    }
    comboBox_bds->setCurrentIndex(m_dbIndex);
}

// Looks the typed text up by exact, case-sensitive comparison. m_dbIndex may be left over from an
// earlier action, so the slots call this before they use it.
void ko_managedbdlg::FindDatabase()
{
    const std::string name = comboBox_bds->currentText().toStdString();
    const auto it = std::find(m_dbNames.begin(), m_dbNames.end(), name);
    m_dbIndex = it == m_dbNames.end() ? -1 : int(it - m_dbNames.begin());
}

void ko_managedbdlg::OnNew()
{
    const QString name = comboBox_bds->currentText();
    PipelineDataSet* db = dbadmin::dataSet();
    if (name.isEmpty() || !db)
        return;
    FindDatabase();
    if (m_dbIndex != -1) {
        dbadmin::inform(this, name + QStringLiteral("数据库已存在！"));
        return;
    }
    if (!db->createdb(name.toStdString())) {
        dbadmin::inform(this, QStringLiteral("新建失败！"));
        return;
    }
    // The old size is the index of the new last item: with 3 names it goes in at 3, and push_back
    // then makes entry 3. Inserting after push_back would need size minus one.
    comboBox_bds->insertItem(int(m_dbNames.size()), name);
    m_dbNames.push_back(name.toStdString());
    comboBox_bds->setEditText(name);
    dbadmin::inform(this, QStringLiteral("新建成功！"));
}

void ko_managedbdlg::OnConnect()
{
    PipelineDataSet* db = dbadmin::dataSet();
    if (!db)
        return;
    if (db->GetConncetDBState(1) && !dbadmin::confirm(QStringLiteral("是否断开当前数据库并链接到新的数据库?")))
        return;
    const std::string name = comboBox_bds->currentText().toStdString();
    IPTRLContext* context = IPTRLContext::Instance();
    auto* station = context ? dynamic_cast<StationWindow*>(context->GetStationWindow()) : nullptr;
    // Evaluated left to right: the project is opened only after the connection is made, because it
    // is read from that database. If one of the conditions fails, the failure box appears and the
    // dialog stays for another try.
    if (db->connectdb(name) && station && station->OpenProj()) {
        dbadmin::inform(this, QStringLiteral("链接成功！"));
        hide();
        done(QDialog::Accepted);
        return;
    }
    dbadmin::inform(this, QStringLiteral("链接失败！"));
}

void ko_managedbdlg::OnDelete()
{
    PipelineDataSet* db = dbadmin::dataSet();
    if (!db || !dbadmin::confirm(QStringLiteral("是否删除数据库信息?")))
        return;
    const QString name = comboBox_bds->currentText();
    // The empty check matters when no database is current: two empty names would otherwise compare
    // equal and count as the open one.
    const bool open = !name.isEmpty() && name.toStdString() == db->GetCurrentDBname();
    // The open project goes from the windows and the scene first: once its
    // database is gone nothing could be read to close it.
    if (open)
        dbadmin::closeOpenProject();
    if (!db->deletedb(name.toStdString(), open ? 0 : 1)) {
        dbadmin::inform(this, QStringLiteral("删除失败！"));
        return;
    }
    // The lookup must come before removeItem, which can change the text it reads. A name that was
    // dropped but never listed gives -1 and leaves both lists alone.
    FindDatabase();
    if (m_dbIndex != -1) {
        comboBox_bds->removeItem(m_dbIndex);
        m_dbNames.erase(m_dbNames.begin() + m_dbIndex);
    }
    dbadmin::inform(this, QStringLiteral("删除成功！"));
}
