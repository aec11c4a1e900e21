/*
 * Provides a window's own title bar: icon, title, buttons, dragging and an optional rolling title.
 * Button clicks and double clicks swap the maximise and restore buttons where needed and emit
 * signals; resizing and closing are left to whoever receives them, while dragging moves the window
 * directly. Whether the window counts as maximised is not stored but read from the hidden maximise
 * button, so button visibility and window state have to change together. The look given at
 * construction selects the style sheet, the rolling position and the widget that a drag moves.
 */
#include <framekit/titleBar.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// One rolling position per class, shared by all its title bars.
int g_titleBarRoll = 0;
int g_mainWindowTitleBarRoll = 0;

// The title bar's style sheet: each piece after eight tabs.
QString styleSheetOf(bool mainWindow)
{
    // Used in both the normal and the hover rule, so a button's text keeps its size under the
    // mouse.
    const QString buttonFont = mainWindow ? "font-size: 14px;" : "font-size: 13px;";
    const QStringList pieces = {
        "QPushButton{",
        mainWindow ? "background: rgb(0,31,58);" : "background: transparent;",
        mainWindow ? "color: transparent;" : "color: rgb(10,231,252);",
        "border:0px solid rgb(0,31,58);",
        "font-family: YouYuan;",
        buttonFont,
        "font:bold;",
        "}",
        "QPushButton::hover{",
        "background: transparent;",
        "color: white;",
        "border:1px solid rgb(10,231,252);",
        "font-family: YouYuan;",
        buttonFont,
        "font:bold;",
        "}",
        "QLabel{",
        "background-color: transparent;",
        "color: rgb(10,231,252);",
        "font-family: YouYuan;",
        mainWindow ? "font-size: 15px;" : "font-size: 13px;",
        "font:bold;",
        "}",
    };
    QString sheet;
    for (const QString& piece : pieces)
        sheet += QString(8, QLatin1Char('\t')) + piece;
    return sheet;
}

} // namespace

titleBar::titleBar(QWidget* parent) : titleBar(parent, Look::Frame) {}

titleBar::titleBar(QWidget* parent, Look look) : QWidget(parent, Qt::WindowFlags()), m_look(look)
{
    // The controls must exist before initConnections can connect them.
    initControl();
    initConnections();
    loadStyleSheet();
}

titleBar::~titleBar() = default;

void titleBar::initControl()
{
    m_icon = new QLabel();
    m_title = new QLabel();
    m_buttonMin = new QPushButton();
    m_buttonRestore = new QPushButton();
    m_buttonMax = new QPushButton();
    m_buttonClose = new QPushButton();

    struct Button
    {
        QPushButton* button;
        const char* icon;
        const char* name;
        const char* tip;
    };
    const Button buttons[] = {{m_buttonMin, ":/Framekit/images/min.png", "ButtonMin", "最小化"},
                              {m_buttonMax, ":/Framekit/images/max.png", "ButtonMax", "最大化"},
                              {m_buttonRestore, ":/Framekit/images/restore.png", "ButtonRestore", "还原"},
                              {m_buttonClose, ":/Framekit/images/close.png", "ButtonClose", "关闭"}};
    for (const Button& b : buttons) {
        b.button->setFixedSize(27, 27);
        b.button->setIcon(QIcon(b.icon));
        b.button->setIconSize(QSize(27, 27));
        b.button->setObjectName(b.name);
        b.button->setToolTip(QString::fromUtf8(b.tip));
    }
    m_title->setObjectName("TitleContent");

    // The labels and buttons were made without a parent; adding them to the layout installed here
    // makes the bar their parent and owner.
    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_buttonMin);
    layout->addWidget(m_buttonRestore);
    layout->addWidget(m_buttonMax);
    layout->addWidget(m_buttonClose);
    layout->setContentsMargins(5, 0, 0, 0);
    layout->setSpacing(1);
    // The title takes the spare width, which keeps the buttons at the right end.
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    setFixedHeight(30);
    setWindowFlags(Qt::FramelessWindowHint);
}

void titleBar::initConnections()
{
    connect(m_buttonClose, &QPushButton::clicked, this, &titleBar::onButtonCloseClicked);
    connect(m_buttonMin, &QPushButton::clicked, this, &titleBar::onButtonMinClicked);
    connect(m_buttonMax, &QPushButton::clicked, this, &titleBar::onButtonMaxClicked);
    connect(m_buttonRestore, &QPushButton::clicked, this, &titleBar::onButtonRestoreClicked);
}

void titleBar::loadStyleSheet()
{
    // Adds to a style sheet already set on the bar rather than replacing it.
    setStyleSheet(styleSheet() + styleSheetOf(m_look == Look::MainWindow));
}

void titleBar::setBackgroundColor(QColor color, bool isTransparent)
{
    m_background = color;
    m_transparent = isTransparent;
    update();
}

