// Types the password into the station's login page as the operator does and
// presses Return. Under load the page can take the keys before its field has
// the focus; they are then typed again a little later. False, with the
// reason, when the field never takes them.
#pragma once

#include "logindialog.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>

inline bool typeLoginPassword(LoginDialog* dialog, const QString& password, QString* why)
{
    QQuickWidget* view = dialog->quickWidget();
    QQuickItem* pwd = view->rootObject() ? view->rootObject()->findChild<QQuickItem*>("pwdText") : nullptr;
    if (!pwd) {
        *why = "no password field";
        return false;
    }
    for (int attempt = 0; attempt < 25; ++attempt) {
        dialog->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        pwd->forceActiveFocus();
        pwd->setProperty("text", QString());
        QTest::keyClicks(view, password);
        if (pwd->property("text").toString() == password) {
            QTest::keyClick(view, Qt::Key_Return);
            return true;
        }
        QTest::qWait(200);
    }
    *why = "typing did not reach the password field: " + pwd->property("text").toString();
    return false;
}
