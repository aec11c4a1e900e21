// The anomaly table: the dock window that lists the anomaly patches of one
// observation (one row per valid patch: id with a show box, area, mean and
// greatest height difference, distance to the pipeline, attribute). The user
// shows or hides patches, sets their attribute, deletes them and opens the
// zoom view of one; each deletion ("删除异常") and attribute edit
// ("属性编辑") is a DIffUndoCommand on the context's undo stack, announced
// with msg_undo. The host connects the msg_ signals to the scene; the
// window relies only on the scene's overlay group of the observation
// (OsgDataSet::Getdiffgroup). The context makes the one window ("AVWindow").
#pragma once

#include "patrolcore/IWindows.h"
#include "patrolcore/SundoDiffdata.h"
#include "patrolcore/ko_progressDlg.h"

#include <QDate>
#include <QHash>

#include <vector>

class QAction;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class BasicThread;

class PATROL_EXPORT AVWindow : public IDockWindow
{
    Q_OBJECT
public:
    explicit AVWindow(QWidget* parent);
    ~AVWindow() override;

    // Opens the observation that the caller stored in curdiffdata.diffitem.
    // False with an empty table when it has no patch; a list file that is
    // there but refused is also said in a warning box.
    bool AddData();
    // Shows a state (scene overlay and table); false when its list is empty.
    bool UpdataWnd(SundoDiffdata& state);
    // Asks to save a changed list ("是否保存异常信息?"), then empties the window.
    void clear() override;
    void clearall();
    // Saves a changed list; the shown state becomes the opened one. A list
    // that cannot be written is said in a warning box and stays changed.
    void save();
    void InitDlg() override {}
    void additem(SdiffData&) {}
    void deleteitems(std::vector<QTableWidgetItem*> items);
    void edititem(QTableWidgetItem* item);
    void LocationDiff(Ko_StationItem& item, SdiffData& patch);
    void MaskBufferItems(Ko_StationItem& item, int style, int& progress);
    // The anomaly edit tool's calls; nothing for another observation.
    void DeleteItems(Ko_StationItem& item, std::vector<SdiffData>& patches);
    void SetItemAtrii(Ko_StationItem& item, std::vector<SdiffData>& patches);
    void SetSelectedbycoor(Ko_StationItem& item, double x, double y);
    void Fun_SetAtri(QString text);
    static QDate From_KoTime(Ko_Time time);
    static Ko_Time From_QData(QDate date);
    void sent_msg_undo(QString name) { emit msg_undo(name); }
    void sent_msg_redo(QString name) { emit msg_redo(name); }

    QTableWidget* table() const { return m_table; }
    QMenu* contextMenu() const { return m_menu; }

    SundoDiffdata curdiffdata;  // the shown state

public slots:
    void selectStation(QTableWidgetItem* item);
    void OnSetLocation(QTableWidgetItem* item);
    void OnChangeItem(QTableWidgetItem* item);
    void OnASort(int column);
    void OnZSort(int column);
    void OnDeleteItem();
    void OnSetbuild();
    void OnSetoccupy();
    void OnSump();
    void OnCollapse();
    void OnSetweightthing();
    void OnSetother();
    void Dlgupdate();
    void Warnings(QString text);

signals:
    void msg_DiffLocation(SdiffData& patch, Ko_StationItem& item);
    void msg_DeleteDiff(SdiffData& patch, Ko_StationItem& item);
    void msg_DeleteDiff(std::vector<SdiffData>& patches, Ko_StationItem& item);
    void msg_MaskDiff(SdiffData& patch, Ko_StationItem& item, int show);
    void msg_MaskDiff(std::vector<SdiffData>& patches, Ko_StationItem& item, int show);
    void msg_undo(QString name);
    void msg_redo(QString name);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void connectChanges(bool on);
    void fillRow(int row, const SdiffData& patch);
    void emptyTable();
    void forgetState();
    void closeEditor();
    void locateRow(int row);
    bool saveList();
    void refreshGroupFromScene();
    // Pushes the step from `before` to the shown state and announces it.
    void recordStep(SundoDiffdata& before, const char* name);
    int indexOfRow(int row) const;

    QTableWidget* m_table = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_attributeMenu = nullptr;
    QAction* m_deleteAction = nullptr;
    QTableWidgetItem* m_editing = nullptr;   // cell with an open persistent editor
    QHash<int, QTableWidgetItem*> m_rows;    // patch index -> its column-0 item
    SundoDiffdata srcdiffdata;               // as opened or last saved
    ko_progressDlg m_progress;
    BasicThread* m_worker = nullptr;         // nothing attaches one
};
