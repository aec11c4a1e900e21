// The dialog of 名称定位: the model's name, "定位" and "取消". Closing it
// with the title bar clears every highlight and only hides it.
#pragma once

#include <framekit/BaseDialog.h>

class QLineEdit;
class QPushButton;

namespace sightline {

class LocationByModelNameDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit LocationByModelNameDialog(QWidget* parent = nullptr);

    QLineEdit* modelNameLE;
    QPushButton* locationBtn;
    QPushButton* cancelBtn;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace sightline
