/*
 * Gives BaseDialog and BaseWindow one shared frame, so the two classes differ in little more than
 * the FrameLook they pass. Each constructor sets up the window and then creates the title bar,
 * whose signals lead back to slots that minimise, maximise, restore or close. Painting goes
 * through paintFrame, as the system draws neither border nor background. The geometry to return to
 * is kept in the title bar: maximise stores it there and restore reads it back.
 */
#include "frame.h"

#include <framekit/BaseDialog.h>
#include <framekit/BaseWindow.h>

#include <QGuiApplication>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace framekit {

// Joins the rules into one sheet; without scrollBarRule just the QScrollBar entry is left out.
QString frameStyleSheet(bool scrollBarRule)
{
    static const char* const rules[] = {
        "QPushButton{background: rgb(0,82,155);color: rgb(10,231,252);}",
        "QPushButton::hover{background: rgb(0,82,155);color: white;font:bold;}",
        "QPushButton::disable{background: gray;color: white;}",
        "QLabel{background-color: transparent;color: rgb(10,231,252);}",
        "QLineEdit{background:transparent;color:rgb(10,231,252);border:0.5px solid rgba(10, 231, 252,100);}",
        "QGroupBox{background:transparent;color: rgb(10,231,252);border:0.5px solid rgba(10, 231, 252,100);}",
        "QComboBox{background: rgb(0,82,155);color: rgb(10,231,252);border:0.5px solid rgba(10, 231, 252,100);}",
        "QAbstractItemView{color:rgb(10,231,252);background-color:rgb(0,31,58);}",
        "QListView{color:rgb(10,231,252);background-color: rgba(0,82,155,200);border:0.5px solid rgba(10, 231, "
        "252,100);}",
        "QListView::item::hover{color:rgb(10,231,252);background-color: rgb(0,31,58);border:0.5px solid rgba(10, "
        "231, 252,100);}",
        "QDockWidget{background: rgb(0,82,155);color: rgb(10,231,252);}",
        "QTabWidget{background: rgb(0,82,155);color:rgb(10,231,252);}",
        "QTabWidget::item:selected{background: rgb(0,82,155);color: rgb(10,231,252);}",
        "QTreeWidget{background: transparent;color: rgb(10,231,252);border:0.5px solid rgba(10, 231, 252,100);}",
        "QTreeWidget::item:selected{background: rgb(0,82,155);color: rgb(10,231,252);}",
        "QTreeWidget::branch{color: rgb(10,231,252);}",
        "QTreeView{background:transparent;color: rgb(10,231,252);border:0.5px solid rgba(10, 231, 252,100);}",
        "QTreeView::item:selected{background-color: rgb(0,82,155);color: rgb(10,231,252);}",
        "QTableWidget{background: transparent;color: rgb(10,231,252);border:0.5px solid rgba(10, 231, 252,100);}",
        "QTableWidget::item::selected{background: rgb(0,82,155);color: rgb(10,231,252);}",
        "QTableWidget::item{background: transparent;color: rgb(10,231,252);}",
        "QTableView{background:transparent;color: rgb(10,231,252);border:0.5px solid rgba(10, 231, "
        "252,100);gridline-color:rgba(0,82,155,200);}",
        "QTableView::item:selected{background: rgb(0,82,155);color: rgb(10,231,252);}",
        "QHeaderView{background: rgb(0,82,155);color: rgb(10,231,252);}",
        "QMenu{background: rgb(0,82,155);}",
        "QMenu::item{background-color:transparent;color: rgb(10,231,252);}",
        "QMenu::item:selected{color:white;background-color: rgb(0,82,155);}",
        "QCheckBox{color:rgb(10,231,252);background: transparent;}",
        "QCheckBox::hover{color:rgb(10,231,252);background: transparent;}",
        "QAbstractItemDelegate{color:rgb(10,231,252);background-color: rgb(0,82,155);}",
        "QRadioButton{background: transparent;color:rgb(10,231,252);}",
        "QScrollBar{background: transparent;}",
        "QTableCornerButton::section{background: rgb(0,82,155);}",
        "QSpinBox{color: rgb(10,231,252);background-color: rgb(0,82,155);}",
        "QDoubleSpinBox{background:rgb(0,82,155);color: rgb(10,231,252);}",
    };
    QString sheet;
    // The entry is recognised by its exact text, so a change to the QScrollBar rule in the table
    // must be repeated in this comparison.
    for (const char* rule : rules)
        if (scrollBarRule || qstrcmp(rule, "QScrollBar{background: transparent;}") != 0)
            sheet += QLatin1String(rule);
    return sheet;
}

