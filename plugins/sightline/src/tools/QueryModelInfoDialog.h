// The table of 模型查询: "字段" and "值". Closing it hides it and emits
// afterClose().
#pragma once

#include <framekit/BaseDialog.h>

class QTableWidget;

namespace sightline {

class QueryModelInfoDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit QueryModelInfoDialog(QWidget* parent = nullptr);

    QTableWidget* queryModelTabel;

signals:
    void afterClose();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace sightline