void titleBar::setTitleIcon(QString path, QSize size)
{
    m_icon->setPixmap(QPixmap(path).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void titleBar::setTitleContent(QString text, int pointSize)
{
    // The two spaces are kept in m_titleText as well, so they count in the length that onRollTitle
    // works with.
    text += QStringLiteral("  ");
    QFont font = m_title->font();
    font.setPointSize(pointSize);
    m_title->setFont(font);
    m_title->setText(text);
    m_titleText = text;
}

void titleBar::setTitleWidth(int width)
{
    setFixedWidth(width);
}

// Hides the buttons a type does without; it shows none again. The restore button is hidden for all
// three types, and with TitleMinMaxClose it appears once the window is maximised.
void titleBar::setButtonType(ButtonType type)
{
    m_buttonType = type;
    switch (type) {
    case TitleMinClose:
        m_buttonRestore->setVisible(false);
        m_buttonMax->setVisible(false);
        break;
    case TitleMinMaxClose:
        m_buttonRestore->setVisible(false);
        break;
    case TitleCloseOnly:
        m_buttonRestore->setVisible(false);
        m_buttonMax->setVisible(false);
        m_buttonMin->setVisible(false);
        break;
    default:
        break;
    }
}

// Moves the title on every 200 ms. One call per bar is enough, since each call adds a connection
// of its own.
void titleBar::setTitleRoll()
{
    connect(&m_rollTimer, &QTimer::timeout, this, &titleBar::onRollTitle);
    m_rollTimer.start(200);
}

void titleBar::setWindowBorderWidth(int width)
{
    m_borderWidth = width;
}

// Position and size are only kept here for the owner to fetch with getRestoreInfo; the bar does
// not apply them.
void titleBar::saveRestoreInfo(QPoint pos, QSize size)
{
    m_restorePos = pos;
    m_restoreSize = size;
}

void titleBar::getRestoreInfo(QPoint& pos, QSize& size)
{
    pos = m_restorePos;
    size = m_restoreSize;
}

// Without tracking a widget gets mouse moves only while a button is held. The labels and buttons
// cover much of the bar, so they need the setting too.
void titleBar::setSupportStretch(bool on)
{
    setMouseTracking(on);
    for (QWidget* child : findChildren<QWidget*>())
        child->setMouseTracking(on);
}

void titleBar::onButtonMinClicked()
{
    emit signalButtonMinClicked();
}

void titleBar::onButtonMaxClicked()
{
    // The buttons are swapped before the signal goes out, so the bar already counts as maximised
    // while the connected slots run.
    m_buttonRestore->setVisible(true);
    m_buttonMax->setVisible(false);
    emit signalButtonMaxClicked();
}

void titleBar::onButtonRestoreClicked()
{
    m_buttonRestore->setVisible(false);
    m_buttonMax->setVisible(true);
    emit signalButtonRestoreClicked();
}

void titleBar::onButtonCloseClicked()
{
    emit signalButtonCloseClicked();
}

void titleBar::onRollTitle()
{
    int& position = m_look == Look::MainWindow ? g_mainWindowTitleBarRoll : g_titleBarRoll;
    // With a title of 4 characters the positions run from 0 to 4. At 4 the label is empty for one
    // tick, then 5 is past the end and the text starts again. The test also catches a shared
    // position left beyond the end of a shorter title.
    if (position > m_titleText.length())
        position = 0;
    m_title->setText(m_titleText.mid(position));
    ++position;
}

// A main window's bar sits one level deeper, so its drag moves the grandparent. The result is null
// when there is no such widget, which mouseMoveEvent checks.
QWidget* titleBar::dragTarget() const
{
    QWidget* parent = parentWidget();
    if (m_look == Look::MainWindow && parent)
        return parent->parentWidget();
    return parent;
}

bool titleBar::maximised() const
{
    // While maximised the restore button stands in for the maximise button.
    return m_buttonMax->isHidden();
}

void titleBar::mousePressEvent(QMouseEvent* event)
{
    // A maximised window must not be dragged. The type is tested first because TitleMinClose and
    // TitleCloseOnly hide the maximise button for good, and maximised() alone would then block
    // every drag.
    if (m_buttonType != TitleMinMaxClose || !maximised()) {
        m_pressed = true;
        m_dragStart = event->globalPos();
    }
    QWidget::mousePressEvent(event);
}

void titleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed) {
        if (QWidget* target = dragTarget())
            target->move(target->pos() + (event->globalPos() - m_dragStart));
        // The start moves along with the mouse, so each event adds just the latest step. Pressed
        // at (100,100) and moved to (110,105), the window shifts by (10,5) and the next step
        // counts from (110,105).
        m_dragStart = event->globalPos();
    }
    QWidget::mouseMoveEvent(event);
}

void titleBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

// Does the same as the maximise and restore buttons, for bars that have both.
void titleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_buttonType == TitleMinMaxClose) {
        if (!maximised()) {
            m_buttonRestore->setVisible(true);
            m_buttonMax->setVisible(false);
            emit signalButtonMaxClicked();
        } else {
            m_buttonRestore->setVisible(false);
            m_buttonMax->setVisible(true);
            emit signalButtonRestoreClicked();
        }
    }
    // Qt's base handler passes a double click on to mousePressEvent. The buttons have been swapped
    // by then, so no drag begins on a window just maximised.
    QWidget::mouseDoubleClickEvent(event);
}

void titleBar::paintEvent(QPaintEvent* event)
{
    if (!m_transparent) {
        QPainter painter(this);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(QRect(0, 0, width(), height()), 0, 0);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path, QBrush(m_background));
    }
    // Follow the window's width.
    if (QWidget* parent = parentWidget())
        if (width() + m_borderWidth != parent->width())
            setFixedWidth(parent->width() - m_borderWidth);
    QWidget::paintEvent(event);
}

mianwindowTitleBar::mianwindowTitleBar(QWidget* parent) : titleBar(parent, Look::MainWindow) {}

mianwindowTitleBar::~mianwindowTitleBar() = default;
