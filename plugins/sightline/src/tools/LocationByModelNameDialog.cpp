/*
 * Builds a small form for entering a name and turns a window close into a rejection. The
 * constructor connects neither button; they and the name field are public members, reachable from
 * outside.
 */
#include "LocationByModelNameDialog.h"

#include <framekit/titleBar.h>
#include <scenehub/Scenehub.h>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sightline {

LocationByModelNameDialog::LocationByModelNameDialog(QWidget* parent) : BaseDialog(parent)
{
    setWindowTitle(QStringLiteral("三维模型名称定位"));
    resize(338, 107);
    auto* label = new QLabel(QStringLiteral("&模型名称："), this);
    modelNameLE = new QLineEdit(this);
    // The & in the caption makes a shortcut that moves the focus to the label's buddy, here the
    // name field.
    label->setBuddy(modelNameLE);
    locationBtn = new QPushButton(QStringLiteral("定位"), this);
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    modelNameLE->setObjectName(QStringLiteral("modelNameLE"));
    locationBtn->setObjectName(QStringLiteral("locationBtn"));
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addWidget(label, 0, 0);
    grid->addWidget(modelNameLE, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(locationBtn);
    buttons->addWidget(cancelBtn);
    grid->addLayout(buttons, 2, 1);
    m_titleBar->setTitleContent(QStringLiteral("名称定位"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
}

void LocationByModelNameDialog::closeEvent(QCloseEvent* event)
{
    osgPush("清除高亮:");
    // Ignoring the event stops Qt's default close, so the dialog ends through reject() instead,
    // and the text typed stays in the field.
    event->ignore();
    reject();
}

} // namespace sightline
