/*
 * Brings message boxes from any thread to the application's thread. The handler given to compat
 * sends plain messages through showNotice and reports IDOK; questions run their own box, whose
 * answer is written to a local while the caller waits.
 */
#include "notice.h"

#include <compat/messagebox.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace rasterdemo {
namespace {

// Runs fn on the application's thread, waiting for it.
template <class F>
void onGuiThread(F fn)
{
    // A blocking queued call to the caller's own thread would deadlock, so fn runs directly there.
    if (!qApp || QThread::currentThread() == qApp->thread())
        fn();
    else
        QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
}

} // namespace

void showNotice(const QString& title, const QString& text)
{
    onGuiThread([&] { QMessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton); });
}

void installLibraryMessageBoxes()
{
    compat::SetMessageBoxHandler([](const std::string& utf8, unsigned type) {
        const QString text = QString::fromStdString(utf8);
        // The low four bits hold the button set: 0x24, a question icon with Yes/No, gives 4,
        // MB_YESNO.
        const unsigned buttons = type & 0xF;
        if (buttons != MB_YESNO && buttons != MB_YESNOCANCEL) {
            showNotice(QStringLiteral("错误"), text);
            return int(IDOK);
        }
        int answer = IDCANCEL;
        onGuiThread([&] {
            QMessageBox::StandardButtons b = QMessageBox::Yes | QMessageBox::No;
            if (buttons == MB_YESNOCANCEL)
                b |= QMessageBox::Cancel;
            const auto r = QMessageBox::question(nullptr, QStringLiteral("提示"), text, b);
            answer = r == QMessageBox::Yes ? IDYES : r == QMessageBox::No ? IDNO : IDCANCEL;
        });
        return answer;
    });
}

} // namespace rasterdemo