void setUpFrame(QWidget* frame, const FrameLook& look)
{
    frame->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint);
    // Lets the pixels outside paintFrame's rounded path stay see-through; without it the corners
    // would not look round.
    frame->setAttribute(Qt::WA_TranslucentBackground);
    frame->setWindowOpacity(0.9);
    // Appended to what the widget already has, so earlier rules survive, but where two are equally
    // specific the later one wins.
    frame->setStyleSheet(frame->styleSheet() + frameStyleSheet(look.scrollBarRule));
}

titleBar* makeTitleBar(QWidget* frame, const FrameLook& look)
{
    // The frame is the parent, so Qt deletes the bar together with it.
    titleBar* bar = new titleBar(frame);
    // This lifts the bar only above children that exist now. Widgets a form adds later are stacked
    // higher, which is why addTitleBarRoom has to keep them out of the top strip.
    bar->raise();
    bar->move(0, 0);
    bar->setBackgroundColor(look.titleColour, true);
    bar->setTitleIcon(":/Framekit/images/windowTitle.png", QSize(30, 30));
    return bar;
}

// Fills the whole widget with the gradient, inside corners of the given radius; radius 0 gives a
// plain rectangle. The painter is local and so has ended before the caller runs the base class's
// paintEvent.
void paintFrame(QWidget* frame, const FrameLook& look)
{
    QPainter painter(frame);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(0, 0, frame->width(), frame->height()), look.cornerRadius, look.cornerRadius);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The gradient has a fixed length whatever the window's size. A point lies (x + y) / 400 along
    // it: (100, 100) is halfway, and from (400, 0) or (200, 200) onwards the end colour simply
    // continues.
    QLinearGradient gradient(0, 0, 200, 200);
    gradient.setColorAt(0, QColor(0, 82, 155));
    gradient.setColorAt(1, QColor(0, 31, 58));
    painter.fillPath(path, QBrush(gradient));
}

// Height and top margin grow by the same amount, so the contents keep their size: a dialog 200
// high with a top margin of 9 becomes 230 high with 39. Nothing records that this was done, so a
// second call adds another 30; call it once, after the layout is installed.
void addTitleBarRoom(QWidget* frame)
{
    QLayout* layout = frame->layout();
    if (!layout)
        return;
    frame->resize(frame->width(), frame->height() + 30);
    QMargins margins = layout->contentsMargins();
    margins.setTop(margins.top() + 30);
    layout->setContentsMargins(margins);
}

void maximise(QWidget* frame, titleBar* bar)
{
    // Has to come before setGeometry, or the enlarged rectangle would be stored as the one to
    // restore.
    bar->saveRestoreInfo(frame->pos(), QSize(frame->width(), frame->height()));
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // Reaches 3 pixels past the available area on every side: 1920 x 1040 at (0, 0) becomes 1926 x
    // 1046 at (-3, -3). The primary screen is used even if the frame is on another one.
    frame->setGeometry(desktop.adjusted(-3, -3, 3, 3));
}

// Needs an earlier maximise, since the bar's stored size starts as (-1, -1). A frameless window
// has no border offset, so the saved pos() can be used directly as the geometry's corner.
void restore(QWidget* frame, titleBar* bar)
{
    QPoint pos;
    QSize size;
    bar->getRestoreInfo(pos, size);
    frame->setGeometry(QRect(pos, size));
}

// The values are the title colour, the corner radius and whether the sheet includes the scroll bar
// rule.
const FrameLook dialogLook{QColor(0, 82, 155), 0, true};
const FrameLook windowLook{QColor(0, 31, 58), 3, false};

} // namespace framekit

