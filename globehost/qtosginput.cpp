/*
 * Sits as an event filter in front of the 3D window and gives each input event two receivers: the
 * view's event queue, after translation to OSG's buttons, modifiers and key symbols, and the
 * window's Forward methods. The two are independent, so without a viewer or view only the
 * forwarding runs. Mouse, wheel and key events end here, while a resize adjusts the camera and
 * then goes on to the window.
 */
#include "qtosginput.h"

#include <engine/IOsgtWindow.h>

#include <globe/CXViewer.h>

#include <osg/Camera>
#include <osgGA/EventQueue>
#include <osgViewer/View>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

using Key = osgGA::GUIEventAdapter::KeySymbol;

int osgButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// Qt does not say which side's key is held, and the MODKEY masks cover both sides. Flags add up:
// Ctrl with Shift gives MODKEY_CTRL | MODKEY_SHIFT.
unsigned osgModifiers(Qt::KeyboardModifiers m)
{
    unsigned mask = 0;
    if (m & Qt::ShiftModifier)
        mask |= osgGA::GUIEventAdapter::MODKEY_SHIFT;
    if (m & Qt::ControlModifier)
        mask |= osgGA::GUIEventAdapter::MODKEY_CTRL;
    if (m & Qt::AltModifier)
        mask |= osgGA::GUIEventAdapter::MODKEY_ALT;
    if (m & Qt::MetaModifier)
        mask |= osgGA::GUIEventAdapter::MODKEY_META;
    return mask;
}

} // namespace

// The table has to come before the text, because Qt gives keys such as Escape, Tab and Return a
// control character as text, which is not the symbol OSG handlers compare with.
int QtOsgInput::osgKey(int qtKey, const QString& text)
{
    static const std::pair<int, int> special[] = {
        {Qt::Key_Escape, Key::KEY_Escape},     {Qt::Key_Tab, Key::KEY_Tab},
        {Qt::Key_Backspace, Key::KEY_BackSpace}, {Qt::Key_Return, Key::KEY_Return},
        {Qt::Key_Enter, Key::KEY_KP_Enter},    {Qt::Key_Insert, Key::KEY_Insert},
        {Qt::Key_Delete, Key::KEY_Delete},     {Qt::Key_Pause, Key::KEY_Pause},
        {Qt::Key_Home, Key::KEY_Home},         {Qt::Key_End, Key::KEY_End},
        {Qt::Key_Left, Key::KEY_Left},         {Qt::Key_Up, Key::KEY_Up},
        {Qt::Key_Right, Key::KEY_Right},       {Qt::Key_Down, Key::KEY_Down},
        {Qt::Key_PageUp, Key::KEY_Page_Up},    {Qt::Key_PageDown, Key::KEY_Page_Down},
        {Qt::Key_Shift, Key::KEY_Shift_L},     {Qt::Key_Control, Key::KEY_Control_L},
        {Qt::Key_Alt, Key::KEY_Alt_L},         {Qt::Key_Meta, Key::KEY_Meta_L},
        {Qt::Key_Space, Key::KEY_Space},
    };
    for (const auto& s : special)
        if (s.first == qtKey)
            return s.second;
    // Both enumerations number the function keys consecutively, so the distance from F1 carries
    // over: F5 is 4 past F1 and becomes KEY_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return Key::KEY_F1 + (qtKey - Qt::Key_F1);
    // The text carries the case that the Qt key code lacks: Key_A with "a" gives 97, with "A" 65.
    return text.isEmpty() ? 0 : int(text[0].unicode());
}

QtOsgInput::QtOsgInput(e3d::IOsgtWindow* window, CXViewer* viewer) : QObject(window), m_window(window), m_viewer(viewer)
{
    window->installEventFilter(this);
}

QtOsgInput::~QtOsgInput()
{
    m_window->removeEventFilter(this);
}

// Returning true keeps the event from the window's own handlers, so the Forward calls are how the
// window hears of mouse and key events.
bool QtOsgInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    osgViewer::View* view = m_viewer ? m_viewer->getViewer() : nullptr;
    osgGA::EventQueue* queue = view ? view->getEventQueue() : nullptr;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (queue) {
            // Set before the event is queued, since the queue copies its current state, modifiers
            // included, into each new event.
            queue->getCurrentEventState()->setModKeyMask(osgModifiers(e->modifiers()));
            const float x = e->x(), y = e->y();
            if (event->type() == QEvent::MouseButtonPress)
                queue->mouseButtonPress(x, y, osgButton(e->button()));
            else if (event->type() == QEvent::MouseButtonRelease)
                queue->mouseButtonRelease(x, y, osgButton(e->button()));
            else if (event->type() == QEvent::MouseButtonDblClick)
                queue->mouseDoubleButtonPress(x, y, osgButton(e->button()));
            else
                queue->mouseMotion(x, y);
        }
        if (event->type() == QEvent::MouseButtonPress)
            m_window->ForwardMousePress(e);
        else if (event->type() == QEvent::MouseButtonRelease)
            m_window->ForwardMouseRelease(e);
        else if (event->type() == QEvent::MouseButtonDblClick)
            m_window->ForwardMouseDoubleClick(e);
        else
            m_window->ForwardMouseMove(e);
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // Only the sign counts: a delta of 120 or 240 queues one scroll step. A purely horizontal
        // wheel has y of 0 and queues nothing.
        if (queue && e->angleDelta().y() != 0)
            queue->mouseScroll(e->angleDelta().y() > 0 ? osgGA::GUIEventAdapter::SCROLL_UP
                                                       : osgGA::GUIEventAdapter::SCROLL_DOWN);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* e = static_cast<QKeyEvent*>(event);
        const int key = osgKey(e->key(), e->text());
        // A key without a symbol is kept out of the queue but still reaches the window below, on
        // press as well as on release.
        if (queue && key) {
            queue->getCurrentEventState()->setModKeyMask(osgModifiers(e->modifiers()));
            if (event->type() == QEvent::KeyPress)
                queue->keyPress(key);
            else
                queue->keyRelease(key);
        }
        if (event->type() == QEvent::KeyPress)
            m_window->ForwardKeyPress(e);
        else
            m_window->ForwardKeyRelease(e);
        return true;
    }
    case QEvent::Resize: {
        auto* e = static_cast<QResizeEvent*>(event);
        // At least 1 each way, because the height divides the aspect ratio below.
        const int w = std::max(1, e->size().width()), h = std::max(1, e->size().height());
        if (view) {
            osg::Camera* camera = view->getCamera();
            if (osg::GraphicsContext* gc = camera->getGraphicsContext())
                gc->resized(0, 0, w, h);
            camera->setViewport(0, 0, w, h);
            double fovy, aspect, zNear, zFar;
            // Keeps the vertical field of view and changes only the aspect: 1200 by 600 gives 2.0.
            // A projection that is not a perspective one is left as it is.
            if (camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar))
                camera->setProjectionMatrixAsPerspective(fovy, double(w) / h, zNear, zFar);
        }
        if (queue) {
            queue->windowResize(0, 0, w, h);
            // OSG's own windows take w - 1 as the last input pixel; the view
            // keeps the range the viewer gave it at start-up: Qt's size.
            queue->getCurrentEventState()->setInputRange(0.0f, 0.0f, float(w), float(h));
        }
        return false; // the window re-places its overlays too
    }
    default:
        return false;
    }
}
