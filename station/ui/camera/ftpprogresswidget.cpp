/*
 * Builds the transfer window in code and turns progress events into changes of the bar, the count
 * label and the log. The number given to updateProgressInfo is either a percentage or a status
 * code, and the branch it selects decides which of the three change. Log text goes through
 * insertLine, which relies on the cursor reset connected in the constructor to stack entries from
 * the top. Mouse events are handed to m_drag, since the window has no system frame.
 */
#include "ftpprogresswidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

FtpProgressWidget::FtpProgressWidget(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)
{
    setObjectName("FtpProgressWidget");
    setWindowTitle(QStringLiteral("远程传输"));
    resize(459, 325);
    // Qt leaves this window out when it decides whether the last window has closed and the
    // application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    const QString font = QStringLiteral("font: 10pt '微软雅黑';font-size:16px;");

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName("verticalLayout_2");
    outer->setSpacing(6);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* titleBar = new QWidget(this);
    titleBar->setObjectName("widget");
    titleBar->setMinimumSize(0, 30);
    titleBar->setMaximumSize(16777215, 22);
    titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* tv = new QVBoxLayout(titleBar);
    tv->setObjectName("verticalLayout");
    tv->setSpacing(0);
    tv->setContentsMargins(0, 0, 0, 0);
    auto* th = new QHBoxLayout;
    th->setObjectName("horizontalLayout_2");
    auto* title = new QLabel(QStringLiteral("  远程传输"), titleBar);
    title->setObjectName("label_3");
    title->setMinimumSize(80, 22);
    title->setMaximumSize(90, 22);
    title->setStyleSheet(font + "font-weight:bold;");
    m_close = new QToolButton(titleBar);
    m_close->setObjectName("toolButton_2");
    m_close->setFixedSize(25, 25);
    m_close->setIcon(QIcon(":/img/public/close.png"));
    m_close->setText(QStringLiteral("×"));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setStyleSheet("background-color: transparent;");
    th->addWidget(title);
    th->addStretch();
    th->addWidget(m_close);
    tv->addLayout(th);
    outer->addWidget(titleBar);

    // The body's children have fixed positions and no layout, so enlarging the window neither
    // moves nor stretches them.
    auto* body = new QWidget(this);
    body->setObjectName("widget_2");
    body->setMinimumHeight(200);
    auto* caption = new QLabel(QStringLiteral("传输进度："), body);
    caption->setObjectName("label");
    caption->setGeometry(20, 40, 81, 21);
    caption->setStyleSheet(font);
    m_bar = new QProgressBar(body);
    m_bar->setObjectName("progressBar");
    m_bar->setGeometry(100, 40, 251, 23);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setAlignment(Qt::AlignCenter);
    m_bar->setStyleSheet(font + "QProgressBar{border:none;border-radius:6px;background:#FFFFFF;}"
                                "QProgressBar::chunk{background:#399D2B;border-radius:6px;}");
    m_count = new QLabel(body);
    m_count->setObjectName("label_2");
    m_count->setGeometry(360, 40, 91, 21);
    m_count->setStyleSheet(font);
    m_log = new QPlainTextEdit(body);
    m_log->setObjectName("plainTextEdit");
    m_log->setGeometry(20, 100, 411, 171);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_log->setStyleSheet(font + "border:1px solid #399D2B;border-radius:2px;background:#FFFFFF;color:#000000;");
    outer->addWidget(body);

    connect(m_close, &QToolButton::clicked, this, [this] { emit signalWidgetClosed(); });
    // Every change puts the cursor back to the start: the newest entry stands first.
    connect(m_log, &QPlainTextEdit::textChanged, this, [this] { m_log->moveCursor(QTextCursor::Start); });
}

void FtpProgressWidget::insertLine(const QString& text)
{
    // Inserts at the text cursor, not at the end; the line break closing the entry pushes older
    // text down.
    m_log->insertPlainText(text);
}

void FtpProgressWidget::updateProgressInfo(int progress, qint64 done, qint64 total, const QString& path)
{
    // Checked before the new entry goes in. One-line entries leave an empty last block, so 100 of
    // them count as 101 and the next call empties the log, whatever its code.
    if (m_log->blockCount() > 100)
        m_log->clear();
    // A negative value also lands here: QProgressBar ignores values outside its range, so the bar
    // stays put while count and path are still written.
    if (progress <= 100) {
        m_count->setText(QStringLiteral("%1/%2").arg(done).arg(total));
        m_bar->setValue(progress);
        insertLine(path + "\r\n");
    } else if (progress == 101) {
        m_bar->setValue(100);
        insertLine(QStringLiteral("影像已是最新数据\r\n"));
    } else if (progress == 102) {
        insertLine(QStringLiteral("影像路径更新:") + path + "\r\n");
    } else if (progress == 103) {
        insertLine(QStringLiteral("影像路径更新:") + path + "\r\n");
        // Inserted second, so it stands above the path line.
        insertLine(QStringLiteral("影像远程同步完成\r\n"));
    }
}

void FtpProgressWidget::mousePressEvent(QMouseEvent* e)
{
    // Presses on the title bar and labels arrive here because those children leave them unhandled
    // and Qt passes them to the parent.
    m_drag.press(e);
    QWidget::mousePressEvent(e);
}

void FtpProgressWidget::mouseMoveEvent(QMouseEvent* e)
{
    m_drag.move(this, e);
    QWidget::mouseMoveEvent(e);
}

void FtpProgressWidget::mouseReleaseEvent(QMouseEvent* e)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(e);
}
