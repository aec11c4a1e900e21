/*
 * Shows the ticked bookmarks as picture buttons in a dock on the left and moves the main view when
 * one is clicked. Activation and the update slot, which the add tool and the management dialog
 * signal, both empty the list and then build it again from the database. m_names runs parallel to
 * the buttons in m_list, so a button's place in the layout yields the name to look up.
 */
#include "CViewportBookmark.h"

#include "bookmarks/BookmarkTable.h"
#include "tools/ToolSupport.h"

#include <engine/IEngineContext.h>
#include <engine/MessageCenter.h>

#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QToolBox>
#include <QVBoxLayout>

#include <algorithm>

namespace sightline {

CViewportBookmark::CViewportBookmark() : Gizmo("903 p_ViewportBookmark"), m_key("903 p_ViewportBookmark")
{
    name = "书签列表";
    toolTip = "书签列表";
    commandType = "书签";
    icon = toolIcon("viewportBookmark.png");
    if (QObject* add = e3d::MessageCenter::getCommandFromName("905 p_Add3DViewportBookmark"))
        connect(add, SIGNAL(sigAdd3DBookmark()), this, SLOT(slotUpdateBookmarkList()));
    // The connection is only fetched here; showDock() or a click opens it when needed.
    if (e3d::IEngineContext* context = e3d::IEngineContext::Instance())
        m_db = context->GetDatabase();
}

void CViewportBookmark::Active()
{
    setStatbarTip(QStringLiteral("在左侧列表显示三维书签信息"));
    // One dock for the list: an activation refills the dock an earlier
    // activation or refresh built (a second one stacked below it, empty,
    // and squeezed both until no button showed).
    clearList();
    showDock();
}

void CViewportBookmark::Deactive()
{
    emit isrun(false);
}

void CViewportBookmark::slotUpdateBookmarkList()
{
    clearList();
    showDock();
}

void CViewportBookmark::clearList()
{
    if (!m_dock)
        m_list = nullptr; // went with a dock deleted elsewhere
    if (m_list) {
        // takeAt() hands over the layout item, but the button still belongs to the page, so both
        // are deleted here, the button first because it is reached through the item.
        while (QLayoutItem* item = m_list->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    // Emptied together with the buttons, because slotSetting3DView() uses one index for both.
    m_names.clear();
}

// An absolute path is returned unchanged, as is a relative one that exists from the working
// folder. Otherwise "bookmarkImage/东门.bmp" gets the program's folder in front, without a test that
// the file is there.
QString CViewportBookmark::thumbnail(const QString& path)
{
    // The add tool writes its grabs beside the program; a host started
    // from another folder finds them there.
    if (QFileInfo(path).isRelative() && !QFileInfo::exists(path))
        return QCoreApplication::applicationDirPath() + "/" + path;
    return path;
}

void CViewportBookmark::showDock()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    auto* window = qobject_cast<QMainWindow*>(context ? context->GetMainWindow() : nullptr);
    if (window)
        for (QDockWidget* other : window->findChildren<QDockWidget*>())
            if (other->windowTitle() == QStringLiteral("历史视点") && other->isHidden())
                other->show();
    // True on the first call and again after the dock was destroyed. A dock that was merely closed
    // is only hidden and is shown again below.
    if (!m_dock) {
        m_dock = new QDockWidget(window);
        m_dock->setWindowTitle(QStringLiteral("三维视点"));
        m_dock->setFeatures(QDockWidget::DockWidgetClosable);
        m_toolBox = new QToolBox(m_dock);
        m_toolBox->setStyleSheet(QStringLiteral("background-color:transparent"));
        m_page = new QGroupBox(m_toolBox);
        m_list = new QVBoxLayout(m_page);
        m_list->setContentsMargins(10, 10, 10, 10);
        m_list->setAlignment(Qt::AlignHCenter);
        m_toolBox->addItem(m_page, QString());
        m_toolBox->setCurrentWidget(m_page);
        m_dock->setWidget(m_toolBox);
        if (window)
            window->addDockWidget(Qt::LeftDockWidgetArea, m_dock, Qt::Vertical);
    }
    m_dock->show();
    m_dock->raise();
    // Both callers have emptied the list before, so without a database the dock stands there with
    // no buttons.
    if (!m_db.isOpen() && !m_db.open())
        return;
    for (const BookmarkRow& row : BookmarkTable(m_db).listShown()) {
        auto* button = new QPushButton(QIcon(thumbnail(row.path)), row.name, m_page);
        button->setFlat(true);
        button->setIconSize(QSize(128, 128));
        button->setStyleSheet(QStringLiteral("QPushButton{background: rgb(0,82,155); color: rgb(10,231,252);}"
                                             "QPushButton:hover{background: rgb(0,82,155); color: white; font: bold;}"));
        connect(button, &QPushButton::clicked, this, &CViewportBookmark::slotSetting3DView);
        m_list->addWidget(button);
        m_names << row.name;
    }
    fitDock(window);
}

void CViewportBookmark::fitDock(QMainWindow* window)
{
    // At least one whole button (its 128 px picture and its name) shows
    // whatever the other left docks take; all of them when the window has
    // room. The tool box scrolls the rest.
    QSize button(128 + 16, 128 + 16);
    // The start size serves an empty list; each hint can only enlarge it, so the result has the
    // width of the widest button and the height of the tallest.
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* w = m_list->itemAt(i)->widget())
            button = button.expandedTo(w->sizeHint());
    const QMargins margins = m_list->contentsMargins();
    const int header = m_toolBox->fontMetrics().height() + 12;
    const int scrollBar = m_toolBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int frame = 2 * (m_page->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2);
    // The scroll bar's width is counted in from the start, so the buttons keep their room when it
    // appears.
    const int width = button.width() + margins.left() + margins.right() + scrollBar + frame + 4;
    const int one = button.height() + margins.top() + margins.bottom() + header + frame;
    // Set before the test for a window, so the minimum also holds for a dock without a main
    // window.
    m_toolBox->setMinimumSize(width, one);
    if (!window)
        return;
    // "one" already holds the first button, so only the others are added. With three buttons 160
    // high, spacing 6 and one = 220, all is 220 + 2 * 166 = 552; a window 900 high then grants
    // 450, its half. The max() keeps an empty list from subtracting a button.
    const int all = one + (std::max(1, m_list->count()) - 1) * (button.height() + m_list->spacing());
    window->resizeDocks({m_dock.data()}, {std::min(all, window->height() / 2)}, Qt::Vertical);
}

void CViewportBookmark::slotSetting3DView()
{
    // sender() is the clicked button. A call from anything that is not in the layout gives -1 and
    // is dropped.
    const int index = m_list ? m_list->indexOf(qobject_cast<QWidget*>(sender())) : -1;
    if (index < 0 || index >= m_names.size())
        return;
    // Six empty texts stand in when the database cannot be opened, so the command still has its
    // five commas.
    QStringList fields{QString(), QString(), QString(), QString(), QString(), QString()};
    // The view is read at the click and not kept with the button, so the command carries the
    // values the table holds at that moment.
    if (m_db.isOpen() || m_db.open())
        fields = BookmarkTable(m_db).lookupTexts(m_names[index]);
    osgPush(viewSettingText(fields).toStdString().c_str());
}

} // namespace sightline
