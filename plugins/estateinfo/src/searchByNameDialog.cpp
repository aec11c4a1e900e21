/*
 * Runs a text search on one of three columns and shows the matching rows, then spreads a
 * double-clicked row out as name and value pairs. The three search slots differ only in the edit,
 * column and message they pass to search(), which refills one query model in place. Both models
 * are made in the constructor once the database has opened; without it they stay null, and the
 * slots check for that. The detail table reads from the query model, so it can also show columns
 * that the result view hides.
 */
#include "searchByNameDialog.h"

#include "OwnerSearch.h"

#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// These are positions in the column order of the query result, so a change to the table's columns
// or to the select list shifts what they hide.
const int searchByNameDialog::kHiddenColumns[16] = {1, 2, 4, 5, 6, 8, 9, 32, 33, 34, 37, 45, 46, 47, 48, 68};

namespace {

// Builds one row of label, edit and button and hands the widgets back through the reference
// parameters, which are the fields of the ui struct. The box owns the widgets; the returned layout
// has no parent until the caller adds it to another layout.
QHBoxLayout* searchRow(QGroupBox* box, const char* rowName, QLabel*& label, const char* labelName,
                       const QString& text, QLineEdit*& edit, const char* editName, QPushButton*& button,
                       const char* buttonName)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(rowName);
    row->setSpacing(10);
    label = new QLabel(text, box);
    label->setObjectName(labelName);
    edit = new QLineEdit(box);
    edit->setObjectName(editName);
    button = new QPushButton(QStringLiteral("搜索"), box);
    button->setObjectName(buttonName);
    button->setDefault(true);
    row->addWidget(label);
    row->addWidget(edit);
    row->addWidget(button);
    return row;
}

// Selection, editing and header settings belong to the view and outlast a later setModel, so this
// may run before there is a model. Column widths depend on content and are therefore set again
// after each fill.
void tableLook(QTableView* view)
{
    view->resizeColumnsToContents();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setVisible(false);
}

} // namespace

// Creates the widgets and layouts and sets the size that the constructor later reads back; it
// connects no signals and needs no database.
void Ui_searchByNameDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName("searchByNameDialog");
    dialog->resize(776, 512);
    dialog->setWindowTitle(QStringLiteral("检索信息"));
    gridLayout_3 = new QGridLayout(dialog);
    gridLayout_3->setObjectName("gridLayout_3");
    horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setObjectName("verticalLayout_2");

    gb_search = new QGroupBox(QStringLiteral("检索"), dialog);
    gb_search->setObjectName("gb_search");
    auto* searchLayout = new QVBoxLayout(gb_search);
    searchLayout->setObjectName("verticalLayout");
    // Only the top margin is changed; the other three keep the values the style gave.
    auto margins = searchLayout->contentsMargins();
    margins.setTop(15);
    searchLayout->setContentsMargins(margins);
    searchLayout->addLayout(searchRow(gb_search, "horizontalLayout", label_name, "label_name",
                                      QStringLiteral("姓    名："), le_Name, "le_Name", bt_name, "bt_name"));
    searchLayout->addLayout(searchRow(gb_search, "horizontalLayout_2", label_IDnumber, "label_IDnumber",
                                      QStringLiteral("身份证号："), le_IDnumber, "le_IDnumber", bt_IDnumber,
                                      "bt_IDnumber"));
    searchLayout->addLayout(searchRow(gb_search, "horizontalLayout_3", label_location, "label_location",
                                      QStringLiteral("坐落位置："), le_location, "le_location", bt_location,
                                      "bt_location"));

    gb_result = new QGroupBox(QStringLiteral("检索结果"), dialog);
    gb_result->setObjectName("gb_result");
    auto* resultLayout = new QGridLayout(gb_result);
    resultLayout->setObjectName("gridLayout");
    margins = resultLayout->contentsMargins();
    margins.setTop(15);
    resultLayout->setContentsMargins(margins);
    tv_searchByNameInfo = new QTableView(gb_result);
    tv_searchByNameInfo->setObjectName("tv_searchByNameInfo");
    resultLayout->addWidget(tv_searchByNameInfo, 0, 0);

    gb_information = new QGroupBox(QStringLiteral("详细信息"), dialog);
    gb_information->setObjectName("gb_information");
    auto* infoLayout = new QGridLayout(gb_information);
    infoLayout->setObjectName("gridLayout_2");
    margins = infoLayout->contentsMargins();
    margins.setTop(15);
    infoLayout->setContentsMargins(margins);
    tv_information = new QTableView(gb_information);
    tv_information->setObjectName("tv_information");
    infoLayout->addWidget(tv_information, 0, 0, 1, 2);
    // The expanding spacer takes the free width of the first column, which keeps the button at the
    // right edge under the table that spans both columns.
    infoLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    bt_highLight = new QPushButton(QStringLiteral("定位"), gb_information);
    bt_highLight->setObjectName("bt_highLight");
    infoLayout->addWidget(bt_highLight, 1, 1);

    verticalLayout_2->addWidget(gb_search, 3);
    verticalLayout_2->addWidget(gb_result, 10);
    // Search and results share three fifths of the width and the details get two fifths; within
    // the left part the heights go 3 to 10.
    horizontalLayout_4->addLayout(verticalLayout_2, 3);
    horizontalLayout_4->addWidget(gb_information, 2);
    gridLayout_3->addLayout(horizontalLayout_4, 0, 0);
}

