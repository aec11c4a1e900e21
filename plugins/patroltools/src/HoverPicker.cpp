/*
 * Feeds the id under the mouse: install() puts an RTTPicker over the map into the view's handlers,
 * and its HoverPick callback filters the hits and stores the result.
 */
#include "HoverPicker.h"

#include "ToolKit.h"

#include <globe/CXViewer.h>

#include <osgViewer/View>

void HoverPick::onHit(earth::ObjectID id)
{
    if (m_counts(id)) {
        // A nonzero m_locked keeps a new counting hit from replacing the stored id.
        if (m_locked == 0)
            m_hoverId = id;
    } else if (!m_keep) {
        m_hoverId = kNone;
    }
}

bool HoverPick::accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter&)
{
    return ea.getEventType() == osgGA::GUIEventAdapter::MOVE;
}

void HoverPicker::install()
{
    // Even when the map or view turns out to be null, the old picker is gone and hoverId() gives
    // kNone.
    remove();
    earth::MapNode* map = patroltools::mapNode();
    osgViewer::View* view = g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
    if (!map || !view)
        return;
    m_picker = new earth::Util::RTTPicker(256);
    m_picker->addChild(map);
    m_callback = new HoverPick(m_counts, m_keep);
    m_picker->setDefaultCallback(m_callback.get());
    view->addEventHandler(m_picker.get());
}

void HoverPicker::remove()
{
    // The view's handler list holds its own reference, so clearing m_picker alone would leave the
    // picker running.
    if (m_picker.valid() && g_pCXviewer && g_pCXviewer->getViewer())
        g_pCXviewer->getViewer()->removeEventHandler(m_picker.get());
    m_picker = nullptr;
    m_callback = nullptr;
}
