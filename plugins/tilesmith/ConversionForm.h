// The form the two tile conversion dialogs share: a group box with a path
// box, a "选择路径" button and a busy bar (hidden until a run starts), and
// 取消 / 转换 below it; the dialog's title bar carries the title.
#pragma once

#include <QString>

class BaseDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tilesmith {

struct ConversionForm
{
    QLineEdit* path;
    QPushButton* choose;
    QProgressBar* busy;
    QPushButton* ok;
    QPushButton* cancel;
};

// Lays the form out in `dialog` (size 410 × `height`).
ConversionForm buildConversionForm(BaseDialog* dialog, const QString& title, const QString& groupTitle, int height);

} // namespace tilesmith
