/*
 * Draws a new path by mouse and hands it to the shared CXPathManager. Active() opens the name
 * dialog, and mouse events are ignored until it is answered. Clicks then collect points and mouse
 * moves redraw the curve; a right click pushes the name as a text, and OnMessage checks the name
 * and stores the points. m_state runs from 0 (no point yet) through 1 (drawing) to 2 and 3
 * (finished), and InitInstance sets it back.
 */
#include "CXGeneratePathHandler.h"

#include "CXPathManager.h"
#include "PathNameDialogs.h"
#include "PathTexts.h"

#include <scenehub/CommandHandler.h>

#include <osgViewer/View>

namespace flythrough {

CXGeneratePathHandler::CXGeneratePathHandler()
    : FlyTool("735 P_GENERATE_PATH", "绘制路径", "绘制路径", "路径", "generatePath.png")
{
}

void CXGeneratePathHandler::Active()
{
    osgCmd("绘制路径");
    setStatbarTip(QStringLiteral("绘制路径：鼠标左键绘制，右键结束"));
    // Makes the next redraw take its origin from the new path's first point.
    m_takeOrigin = true;
    // The pointer is a QPointer, so it is null again once the dialog has deleted itself on close.
    if (m_nameDialog) // the previous, unanswered dialog goes
        m_nameDialog->deleteLater();
    m_nameDialog = new PathNameDialog(nullptr);
    m_nameDialog->setAttribute(Qt::WA_DeleteOnClose);
    // The cast picks the (int, QString) overload, since the header also brings in the base class's
    // onFormAction.
    connect(m_nameDialog.data(), &PathNameDialog::S_OKClicked, this,
            static_cast<void (CXGeneratePathHandler::*)(int, QString)>(&CXGeneratePathHandler::onFormAction));
    m_nameDialog->show();
    m_nameGiven = false;
}

// Any answer unlocks drawing, but only action 1 replaces the name; otherwise m_pathName stays as
// it was.
void CXGeneratePathHandler::onFormAction(int action, QString text)
{
    if (action == 1)
        m_pathName = text;
    m_nameGiven = true;
}

void CXGeneratePathHandler::InitInstance()
{
    m_state = 0;
    m_picked = osg::Vec3d();
    m_points = nullptr;
}

void CXGeneratePathHandler::Deactive()
{
    emit isrun(false);
    if (CityLayout::Bezier3Curve* curve = CXPathManager::Instance()->GetCurrentCurve())
        curve->show(false);
}

bool CXGeneratePathHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_nameGiven)
        return false;
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            m_pressX = ea.getX();
            m_pressY = ea.getY();
        }
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            // Once the path is finished, left clicks add nothing until InitInstance resets the
            // state.
            if (!view || m_state > 1)
                break;
            osg::Vec3d p = Scenehub::pick(view, ea);
            if (Scenehub::isMiss(p))
                break;
            // A release away from the press position is a drag of the globe, not a click, and adds
            // no point.
            if (ea.getX() != m_pressX || ea.getY() != m_pressY)
                break;
            p.z() += 1.0;
            m_picked = p;
            if (m_state == 0 && !m_points.valid()) {
                m_points = new osg::Vec3dArray();
                // The first click is stored twice: one copy stays fixed and the last follows the
                // mouse. After clicking A and moving to B the array is A, B; clicking at B fixes
                // that entry and appends a new last one.
                m_points->push_back(p);
                m_points->push_back(p);
                m_state = 1;
            } else if (m_state == 1) {
                m_points->push_back(p);
            }
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            if (m_state == 1) {
                // OnMessage does the storing when this text comes back, so m_points has to stay
                // alive after drawing ends.
                osgPush((std::string(kPathNameText) + m_pathName.toStdString()).c_str());
                m_state = 2;
            } else if (m_state == 2) {
                m_state = 3;
            }
        }
        break;
    case osgGA::GUIEventAdapter::MOVE:
        if (m_state == 1 && view) {
            const osg::Vec3d p = Scenehub::pick(view, ea);
            if (!Scenehub::isMiss(p) && m_points->size() > 1)
                m_points->back() = p;
            redraw();
        }
        break;
    default:
        break;
    }
    return false;
}

// Builds a fresh curve from the current points and makes it the shown one. The origin is taken
// once per path, so each redraw uses the same one even as points are added.
void CXGeneratePathHandler::redraw()
{
    if (!m_points.valid())
        return;
    if (!m_points->empty() && m_takeOrigin) {
        m_origin = m_points->front();
        m_takeOrigin = false;
    }
    osg::ref_ptr<CityLayout::Bezier3Curve> curve = new CityLayout::Bezier3Curve(m_points.get(), m_origin, 20);
    CXPathManager::Instance()->SetCurrentCurve(curve.get());
}

// With abc and abc1 taken the result is abc2. The empty string means that base and all its hundred
// numbered forms are in use, and callers have to test for it.
std::string CXGeneratePathHandler::uniqueName(const std::string& base)
{
    const PathMap paths = CXPathManager::Instance()->GetPaths();
    if (!paths.count(base))
        return base;
    for (int i = 1; i <= 100; ++i) {
        const std::string name = base + std::to_string(i);
        if (!paths.count(name))
            return name;
    }
    return std::string();
}

void CXGeneratePathHandler::OnMessage(std::string text)
{
    const std::string prefix(kPathNameText);
    if (text.compare(0, prefix.size(), prefix) != 0)
        return;
    CXPathManager* store = CXPathManager::Instance();
    // Reading first lets uniqueName compare with the stored paths; a failed read is reported and
    // the method goes on.
    if (!store->ReadPaths())
        tell(store->readError());
    const std::string base = text.substr(prefix.size());
    QString why;
    if (!validPathName(base, &why)) {
        tell(QStringLiteral("路径“%1”未保存：%2").arg(QString::fromStdString(base), why));
        return;
    }
    const std::string name = uniqueName(base);
    if (name.empty()) {
        tell(QStringLiteral("路径“%1”及其编号1至100都已被占用，路径未保存，请换一个名称")
                 .arg(QString::fromStdString(base)));
        return;
    }
    // No click has been made yet, so there is nothing to store.
    if (!m_points.valid())
        return;
    store->AddPath(name, m_points.get());
    if (CityLayout::Bezier3Curve* curve = store->GetCurrentCurve())
        if (curve->points() == m_points.get())
            curve->setPathName(name);
    if (!store->writeError().isEmpty())
        tell(store->writeError());
    else
        say(QStringLiteral("绘制路径：已保存“%1”，%2个点").arg(QString::fromStdString(name)).arg(m_points->size()));
}

} // namespace flythrough
