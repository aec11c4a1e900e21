/*
 * Takes the date and the three file paths of an observation in a modal form. The change signals
 * copy each path into m_eo, m_dsm or m_dom and the date into m_time, so the members follow the
 * fields, whoever fills them. The browse buttons share choose, which also looks for the other two
 * files in the same folder. OnOK reads the surface model and the orthophoto, then gathers
 * everything in m_item for the caller.
 */
#include "patrolcore/ko_stationitemdlg.h"

#include "DialogForm.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/RunWorker.h>
#include <patrolcore/Workers.h>
#include <patrolcore/ko_progressDlg.h>

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>

using namespace dlgform;

namespace {
// Parent for the file and message boxes; null when there is no context.
QWidget* mainWidget()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    return ctx ? ctx->GetMainWidget() : nullptr;
}
} // namespace

ko_stationitemdlg::ko_stationitemdlg(QWidget* parent) : BaseDialog(parent)
{
    begin(this, "ko_stationitem", 480, 200);
    QGridLayout* outer = grid(this, "gridLayout_4");
    auto* dateRow = new QHBoxLayout;
    dateRow->setObjectName("horizontalLayout");
    dateRow->addWidget(label(this, "label", QStringLiteral("日期")));
    dateEdit_time = named<QDateEdit>(this, "dateEdit_time");
    dateEdit_time->setCalendarPopup(true);
    dateRow->addWidget(dateEdit_time);
    dateRow->addStretch();
    outer->addLayout(dateRow, 0, 0);
    QGridLayout* files = innerGrid("gridLayout");
    // One file row. field and browse point to the dialog's member pointers, so the loop can create
    // a control and store it in the right member.
    struct Row
    {
        const char* label;
        const char* labelText;
        const char* edit;
        const char* button;
        QLineEdit** field;
        QPushButton** browse;
    } rows[] = {{"label_4", "原始影像", "lineEdit_eopath", "pushButton_eo", &lineEdit_eopath, &pushButton_eo},
                {"label_2", "DSM路径", "lineEdit_dsmpath", "pushButton_dsm", &lineEdit_dsmpath, &pushButton_dsm},
                {"label_3", "DOM路径", "lineEdit_dompath", "pushButton_dom", &lineEdit_dompath, &pushButton_dom}};
    int r = 0;
    for (const Row& row : rows) {
        files->addWidget(label(this, row.label, QString::fromUtf8(row.labelText)), r, 0);
        *row.field = named<QLineEdit>(this, row.edit);
        files->addWidget(*row.field, r, 1);
        *row.browse = button(this, row.button, QStringLiteral("浏览"));
        files->addWidget(*row.browse, r, 2);
        ++r;
    }
    outer->addLayout(files, 1, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName("horizontalLayout_2");
    pushButton_OK = button(this, "pushButton_OK", QStringLiteral("确定"));
    pushButton_Cancle = button(this, "pushButton_Cancle", QStringLiteral("取消"));
    buttons->addWidget(pushButton_OK);
    buttons->addStretch();
    buttons->addWidget(pushButton_Cancle);
    outer->addLayout(buttons, 2, 0);
    title(this, QStringLiteral("观测信息"), TitleCloseOnly);

    const QDate today = QDate::currentDate();
    dateEdit_time->setDate(today);
    // Called by hand because the signal is connected only further down. Without it m_time would
    // not hold today's date when the user accepts the date as shown.
    OnChangeTime(today);
    updateLayout();
    m_result = 0;
    connect(dateEdit_time, &QDateEdit::dateChanged, this, &ko_stationitemdlg::OnChangeTime);
    connect(lineEdit_eopath, &QLineEdit::textChanged, this, &ko_stationitemdlg::OnChangeEOpath);
    connect(pushButton_eo, &QPushButton::clicked, this, &ko_stationitemdlg::OnOpenEOpath);
    connect(lineEdit_dsmpath, &QLineEdit::textChanged, this, &ko_stationitemdlg::OnChangeDSMpath);
    connect(pushButton_dsm, &QPushButton::clicked, this, &ko_stationitemdlg::OnOpenDSMpath);
    connect(lineEdit_dompath, &QLineEdit::textChanged, this, &ko_stationitemdlg::OnChangeDOMpath);
    connect(pushButton_dom, &QPushButton::clicked, this, &ko_stationitemdlg::OnOpenDOMpath);
    connect(pushButton_OK, &QPushButton::clicked, this, &ko_stationitemdlg::OnOK);
    connect(pushButton_Cancle, &QPushButton::clicked, this, &ko_stationitemdlg::OnCancle);
    setModal(true);
}

ko_stationitemdlg::~ko_stationitemdlg() = default;

// Fills the form from an existing observation; with null, today's date and the empty fields
// remain. Only the date and the paths are taken over, by way of the change signals. The id is not,
// so m_item keeps its default id of -1.
void ko_stationitemdlg::initDlg(const Ko_StationItem* item)
{
    if (!item)
        return;
    dateEdit_time->setDate(QDate(item->obdata.year, item->obdata.month, item->obdata.day));
    lineEdit_dsmpath->setText(QString::fromStdString(item->dsm.path));
    lineEdit_dompath->setText(QString::fromStdString(item->dom.path));
    lineEdit_eopath->setText(QString::fromStdString(item->eo.path));
}

void ko_stationitemdlg::OnChangeTime(const QDate& date)
{
    m_time = Ko_Time{date.year(), date.month(), date.day()};
}

void ko_stationitemdlg::OnOK(bool)
{
    // With both buttons off, a second press can't start the reading again, nor can a cancel close
    // the form during it.
    pushButton_OK->setEnabled(false);
    pushButton_Cancle->setEnabled(false);
    // The surface model and the orthophoto are read here, each on a worker
    // under the form's own progress dialog: the observation leaves the form
    // with its data (a file that cannot be read leaves its record empty).
    ko_progressDlg progress(this);
    BasicThread* current = nullptr;
    // The worker gets the address of m_dsm and fills that record in place, so the read must be
    // over before m_dsm is copied into m_item below. The same holds for m_dom.
    ptrl::RunWorker(this, progress, QStringLiteral("正在读取dsm"), std::make_unique<ReadZDSM_Thread>(m_dsm.path, &m_dsm),
                    current);
    ptrl::RunWorker(this, progress, QStringLiteral("正在读取dsm"), std::make_unique<ReadZDOM_Thread>(m_dom.path, &m_dom),
                    current);
    m_result = 1;
    m_item.obdata = m_time;
    // The eo record goes over with its path only; no worker reads that file here.
    m_item.eo = m_eo;
    m_item.dsm = m_dsm;
    m_item.dom = m_dom;
    close();
}

void ko_stationitemdlg::OnCancle(bool)
{
    m_result = 0;
    close();
}

void ko_stationitemdlg::OnChangeDSMpath(const QString& text)
{
    m_dsm.path = text.toStdString();
}

void ko_stationitemdlg::OnChangeDOMpath(const QString& text)
{
    m_dom.path = text.toStdString();
}

void ko_stationitemdlg::OnChangeEOpath(const QString& text)
{
    m_eo.path = text.toStdString();
}

void ko_stationitemdlg::OnOpenDSMpath()
{
    choose(lineEdit_dsmpath, "打开DSM", "*.asc");
}

void ko_stationitemdlg::OnOpenDOMpath()
{
    choose(lineEdit_dompath, "打开DOM", "*.tif");
}

void ko_stationitemdlg::OnOpenEOpath()
{
    choose(lineEdit_eopath, "打开影像eo数据", "*.xml");
}

void ko_stationitemdlg::choose(QLineEdit* field, const char* caption, const char* filter)
{
    const QString file = ptrl::ChooseOpenFile(mainWidget(), QString::fromUtf8(caption), QString::fromUtf8(filter));
    if (file.isEmpty())
        return;
    // Set before the loop, so the loop finds this field filled and passes over it.
    field->setText(file);
    // The neighbours of the chosen file fill the fields still empty.
    const QDir folder = QFileInfo(file).absoluteDir();
    const std::pair<QLineEdit*, const char*> others[] = {
        {lineEdit_eopath, "*.xml"}, {lineEdit_dsmpath, "*.asc"}, {lineEdit_dompath, "*.tif"}};
    for (const auto& other : others) {
        // Text already in a field wins, even if it names a file in another folder.
        if (!other.first->text().isEmpty())
            continue;
        // Sorted by name, so that the first entry is the same on each run. The pattern ignores
        // case, which means that *.tif also finds e.TIF.
        const QFileInfoList found = folder.entryInfoList({QString::fromUtf8(other.second)},
                                                         QDir::Files | QDir::Readable, QDir::Name);
        if (!found.isEmpty())
            other.first->setText(found.first().absoluteFilePath());
    }
}

void ko_stationitemdlg::Warnings(const QString& text)
{
    ptrl::ShowMessageBox(mainWidget(), "提示", text.toStdString(), ptrl::Warning, ptrl::OkButton);
}
