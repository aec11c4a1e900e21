/*
 * Shows one processing result in a frameless window and stores a JPEG picture of it. The
 * constructor builds two parts: a content widget, which is what gets pictured, and a strip below
 * it with the save button, which stays out of the picture. setResultInfo fills the content and
 * remembers the target path; slotOnSaveResult takes that path, asks before overwriting and passes
 * it to saveSheet, which grabs the content widget. Until a path has been set, pressing save does
 * nothing. The mouse handlers share a pressed flag and a press position, so that the window can be
 * dragged without a system title bar.
 */
#include "saveresultform.h"

#include "mymessagebox.h"
#include "skylookcommon/checkedwrite.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

saveResultForm::saveResultForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("saveResultForm");
    setWindowTitle(QStringLiteral("结果存储--专题图"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_StyledBackground);
    // Closing deletes the object, so it has to live on the heap, and a pointer kept elsewhere is
    // dead after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet("#widget_3{background: white;}");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_content = new QWidget(this);
    m_content->setObjectName("widget_3");
    auto* cv = new QVBoxLayout(m_content);
    cv->setContentsMargins(0, 0, 0, 0);
    auto* titleBar = new QWidget(m_content);
    titleBar->setObjectName("widget_6");
    titleBar->setFixedHeight(30);
    titleBar->setStyleSheet("#widget_6{border-image: url(:/img/public/titlebackground.png);}");
    auto* th = new QHBoxLayout(titleBar);
    th->setContentsMargins(4, 0, 4, 0);
    th->addStretch();
    auto* close = new QToolButton(titleBar);
    close->setObjectName("toolButton_2");
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭"));
    th->addWidget(close);
    cv->addWidget(titleBar);

    m_titleEdit = new QLineEdit(QStringLiteral("植被覆盖度图"), m_content);
    m_titleEdit->setObjectName("lineEdit");
    m_titleEdit->setFixedHeight(50);
    m_titleEdit->setAlignment(Qt::AlignCenter);
    m_titleEdit->setStyleSheet("font: 14pt \"微软雅黑\"; background: transparent; border: none;");
    cv->addWidget(m_titleEdit);

    auto* row = new QHBoxLayout;
    m_picture = new QLabel(m_content);
    m_picture->setObjectName("label_2");
    m_picture->setScaledContents(true);
    row->addWidget(m_picture);
    auto* side = new QVBoxLayout;
    m_info = new QTextEdit(m_content);
    m_info->setObjectName("textEdit");
    m_info->setReadOnly(true);
    // With the scroll bar off, text below the visible height could not be seen or pictured;
    // setResultInfo therefore fits the height to the text.
    m_info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_info->setStyleSheet("font: 12pt \"微软雅黑\"; background: transparent; border: none;");
    side->addWidget(m_info);
    m_note = new QTextEdit(m_content);
    m_note->setObjectName("textEdit_Note");
    m_note->setPlaceholderText(QStringLiteral("备注："));
    m_note->setStyleSheet("font: 12pt \"微软雅黑\";");
    side->addWidget(m_note);
    m_date = new QLabel(m_content);
    m_date->setObjectName("label_3");
    m_date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_date->setWordWrap(false);
    m_date->setStyleSheet("font: 12pt \"微软雅黑\";");
    side->addWidget(m_date);
    row->addLayout(side);
    cv->addLayout(row, 1);
    outer->addWidget(m_content, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName("widget_4");
    auto* bh = new QHBoxLayout(bottom);
    bh->addStretch();
    m_save = new QPushButton(QStringLiteral("保存"), bottom);
    m_save->setObjectName("pushButton");
    bh->addWidget(m_save);
    outer->addWidget(bottom);

    connect(m_save, &QPushButton::clicked, this, &saveResultForm::slotOnSaveResult);
    connect(close, &QToolButton::clicked, this, &saveResultForm::soltOnCancelClicked);
    // This is real text, unlike the placeholder with the same words: it shows up in the saved
    // picture even if the user adds nothing.
    m_note->insertPlainText(QStringLiteral("备注："));
}

saveResultForm::~saveResultForm() = default;

void saveResultForm::setResultInfo(const QVariantMap& sheet)
{
    // The separator is empty, so line breaks must come with the entries: "a\n" and "b" give two
    // lines, "a" and "b" give "ab".
    const QString info = sheet.value("info").toStringList().join(QString());
    m_thematic = sheet.value("thematic").toString();
    m_titleEdit->setText(sheet.value("title").toString());
    m_date->setText(sheet.value("date").toString());
    m_info->setPlainText(info);
    const QPixmap picture(sheet.value("image").toString());
    m_picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Half size by integer division: an 801 x 600 picture is shown at 400 x 300. A file that does
    // not load gives a null pixmap of size 0 x 0, and the label shrinks to nothing.
    m_picture->setFixedSize(picture.width() / 2, picture.height() / 2);
    m_picture->clear();
    m_picture->setPixmap(picture);
    // The height of the text depends on where it wraps, so the width must be set before the size
    // is read.
    m_info->document()->setTextWidth(m_info->viewport()->width());
    const int h = int(m_info->document()->size().height());
    if (h != m_info->height())
        m_info->setFixedHeight(h);
}

bool saveResultForm::saveSheet(const QString& path) const
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory first, so an encoding failure returns before the target is
    // opened.
    if (!m_content->grab().save(&buffer, "jpg"))
        return false;
    QSaveFile file(path);
    // The chain stops at the first failure. After a short write commit is not reached, and the
    // QSaveFile drops its temporary file when it goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size() && CheckedWrite::commit(file);
}

void saveResultForm::slotOnSaveResult()
{
    if (m_thematic.isEmpty())
        return;
    if (QFile::exists(m_thematic)) {
        MyMessageBox ask(QStringLiteral("系统提示"),
                         QStringLiteral("记录单：%1\n已存在，是否继续并覆盖？").arg(m_thematic), 0, this);
        // Any answer but 1 leaves the existing file alone.
        if (ask.exec() != 1)
            return;
    }
    const bool saved = saveSheet(m_thematic);
    MyMessageBox done(QStringLiteral("结果保存"),
                      saved ? QStringLiteral("记录图保存成功！") : QStringLiteral("记录图保存失败！"), 1, this);
    done.exec();
}

void saveResultForm::soltOnCancelClicked() { close(); }

void saveResultForm::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = e->pos();
    }
}

void saveResultForm::mouseMoveEvent(QMouseEvent* e)
{
    // Event positions are relative to the window being moved, so the difference is the step still
    // to go. With the window at (100,100), a press at (10,10) and the pointer now at (15,12), it
    // moves to (105,102), which puts the pointer back over (10,10).
    if (m_pressed)
        move(pos() + e->pos() - m_pressPos);
}

void saveResultForm::mouseReleaseEvent(QMouseEvent*) { m_pressed = false; }
