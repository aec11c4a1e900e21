/*
 * Lays out a path row, a busy bar and two buttons in a dialog given by the caller, and returns
 * pointers to the parts the caller works with. It connects no signals; that is left to the caller.
 * The widgets are children of the dialog or its group, so the pointers hold no longer than the
 * dialog lives.
 */
#include "ConversionForm.h"

#include <framekit/BaseDialog.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace tilesmith {

ConversionForm buildConversionForm(BaseDialog* dialog, const QString& title, const QString& groupTitle, int height)
{
    ConversionForm form{};
    dialog->resize(410, height);
    dialog->setWindowTitle(title);
    auto* grid = new QGridLayout(dialog);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* group = new QGroupBox(groupTitle, dialog);
    // The group has no layout and its children sit at fixed places; the busy bar ends at 50 + 20 =
    // 70, so 80 leaves room for it.
    group->setMinimumHeight(80);
    (new QLabel(QStringLiteral("路径"), group))->setGeometry(20, 22, 31, 20);
    form.path = new QLineEdit(group);
    form.path->setGeometry(60, 20, 211, 20);
    form.choose = new QPushButton(QStringLiteral("选择路径"), group);
    form.choose->setGeometry(300, 20, 75, 23);
    form.busy = new QProgressBar(group);
    form.busy->setGeometry(30, 50, 341, 20);
    // With minimum and maximum both 0, Qt shows a moving busy indicator instead of a percentage.
    // It stays hidden until the caller shows it.
    form.busy->setMaximum(0);
    form.busy->setValue(-1);
    form.busy->setTextVisible(false);
    form.busy->hide();
    grid->addWidget(group, 0, 0);
    auto* row = new QHBoxLayout;
    form.cancel = new QPushButton(QStringLiteral("取消"), dialog);
    form.ok = new QPushButton(QStringLiteral("转换"), dialog);
    row->addWidget(form.cancel);
    row->addStretch();
    row->addWidget(form.ok);
    grid->addLayout(row, 1, 0);
    dialog->m_titleBar->setTitleContent(title, 10);
    dialog->m_titleBar->setButtonType(TitleCloseOnly);
    dialog->m_titleBar->setTitleWidth(dialog->width());
    dialog->updateLayout();
    return form;
}

} // namespace tilesmith