searchByNameDialog::searchByNameDialog(QWidget* parent) : BaseDialog(parent)
{
    ui.setupUi(this);
    m_titleBar->setTitleContent(QStringLiteral("户检索"), 10);
    m_titleBar->setButtonType(ButtonType(2));
    // width() is read after setupUi has resized the dialog, so the title bar gets the final width.
    m_titleBar->setTitleWidth(width());
    updateLayout();
    tableLook(ui.tv_searchByNameInfo);
    tableLook(ui.tv_information);
    connect(ui.tv_searchByNameInfo, &QTableView::doubleClicked, this, &searchByNameDialog::slotShowInformation);
    connect(ui.bt_name, &QPushButton::clicked, this, &searchByNameDialog::slotSearchByName);
    connect(ui.bt_IDnumber, &QPushButton::clicked, this, &searchByNameDialog::slotSearchByIDnumber);
    connect(ui.bt_location, &QPushButton::clicked, this, &searchByNameDialog::slotSearchByLocation);

    auto* context = e3d::IEngineContext::Instance();
    // Without an engine context the handle is a default QSqlDatabase, whose open() fails, so both
    // cases end in the same message.
    m_db = context ? context->GetDatabase() : QSqlDatabase();
    if (!m_db.open()) {
        myMessageBox::showMyMessageBox(nullptr, "Warning", QStringLiteral("无法打开数据库！"), MsgInformation,
                                       MsgButtonOk, true);
        // The dialog stays usable as a window, but with both models null a search or a double
        // click does nothing more.
        return;
    }
    m_result = new QSqlQueryModel(ui.tv_searchByNameInfo);
    // The columns must exist before hideColumns, because a header has sections to hide only once
    // its model has columns.
    estate::showColumnsOnly(m_db, m_result);
    ui.tv_searchByNameInfo->setModel(m_result);
    hideColumns();
    ui.tv_searchByNameInfo->resizeColumnsToContents();
    m_detail = new QStandardItemModel(0, 2, this);
    ui.tv_information->setModel(m_detail);
}

// Drops this dialog's handle to the shared connection without closing the connection itself.
searchByNameDialog::~searchByNameDialog()
{
    m_db = QSqlDatabase();
}

// Hiding is a state of the view, not of the model, so it is applied after each fill.
void searchByNameDialog::hideColumns()
{
    for (int column : kHiddenColumns)
        ui.tv_searchByNameInfo->setColumnHidden(column, true);
}

// Shared body of the three search slots. The text is taken as typed, without trimming, so a single
// blank counts as a search text.
void searchByNameDialog::search(const QString& text, const char* column, const QString& emptyMessage)
{
    // An empty text would match every row whose column is not NULL, since the pattern would be
    // just '%%'.
    if (text.isEmpty()) {
        myMessageBox::showMyMessageBox(nullptr, "Warning", emptyMessage, MsgInformation, MsgButtonOk, true);
        return;
    }
    if (!m_result)
        return;
    // The model object stays the same, so the view needs no new setModel.
    estate::searchRows(m_db, QString::fromUtf8(column), text, m_result);
    hideColumns();
    // Each column as wide as its values; the view scrolls sideways to the rest.
    ui.tv_searchByNameInfo->resizeColumnsToContents();
}

void searchByNameDialog::slotSearchByName()
{
    search(ui.le_Name->text(), estate::kOwnerColumn, QStringLiteral("姓名不应为空！"));
}

void searchByNameDialog::slotSearchByIDnumber()
{
    search(ui.le_IDnumber->text(), estate::kIdColumn, QStringLiteral("证件号不应为空！"));
}

void searchByNameDialog::slotSearchByLocation()
{
    search(ui.le_location->text(), estate::kLocationColumn, QStringLiteral("位置不应为空！"));
}

void searchByNameDialog::slotShowInformation(const QModelIndex& index)
{
    if (!index.isValid() || !m_result || !m_detail)
        return;
    m_detail->setHorizontalHeaderLabels({QStringLiteral("字段名称"), QStringLiteral("属性值")});
    // The view shows m_result directly, with no sorting proxy between, so the view's row number is
    // also the model's.
    const int row = index.row();
    const int count = m_result->columnCount();
    for (int i = 0; i < count; ++i) {
        // setItem adds a row when i is past the end and otherwise replaces and deletes the item
        // there, so a second double click overwrites the first row's details.
        m_detail->setItem(i, 0, new QStandardItem(m_result->headerData(i, Qt::Horizontal).toString()));
        m_detail->setItem(i, 1, new QStandardItem(m_result->index(row, i).data().toString()));
    }
    ui.tv_information->resizeColumnsToContents();
}
