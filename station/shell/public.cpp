/*
 * Holds the hub pointer and the logged-in user in one lazily made object, and turns a login text
 * into that user's name and rights.
 */
#include "public.h"

#include "skylookhub/cmyserver.h"
#include "skylookhub/stationdb.h"

#include <QDebug>

Public* Public::shared()
{
    static Public* instance = new Public;
    return instance;
}

bool Public::isDigitStr(const QString& text) const
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

sqlite3* Public::getLocalDb() const
{
    return m_pServer ? m_pServer->getLocalDb() : nullptr;
}

int Public::checkLogin(const QVariant& loginText)
{
    const QStringList fields = loginText.toString().split(QLatin1Char(' '));
    if (fields.size() < 3)
        return 0;
    const QString id = fields.at(0);
    qDebug().noquote() << "login>>>" << id;
    char name[256] = {0};
    int power = 1;
    if (check_user_login(getLocalDb(), id.toUtf8().constData(), fields.at(1).toUtf8().constData(),
                         name, &power) != 0)
        return 0;
    // Reached only after the check returned 0, so a refused login leaves the earlier name and
    // rights standing.
    m_userName = QString::fromUtf8(name);
    m_userPower = power;
    qDebug().noquote() << "login success:" << m_userName << m_userPower;
    if (m_pServer)
        m_pServer->initServer();
    return 1;
}
