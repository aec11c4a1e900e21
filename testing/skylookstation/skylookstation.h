// One station for end-to-end tests: its own base folder and home, a station
// database made by the project's script, config.dll, and the real Skylook
// program started as its own process and driven through the X server with
// xdotool, its message boxes too: each is read from the log line the program
// writes as it shows one, found on the screen and answered by a click on
// its button, as its operator answers it.
#pragma once

#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

class SkylookStation
{
public:
    struct Camera
    {
        QString sn, name, ip, place;
        double lon = 0, lat = 0;
    };

    // Runs a program to its end; its merged output into *out when given.
    static bool run(const QString& program, const QStringList& args, QString* out = nullptr);
    // The X window ids that xdotool's search finds for these criteria, asked
    // again until some come or the time is up. A search can meet a window that
    // goes away meanwhile (BadWindow); that answer is not taken.
    static QStringList findWindows(const QStringList& criteria, int timeoutMs = 20000);
    // The size of an X window, empty when it has none.
    static QSize windowSize(const QString& window);
    // A click of a mouse button at a point of an X window.
    static bool clickAt(const QString& window, QPoint at, int button = 1);
    // Turns the wheel (button 5 down, 7 right) over a point of an X window
    // enough to bring any scroll area there to its end.
    static bool wheelToEnd(const QString& window, QPoint at, int button = 5);
    // Where a widget's centre lies in its top-level widget.
    static QPoint centreIn(QWidget* widget, QWidget* top);

    explicit SkylookStation(const QString& name, const QString& password = QStringLiteral("Tr1al-pass"));
    ~SkylookStation();

    // The database with the administrator "admin" and these stored cameras.
    bool makeDatabase(const QList<Camera>& cameras);
    // One row of a query on the database ("a|b" for two columns).
    QString query(const QString& sql) const;
    bool writeSettings(const QByteArray& text);
    void start();
    // Starts the program, types the password into the login page and waits
    // until the hub's command server listens.
    bool startAndLogIn(QString* why);
    QString log() const;
    int logLines() const;
    bool logHas(const QString& text, int timeoutMs = 20000) const;
    bool finished(int timeoutMs);
    // Types the password into the login page by real X input and presses Return.
    bool typeLogin(QString* why);
    // The X window id of the main window (the visible window titled "MainWindow").
    static QString mainWindow(int* width = nullptr, QString* why = nullptr);
    // The X window id of a visible window with this title, empty when none comes.
    QString windowNamed(const QString& title) const;
    // A message box of the program (MyMessageBox) as the operator met it:
    // its title, text and type (the log line "MyMessageBox shown" the
    // program writes as it shows it); its buttons as the screen showed them,
    // from the left ("取消", "返回", "确定": the box's type names the orange
    // and green buttons seen); the answer the program took from the click (its
    // "MyMessageBox closed" line: 1 for "确定", else 0), -1 when the box was
    // not answered, and then why.
    struct Box
    {
        QString title, text;
        int type = -1;
        QStringList buttons;
        int answer = -1;
        QString why;
    };
    // Waits for the next box the program shows after those answered before,
    // finds its window on the screen (a visible "Dialog" of the program that
    // shows the buttons of the box's type), gives the operator's moment to
    // read it, and clicks the button labelled `button`; again while the box
    // stays (a loaded machine can lose a click).
    Box answerBox(const QString& button = QStringLiteral("确定"), int timeoutMs = 20000);
    // True when no box shows within `ms` after those answered before.
    bool noBox(int ms = 1500);
    // Clicks the title bar's exit button of the main window and answers the
    // box "系统退出" that asks with `button` (the box into *box); false
    // unless the box took the answer of that button (1 for "确定", else 0).
    bool clickExit(QString* why, const QString& button = QStringLiteral("确定"), Box* box = nullptr);
    // Files the program left outside its base folder's own places.
    QStringList filesInHome() const;

    const QString base;
    const QString home;
    const QString password;
    const quint16 cmdPort;
    const quint16 filePort;
    const quint16 mediaPort;
    QProcess process;

private:
    int m_boxesTaken = 0;
    QList<int> m_closedTaken; // places in the log of the "closed" lines taken
};
