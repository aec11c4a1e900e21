// The bridge through which plug-ins tell the host's object tree what they
// added or removed: each emitter emits the signal of the same name. The
// engine context keeps the one instance; the host connects the signals.
#pragma once

#include <engine/EngineExport.h>

#include <QObject>
#include <QString>

namespace e3d {

class ENGINE_EXPORT IObjectProperty : public QObject
{
    Q_OBJECT
public:
    IObjectProperty();
    ~IObjectProperty() override;

    virtual void emitAddJKItem(QString name) = 0;
    virtual void emitAddModelItem(QString name) = 0;
    virtual void emitAddPipelItem() = 0;
    virtual void emitRemoveJKItem(QString name) = 0;
    // The drawing tools pass the item's name first and its group (maybe
    // empty) second.
    virtual void emitAddTreeItem(QString name, QString group) = 0;
    virtual void emitRemoveTreeItem(QString name, QString group) = 0;
    virtual void emitGetTreeItems() = 0;
    virtual void emitClearTreeItem() = 0;

signals:
    void AddJKItem(QString name);
    void RemoveJKItem(QString name);
    void AddModelItem(QString name);
    void AddPipelItem();
    void AddTreeItem(QString name, QString group);
    void RemoveTreeItem(QString name, QString group);
    void GetTreeItems();
    void ClearTreeItem();
};

} // namespace e3d
