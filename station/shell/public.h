// The process-wide state of the station: the camera hub and the logged-in
// user. Written by the start-up thread and the login only, before any other
// thread reads it.
#pragma once

#include <QObject>
#include <QVariant>

class CMyServer;
struct sqlite3;

class Public : public QObject
{
    Q_OBJECT
public:
    static Public* shared();

    CMyServer* m_pServer = nullptr;

    QString userName() const { return m_userName; }
    int userPower() const { return m_userPower; }

    Q_INVOKABLE bool isDigitStr(const QString& text) const;
    sqlite3* getLocalDb() const;

    // Checks the login text "id password remember" against the station
    // database; on success keeps the user's name and rights and starts the
    // hub's servers. 1 accepted, 0 refused.
    int checkLogin(const QVariant& loginText);

private:
    Public() = default;
    QString m_userName;
    int m_userPower = 1;
};
