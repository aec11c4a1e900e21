/*
 * Edits the date and the video file of one observation of a high-consequence area. Changes in the
 * two fields go through their slots into m_time and m_mediapath, which serve as working copies.
 * OnOK alone moves them into m_item and sets m_result to 1, so a caller runs the dialog, tests
 * m_result and then reads m_item.
 */
#include "patrolcore/ko_polygonitemdlg.h"

#include "DialogForm.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionDialogs.h>

#include <QDateEdit>
#include <QLineEdit>

using namespace dlgform;

ko_polygonitemdlg::ko_polygonitemdlg(QWidget* parent) : BaseDialog(parent)
{
    begin(this, "ko_polygonitemdlg", 485, 151);
    QGridLayout* outer = grid(this, "gridLayout_4");
    QGridLayout* dateRow = innerGrid("gridLayout");
    dateRow->addWidget(label(this, "label", QStringLiteral("日期")), 0, 0);
    dateEdit_time = named<QDateEdit>(this, "dateEdit_time");
    dateEdit_time->setCalendarPopup(true);
    dateRow->addWidget(dateEdit_time, 0, 1);
    dateRow->addItem(hspace(18, 20), 0, 2);
    outer->addLayout(dateRow, 0, 0);
    QGridLayout* mediaRow = innerGrid("gridLayout_2");
    mediaRow->addWidget(label(this, "label_4", QStringLiteral("视频文件")), 0, 0);
    lineEdit_mediapath = named<QLineEdit>(this, "lineEdit_mediapath");
    mediaRow->addWidget(lineEdit_mediapath, 0, 1);
    pushButton_media = button(this, "pushButton_media", QStringLiteral("浏览"));
    mediaRow->addWidget(pushButton_media, 0, 2);
    outer->addLayout(mediaRow, 1, 0);
    QGridLayout* buttons = innerGrid("gridLayout_3");
    pushButton_OK = button(this, "pushButton_OK", QStringLiteral("确定"));
    pushButton_Cancle = button(this, "pushButton_Cancle", QStringLiteral("取消"));
    buttons->addWidget(pushButton_OK, 0, 0);
    buttons->addItem(hspace(88, 20), 0, 1);
    buttons->addWidget(pushButton_Cancle, 0, 2);
    outer->addLayout(buttons, 2, 0);
    title(this, QStringLiteral("高后果区观测信息"), TitleCloseOnly);

    // m_time is filled by a direct call because dateChanged is not connected yet. This also covers
    // an initDlg with today's date: the field does not change, no signal comes, and m_time is
    // already right.
    const QDate today = QDate::currentDate();
    dateEdit_time->setDate(today);
    OnChangeTime(today);
    updateLayout();
    m_result = 0;
    connect(dateEdit_time, &QDateEdit::dateChanged, this, &ko_polygonitemdlg::OnChangeTime);
    connect(lineEdit_mediapath, &QLineEdit::textChanged, this, &ko_polygonitemdlg::OnChangeMediapath);
    connect(pushButton_media, &QPushButton::clicked, this, &ko_polygonitemdlg::OnOpenMediapath);
    connect(pushButton_OK, &QPushButton::clicked, this, &ko_polygonitemdlg::OnOK);
    connect(pushButton_Cancle, &QPushButton::clicked, this, &ko_polygonitemdlg::OnCancle);
    setModal(true);
}

ko_polygonitemdlg::~ko_polygonitemdlg() = default;

// Setting the fields fires the slots, which bring m_time and m_mediapath along. QDateEdit ignores
// an invalid date, so the date shown before then stays.
void ko_polygonitemdlg::initDlg(const Ko_PolygonItem* item)
{
    if (!item)
        return;
    dateEdit_time->setDate(QDate(item->obdata.year, item->obdata.month, item->obdata.day));
    lineEdit_mediapath->setText(QString::fromStdString(item->path));
}

void ko_polygonitemdlg::OnChangeTime(const QDate& date)
{
    // Months count from 1 in both types: 5 March 2024 becomes 2024, 3, 5.
    m_time = Ko_Time{date.year(), date.month(), date.day()};
}

void ko_polygonitemdlg::OnChangeMediapath(const QString& text)
{
    lineEdit_mediapath->setText(text);  // the same text: no further signal
    m_mediapath = text.toStdString();
}

void ko_polygonitemdlg::OnOpenMediapath()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    const QString file = ptrl::ChooseOpenFile(ctx ? ctx->GetMainWidget() : nullptr,
                                              QStringLiteral("打开高后果区视频信息"), QStringLiteral("*.*"));
    // Going through the field lets OnChangeMediapath store the path; an empty name means nothing
    // was chosen.
    if (!file.isEmpty())
        lineEdit_mediapath->setText(file);
}

// The buttons are disabled first and not enabled again, as the dialog serves a single run. m_time
// and m_mediapath already hold the fields' contents, so no control is read here.
void ko_polygonitemdlg::OnOK(bool)
{
    pushButton_OK->setEnabled(false);
    pushButton_Cancle->setEnabled(false);
    m_result = 1;
    m_item.obdata = m_time;
    m_item.path = m_mediapath;
    close();
}

// m_item is left alone, so the edits end with the dialog.
void ko_polygonitemdlg::OnCancle(bool)
{
    m_result = 0;
    close();
}
