// The object-property bridge, the list-attribute signals, the read-only
// delegate, the undo interfaces, the scene hub seam and the factory.
#include "EngineContext.h"
#include "ObjectProperty.h"
#include "OsgtWindow.h"

#include <engine/EngineFactory.h>
#include <engine/IListAttrib.h>
#include <engine/IUndo.h>
#include <engine/NoEditDeletegate.h>
#include <engine/SceneHubLink.h>

namespace e3d {

// ------------------------------------------------------------ ObjectProperty
IObjectProperty::IObjectProperty() : QObject(nullptr) {}
IObjectProperty::~IObjectProperty() = default;

ObjectProperty::ObjectProperty() = default;
ObjectProperty::~ObjectProperty() = default;

// These methods only pass their arguments on to the signal; nothing is stored, so a receiver
// connected later misses earlier calls.
void ObjectProperty::emitAddJKItem(QString name) { emit AddJKItem(name); }
void ObjectProperty::emitAddModelItem(QString name) { emit AddModelItem(name); }
void ObjectProperty::emitAddPipelItem() { emit AddPipelItem(); }
void ObjectProperty::emitRemoveJKItem(QString name) { emit RemoveJKItem(name); }
void ObjectProperty::emitAddTreeItem(QString name, QString group) { emit AddTreeItem(name, group); }
void ObjectProperty::emitRemoveTreeItem(QString name, QString group) { emit RemoveTreeItem(name, group); }
void ObjectProperty::emitGetTreeItems() { emit GetTreeItems(); }
void ObjectProperty::emitClearTreeItem() { emit ClearTreeItem(); }

IListAttrib::IListAttrib() : QObject(nullptr) {}
IListAttrib::~IListAttrib() = default;

// ---------------------------------------------------------- NoEditDeletegate
NoEditDeletegate::NoEditDeletegate() : QStyledItemDelegate(nullptr) {}
NoEditDeletegate::NoEditDeletegate(QObject*) : QStyledItemDelegate(nullptr) {}
NoEditDeletegate::~NoEditDeletegate() = default;

// With no editor returned, the view has nothing to open, so items using this delegate cannot be
// edited in place.
QWidget* NoEditDeletegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}

// ---------------------------------------------------------------------- undo
IUndoCommand::IUndoCommand() = default;
IUndoCommand::IUndoCommand(const IUndoCommand&) = default;
IUndoCommand& IUndoCommand::operator=(const IUndoCommand&) = default;
IUndoCommand::~IUndoCommand() = default;

IUndoStack::IUndoStack() = default;
IUndoStack::IUndoStack(const IUndoStack&) = default;
IUndoStack& IUndoStack::operator=(const IUndoStack&) = default;
IUndoStack::~IUndoStack() = default;

// ------------------------------------------------------------ scene hub seam
namespace {
// The one installed link, null until Install() is called. It is not owned: whoever installed it
// must keep it alive and uninstall it before deleting it.
ISceneHubLink* g_hubLink = nullptr;
}

ISceneHubLink::~ISceneHubLink() = default;

// Returns the former link so the caller can put it back later; passing null uninstalls. The former
// link is not deleted.
ISceneHubLink* SceneHubLink::Install(ISceneHubLink* link)
{
    ISceneHubLink* previous = g_hubLink;
    g_hubLink = link;
    return previous;
}

ISceneHubLink* SceneHubLink::Installed()
{
    return g_hubLink;
}

void SceneHubLink::Cmd(const std::string& name)
{
    // Without a link the command is dropped silently, so callers need no check of their own.
    if (g_hubLink)
        g_hubLink->Cmd(name);
}

void SceneHubLink::Push(const std::string& text)
{
    // Text pushed before a link is installed is lost, not queued.
    if (g_hubLink)
        g_hubLink->Push(text);
}

// ------------------------------------------------------------------- factory
void* EngineFactory::Create(const std::string& name)
{
    // The result is a void*, so each object is first converted to its interface. The caller must
    // cast back to that same interface type, as a cast to another base could give a wrong address.
    // Every call makes a new object; keeping a single context is the job of InitContext().
    if (name == "EngineContext")
        return static_cast<IEngineContext*>(new EngineContext());
    if (name == "OSGWindow")
        return static_cast<IOsgtWindow*>(new OsgtWindow());
    // The caller receives a bare pointer and with it the responsibility for the object.
    if (name == "ObjectProperty")
        return static_cast<IObjectProperty*>(new ObjectProperty());
    // Names are compared exactly, and an unknown one gives null.
    return nullptr;
}

} // namespace e3d
