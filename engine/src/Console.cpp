/*
 * Turns program text into Qt signals, so a sender needs no knowledge of who shows it. Instance()
 * creates the shared object on first use, and the text methods convert from UTF-8 and put a label
 * for the kind in front, except Message, which sends the text bare. Destroy() ends the object.
 */
#include <engine/Console.h>

namespace e3d {

Console* Console::instance = nullptr;

Console::Console() : QObject(nullptr) {}

Console::~Console() = default;

Console* Console::Instance()
{
    if (!instance)
        instance = new Console();
    return instance;
}

void Console::Destroy()
{
    // Cleared before the delete, so the next Instance() builds a new console instead of returning
    // a dangling pointer.
    if (instance == this)
        instance = nullptr;
    delete this;
}

void Console::Message(const std::string& text)
{
    emit message(QString::fromStdString(text));
}

void Console::Prompt(const std::string& text)
{
    emit prompt(QStringLiteral("提示：") + QString::fromStdString(text));
}

void Console::Warning(const std::string& text)
{
    emit warning(QStringLiteral("警告：") + QString::fromStdString(text));
}

void Console::Error(const std::string& text)
{
    emit error(QStringLiteral("错误：") + QString::fromStdString(text));
}

void Console::Command(const std::string& text)
{
    emit command(QStringLiteral("命令：") + QString::fromStdString(text));
}

void Console::WaitKey()
{
    emit waitKey();
}

} // namespace e3d
