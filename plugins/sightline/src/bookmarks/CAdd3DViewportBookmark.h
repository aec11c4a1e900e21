// 添加三维书签 ("905 p_Add3DViewportBookmark"): the current view (the point
// under the view's centre, range, pitch and heading) is stored under a
// typed name in the bookmark table, with a thumbnail grabbed from the
// window. "OnInit", or else the first activation, installs the grab on the
// main camera.
#pragma once

#include "bookmarks/BookmarkTable.h"
#include "bookmarks/WindowCaptureCallback.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <QSqlDatabase>

namespace sightline {

class CAdd3DViewportBookmark : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CAdd3DViewportBookmark();

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    void OnMessage(std::string text) override;
    void InitInstance() override;

    // The folder of the thumbnails (beside the program) and the grab file.
    static QString thumbnailFolder();
    static QString grabFile() { return QStringLiteral("bookmarkView.bmp"); }

    // Stores the view under the name: refused names get their message;
    // false when nothing was stored.
    bool save(const QString& name, const BookmarkView& view);

signals:
    void sigAdd3DBookmark();

private:
    void installGrab();
    bool currentView(BookmarkView& out) const;

    std::string m_key;
    osg::ref_ptr<WindowCaptureCallback> m_grab;
    QSqlDatabase m_db;
};

} // namespace sightline
