// Helpers of the host tests.
#pragma once

#include "globehost.h"

#include <engine/ICommand.h>
#include <engine/MessageCenter.h>

#include <QLayout>
#include <QToolBar>
#include <QToolButton>

namespace hosttest {

inline QString testPlugins()
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/testplugins";
}

// The host's tool buttons, tool bar by tool bar, left to right.
inline QList<QToolButton*> toolButtons(GlobeHost& host)
{
    QList<QToolButton*> buttons;
    for (QToolBar* bar : host.findChildren<QToolBar*>()) {
        QWidget* holder = bar->findChild<QWidget*>("toolButtons");
        QLayout* layout = holder ? holder->layout() : nullptr;
        for (int i = 0; layout && i < layout->count(); ++i)
            if (auto* b = qobject_cast<QToolButton*>(layout->itemAt(i)->widget()))
                buttons << b;
    }
    return buttons;
}

// The key of the registered command whose button has this text.
inline std::string keyOf(QToolButton* button)
{
    for (auto& entry : e3d::MessageCenter::commandMap)
        if (QString::fromStdString(entry.second->Name()) == button->text())
            return entry.first;
    return std::string();
}

inline QToolButton* buttonOf(GlobeHost& host, const std::string& key)
{
    for (QToolButton* b : toolButtons(host))
        if (keyOf(b) == key)
            return b;
    return nullptr;
}

} // namespace hosttest
