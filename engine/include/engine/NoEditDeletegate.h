// An item delegate that never opens an editor: cells it serves are read-only.
// It takes no Qt parent (the argument is not used); the caller owns it.
#pragma once

#include <engine/EngineExport.h>

#include <QStyledItemDelegate>

namespace e3d {

class ENGINE_EXPORT NoEditDeletegate : public QStyledItemDelegate
{
public:
    NoEditDeletegate();
    explicit NoEditDeletegate(QObject* parent);
    ~NoEditDeletegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

} // namespace e3d
