// The source photographs of orientation records ("原始影像信息"): a tree of
// root, folders and files, each row marked present (checked) or missing
// (unchecked, red), and "打开文件位置" on a right-pressed row, which opens the
// folder holding it. Not modal; filled once by initDlg.
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>
#include <patrolcore/Ko_EOData.h>

#include <QHash>

#include <vector>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class PATROLDLG_EXPORT ko_eoinfodlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_eoinfodlg(QWidget* parent = nullptr);
    ~ko_eoinfodlg() override;

    void initDlg(const std::vector<ImageData>& images);
    // Empties the records and deletes the tree.
    void Clear();

    QTreeWidget* m_tree;
    QMenu* m_menu = nullptr;
    QAction* m_openAction = nullptr;
    QHash<QString, QTreeWidgetItem*> m_rows;  // every row by its path text
    std::vector<ImageData> m_images;
    QString m_selected;  // column 0 of the row last pressed with the right button

public slots:
    void selectEO(QTreeWidgetItem* item, int column);
    void OpenATPositation();

private:
    QTreeWidgetItem* addRow(QTreeWidgetItem* parent, const QString& text, bool present);
};
