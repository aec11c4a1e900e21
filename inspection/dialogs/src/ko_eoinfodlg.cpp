/*
 * Shows image files as a folder tree with a mark for files that were not found, and opens a row's
 * folder from a right-click menu. initDlg builds the tree and records the rows by full path;
 * selectEO remembers the pressed row's path, which OpenATPositation uses once the menu entry is
 * chosen. Clear removes the tree for good and initDlg then does nothing, so a new list needs a new
 * dialog.
 */
#include "patrolcore/ko_eoinfodlg.h"

#include "DialogForm.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionServices.h>

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>

ko_eoinfodlg::ko_eoinfodlg(QWidget* parent) : BaseDialog(parent)
{
    dlgform::begin(this, "ko_eoinfodlg", 907, 651);
    dlgform::title(this, QStringLiteral("原始影像信息"), TitleMinClose);
    QGridLayout* g = dlgform::grid(this, "gridLayout");
    m_tree = new QTreeWidget;
    m_tree->setObjectName("treeWidget");
    g->addWidget(m_tree, 0, 0);
    updateLayout();
}

ko_eoinfodlg::~ko_eoinfodlg() = default;

// The full path is both the row's text and its key in m_rows, by which initDlg finds parents and
// skips paths already shown.
QTreeWidgetItem* ko_eoinfodlg::addRow(QTreeWidgetItem* parent, const QString& text, bool present)
{
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    row->setText(0, text);
    row->setCheckState(1, present ? Qt::Checked : Qt::Unchecked);
    if (!present)
        row->setBackground(0, QColor(255, 0, 0, 255));
    m_rows.insert(text, row);
    return row;
}

// Meant for one call per dialog: another would connect itemPressed again and make a second menu.
void ko_eoinfodlg::initDlg(const std::vector<ImageData>& images)
{
    if (!m_tree)
        return;
    m_images = images;
    m_menu = new QMenu(m_tree);
    connect(m_tree, &QTreeWidget::itemPressed, this, &ko_eoinfodlg::selectEO);
    m_openAction = new QAction(QStringLiteral("打开文件位置"), m_tree);
    connect(m_openAction, &QAction::triggered, this, &ko_eoinfodlg::OpenATPositation);
    m_menu->addAction(m_openAction);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("影像路径"), QStringLiteral("是否存在")});
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    for (const ImageData& image : m_images) {
        const QString path = QString::fromStdString(image.imagePath);
        // From the file up to the root.
        QStringList chain{path};
        QString folder = QFileInfo(path).absolutePath();
        // For D:/a/b/1.jpg the chain becomes the file, D:/a/b, D:/a, and folder ends as D:/. The
        // break ends the loop where going up no longer changes the path.
        while (!QDir(folder).isRoot()) {
            const QString up = QFileInfo(folder).absolutePath();
            if (up == folder)
                break;
            chain << folder;
            folder = up;
        }
        const QString root = folder;
        if (!m_rows.contains(root))
            addRow(nullptr, root, QDir(root).exists());
        const bool present = QFileInfo::exists(path);
        QString above = root;
        // Taken from the end, so D:/a gets its row before D:/a/b and the file. Folders shared with
        // an earlier image are not added twice, but above still moves down through them.
        while (!chain.isEmpty()) {
            const QString element = chain.takeLast();
            QTreeWidgetItem* parentRow = m_rows.value(above);
            if (parentRow && !m_rows.contains(element)) {
                addRow(parentRow, element, present);
                parentRow->setExpanded(true);
            }
            above = element;
        }
    }
}

// The tree owns the rows, so the pointers in m_rows are dropped with it. It is hidden because
// deleteLater acts only later, in the event loop.
void ko_eoinfodlg::Clear()
{
    m_images.clear();
    m_rows.clear();
    if (m_tree) {
        m_tree->hide();
        m_tree->deleteLater();  // with its menu and action
    }
    m_tree = nullptr;
    m_menu = nullptr;
    m_openAction = nullptr;
}

void ko_eoinfodlg::selectEO(QTreeWidgetItem* item, int)
{
    if (!item || QApplication::mouseButtons() != Qt::RightButton)
        return;
    // Copied now, because popup returns at once and the choice comes later.
    m_selected = item->text(0);
    if (m_menu)
        m_menu->popup(QCursor::pos());
}

void ko_eoinfodlg::OpenATPositation()
{
    // Tested anew, as the file may have gone since the tree was built.
    const QFileInfo info(m_selected);
    if (m_selected.isEmpty() || !info.exists()) {
        IPTRLContext* ctx = IPTRLContext::Instance();
        ptrl::ShowMessageBox(ctx ? ctx->GetMainWidget() : nullptr, "提示", "文件不存在！", ptrl::Critical,
                             ptrl::OkButton);
        return;
    }
    // The folder holding the row; a root row opens the root itself.
    const QString folder = QDir(m_selected).isRoot() ? m_selected : info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