// ----------------------------------------------------------------- BaseDialog
BaseDialog::BaseDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags())
{
    framekit::setUpFrame(this, framekit::dialogLook);
    // Runs before the body of a derived constructor, so a form can use m_titleBar straight away.
    initTitleBar();
}

BaseDialog::~BaseDialog() = default;

// Not virtual: a derived class's initTitleBar, such as EPSGFrm's, is a separate method that
// adjusts the bar created here.
void BaseDialog::initTitleBar()
{
    m_titleBar = framekit::makeTitleBar(this, framekit::dialogLook);
    connect(m_titleBar, &titleBar::signalButtonCloseClicked, this, &BaseDialog::onButtonCloseClicked);
    connect(m_titleBar, &titleBar::signalButtonMinClicked, this, &BaseDialog::onButtonMinClicked);
    connect(m_titleBar, &titleBar::signalButtonMaxClicked, this, &BaseDialog::onButtonMaxClicked);
    connect(m_titleBar, &titleBar::signalButtonRestoreClicked, this, &BaseDialog::onButtonRestoreClicked);
}

void BaseDialog::loadStyleSheet()
{
    setStyleSheet(styleSheet() + framekit::frameStyleSheet(framekit::dialogLook.scrollBarRule));
}

void BaseDialog::updateLayout()
{
    framekit::addTitleBarRoom(this);
}

void BaseDialog::paintEvent(QPaintEvent* event)
{
    // Drawn before the base class's handling, so that the background lies beneath anything painted
    // later.
    framekit::paintFrame(this, framekit::dialogLook);
    QDialog::paintEvent(event);
}

void BaseDialog::onButtonMinClicked() { showMinimized(); }
void BaseDialog::onButtonMaxClicked() { framekit::maximise(this, m_titleBar); }
void BaseDialog::onButtonRestoreClicked() { framekit::restore(this, m_titleBar); }
// Closing a visible QDialog goes through reject(), so exec() returns Rejected. Forms that confirm
// with close() must report success in a field of their own.
void BaseDialog::onButtonCloseClicked() { close(); }

// ----------------------------------------------------------------- BaseWindow
BaseWindow::BaseWindow(QWidget* parent) : QWidget(parent, Qt::WindowFlags())
{
    framekit::setUpFrame(this, framekit::windowLook);
    initTitleBar();
}

BaseWindow::~BaseWindow() = default;

// The bar only emits; without these connections its buttons would leave the window unchanged.
void BaseWindow::initTitleBar()
{
    m_titleBar = framekit::makeTitleBar(this, framekit::windowLook);
    connect(m_titleBar, &titleBar::signalButtonCloseClicked, this, &BaseWindow::onButtonCloseClicked);
    connect(m_titleBar, &titleBar::signalButtonMinClicked, this, &BaseWindow::onButtonMinClicked);
    connect(m_titleBar, &titleBar::signalButtonMaxClicked, this, &BaseWindow::onButtonMaxClicked);
    connect(m_titleBar, &titleBar::signalButtonRestoreClicked, this, &BaseWindow::onButtonRestoreClicked);
}

void BaseWindow::loadStyleSheet()
{
    setStyleSheet(styleSheet() + framekit::frameStyleSheet(framekit::windowLook.scrollBarRule));
}

void BaseWindow::updateLayout()
{
    // As for dialogs, each call adds another 30 pixels.
    framekit::addTitleBarRoom(this);
}

void BaseWindow::paintEvent(QPaintEvent* event)
{
    framekit::paintFrame(this, framekit::windowLook);
    QWidget::paintEvent(event);
}

void BaseWindow::onButtonMinClicked() { showMinimized(); }
void BaseWindow::onButtonMaxClicked() { framekit::maximise(this, m_titleBar); }
void BaseWindow::onButtonRestoreClicked() { framekit::restore(this, m_titleBar); }
// close() destroys the window only if WA_DeleteOnClose is set, which this class does not do;
// otherwise the object remains and can be shown again.
void BaseWindow::onButtonCloseClicked() { close(); }
