/*
 * Lists the texts under one branch of the host's data tree and registers new placements with the
 * host. Both functions look up the engine context and panel afresh on each call and return early
 * or empty when either is absent.
 */
#include "ModelAnnounce.h"

#include <engine/DataTreePanel.h>
#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>

#include <QTreeWidget>

namespace sketchpad {

namespace {
e3d::DataTreePanel* dataTree()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    return context ? static_cast<e3d::DataTreePanel*>(context->GetDataTree()) : nullptr;
}
} // namespace

QStringList modelBranchTexts()
{
    QStringList texts;
    e3d::DataTreePanel* panel = dataTree();
    QTreeWidget* tree = panel ? panel->treeWidget() : nullptr;
    // topLevelItem gives null when the tree has fewer than five branches; the loop condition then
    // leaves the list empty.
    QTreeWidgetItem* models = tree ? tree->topLevelItem(4) : nullptr;
    for (int i = 0; models && i < models->childCount(); ++i)
        texts << models->child(i)->text(0);
    return texts;
}

QTreeWidgetItem* announceModel(const QString& kind, const QString& itemText, const QString& record)
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    if (!context)
        return nullptr;
    // Runs before the panel lookup, so this entry is added even when the caller gets null.
    context->AddLoadedData(kind + "$" + record);
    e3d::DataTreePanel* panel = dataTree();
    if (!panel)
        return nullptr;
    auto* item = new QTreeWidgetItem;
    item->setText(0, itemText);
    item->setCheckState(0, Qt::Checked);
    panel->addItem(item);
    context->AddModelRecord(e3d::ModelRecord{{item, record.toStdString()}});
    return item;
}

void tellOperator(const QString& text)
{
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), text, MsgInformation, MsgButtonOk, false);
}

} // namespace sketchpad
