// The object-property bridge: each emitter emits its signal.
#pragma once

#include <engine/IObjectProperty.h>

namespace e3d {

// Declares no signals itself; those it emits come from IObjectProperty. The emitters let code
// holding just the interface raise them. Directly connected slots have run by the time an emitter
// returns.
class ENGINE_EXPORT ObjectProperty : public IObjectProperty
{
    Q_OBJECT
public:
    ObjectProperty();
    ~ObjectProperty() override;

    void emitAddJKItem(QString name) override;
    void emitAddModelItem(QString name) override;
    void emitAddPipelItem() override;
    void emitRemoveJKItem(QString name) override;
    void emitAddTreeItem(QString name, QString group) override;
    void emitRemoveTreeItem(QString name, QString group) override;
    void emitGetTreeItems() override;
    void emitClearTreeItem() override;
};

} // namespace e3d
