// 书签列表 ("903 p_ViewportBookmark"): the bookmarks marked to be shown, as
// picture buttons in a dock on the left; a button pushes the text that
// moves the main view to its bookmark.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <QPointer>
#include <QSqlDatabase>
#include <QStringList>

class QDockWidget;
class QGroupBox;
class QMainWindow;
class QToolBox;
class QVBoxLayout;

namespace sightline {

class CViewportBookmark : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CViewportBookmark();

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    QDockWidget* dock() const { return m_dock; }
    QStringList buttonNames() const { return m_names; }

public slots:
    void slotUpdateBookmarkList();
    void slotSetting3DView();

public:
    // A bookmark's picture: its path from the working folder, else from
    // the program's folder.
    static QString thumbnail(const QString& path);

private:
    void clearList();
    void showDock();
    void fitDock(QMainWindow* window);

    std::string m_key;
    QSqlDatabase m_db;
    QPointer<QDockWidget> m_dock;
    QToolBox* m_toolBox = nullptr;
    QGroupBox* m_page = nullptr;
    QVBoxLayout* m_list = nullptr;
    QStringList m_names;
};

} // namespace sightline
