// The layer tree window: the extra map layers beside the inspection data
// (local raster files, the two online layers, mosaic images, the assist
// layer). It loads nothing: it keeps the tree, refuses duplicate names
// ("<name>名称重复！") and tells the host by its msg_* signals which layer to
// show, hide, remove or fly to (the text argument is the node's text, the
// file path for file and mosaic nodes). Made once by the factory as
// "EMWindow". GUI thread only.
#pragma once

#include "patrolcore/IWindows.h"
#include "patrolcore/ko_progressDlg.h"

#include <QHash>
#include <QString>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class BasicThread;

class PATROL_EXPORT EmergencyWnd : public IDockWindow
{
    Q_OBJECT
public:
    // Node kinds (the tree items' type numbers).
    enum NodeType {
        LocalLayers = 0, NetworkLayers = 1, MosaicLayers = 2, AssistLayer = 3,
        LocalFolder = 4, LocalFile = 5, SatelliteImagery = 6, VectorMap = 7, MosaicImage = 8
    };

    explicit EmergencyWnd(QWidget* parent = nullptr);
    ~EmergencyWnd() override;

    void InitDlg() override;   // the six fixed nodes; registers the four top-level names
    void clear() override;     // every node goes, register emptied, no current node; no signal

    bool AddNodeToTree(QTreeWidgetItem* parent, QString name, int type);  // false for a registered name
    bool isReiterated_node(QString name);                                  // true (after a box) when registered
    void SetitemState(QTreeWidgetItem* item, int column, Qt::CheckState state);
    void SentCloseMSG_HashItem(QTreeWidgetItem* item, int recursive);
    void RemoveHashItem(QTreeWidgetItem* item);
    void sent_msg_undo(QString name) { emit msg_undo(name); }
    void sent_msg_redo(QString name) { emit msg_redo(name); }

    QTreeWidget* tree() const { return m_tree; }
    QTreeWidgetItem* currentNode() const { return m_current; }
    QAction* addAction() const { return m_add; }
    QAction* clearAction() const { return m_clear; }
    QAction* deleteAction() const { return m_delete; }
    // The menu a right press on a node of this type opens (null: none); the
    // add action's text is set for the type first.
    QMenu* menuFor(int type);

public slots:
    void selectStation(QTreeWidgetItem* item, int column);
    void OnSetLocation(QTreeWidgetItem* item, int column);
    void ChangeStationStates(QTreeWidgetItem* item, int column);
    void Onaddchildren();
    void Onclear();
    void OnDelete();
    void Dlgupdate();
    void Warnings(QString text);

signals:
    void msg_undo(QString name);
    void msg_redo(QString name);
    void msg_showonlineimg(bool show);
    void msg_showonlinemap(bool show);
    void msg_showlocallayitem(QString path, bool show);
    void msg_deletelocallayitem(QString path);
    void msg_Localtionlocallayitem(QString path);
    void msg_showjogglayitem(QString path, bool show);
    void msg_deletejogglayitem(QString path);
    void msg_Localtionjogglayitem(QString path);
    void msg_showassislay(bool show);
    void msg_deletessislay();

private:
    void connectItemChanged(bool on);
    void addFolder();

    QTreeWidget* m_tree = nullptr;
    QAction* m_add = nullptr;
    QAction* m_clear = nullptr;
    QAction* m_delete = nullptr;
    QMenu* m_menuA = nullptr;   // add, clear
    QMenu* m_menuB = nullptr;   // delete
    QMenu* m_menuC = nullptr;   // add, clear, delete
    QTreeWidgetItem* m_current = nullptr;
    QHash<QString, QTreeWidgetItem*> m_names;
    ko_progressDlg m_progress;
    BasicThread* m_worker = nullptr;   // nothing attaches one
};
